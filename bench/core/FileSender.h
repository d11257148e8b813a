#pragma once
// A file sent through a channel: read a block at a time as the line takes the
// one before, with an optional pause between blocks, so that a large file
// never waits in memory and the window never waits for the disk or the line.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace wirelab {

class tFileSender {
public:
    // Opens the file; "" when the send runs, else why not ("<path>: No such
    // file or directory", "<path> is empty").
    std::string Start(const std::string& path, std::int32_t pauseMs);
    // Ends the send; nothing more is read.
    void Stop();
    bool Running() const { return file_.is_open(); }
    const std::string& Path() const { return path_; }

    // The next block into data (at most capacity bytes) once the pause after
    // the block before has passed at nowUs; its length, 0 when none is due.
    // A failed read ends the send (Failure says why).
    std::size_t NextBlock(std::int64_t nowUs, std::uint8_t* data, std::size_t capacity);
    // The block given went out at nowUs; the pause starts from here.
    void Sent(std::size_t length, std::int64_t nowUs);
    // Every byte of the file has gone out.
    bool Done() const { return Running() && sent_ == total_; }
    std::uint64_t SentBytes() const { return sent_; }
    std::uint64_t TotalBytes() const { return total_; }
    // Why the send ended by itself; "" otherwise.
    const std::string& Failure() const { return failure_; }

    static constexpr std::int32_t kMostPauseMs = 60000;

private:
    std::ifstream file_;
    std::string path_;
    std::uint64_t total_ = 0;
    std::uint64_t sent_ = 0;
    std::int64_t pauseUs_ = 0;
    std::int64_t nextUs_ = 0;
    std::string failure_;
};

}  // namespace wirelab
