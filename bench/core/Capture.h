#pragma once
// Capture of a channel to a file: everything received (and, if asked, sent)
// as it happens, either as the lines the list shows or as the raw bytes. The
// tick only collects data and hands it over once (HandOver); a thread of the
// capture writes it, so a slow disk never holds up a tick, and the writer
// wakes once per tick, not once per line. A failed write stops the capture
// and is told once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "bench/core/LineFormat.h"

namespace wirelab {

enum class tCaptureMode : std::uint8_t {
    Text,  // the lines as the list shows them, UTF-8, one per line
    Raw,   // the data bytes as they came (and went), nothing added
};

class tCapture {
public:
    tCapture() = default;
    // Stops a running capture: everything handed over is written first.
    ~tCapture();
    tCapture(const tCapture&) = delete;
    tCapture& operator=(const tCapture&) = delete;

    // Creates the file (or empties it) and starts; a running capture is stopped
    // first. "" when it runs, otherwise why not ("<path>: Permission denied").
    std::string Start(const std::string& path, tCaptureMode mode, bool withSent);
    // Writes everything handed over, then closes the file.
    void Stop();
    bool Running() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    tCaptureMode Mode() const { return mode_; }
    bool WithSent() const { return withSent_; }

    // Data of a row kind: written in raw mode (sent data only with withSent).
    void Data(tRowKind kind, std::string_view bytes);
    // A line as shown: written with a line feed in text mode (sent lines only
    // with withSent).
    void Line(tRowKind kind, const std::string& text);
    // Hands what was collected since the last hand-over to the writer, waking it
    // once; the tick calls it. Stop hands over what is left.
    void HandOver();
    // Why the capture stopped by itself, once; the file is closed by then.
    // "" while it runs or after a stop asked for.
    std::string TakeFailure();

    // Bytes waiting for the writer beyond which the capture gives up.
    static constexpr std::size_t kMostWaiting = 16u << 20;

private:
    bool Takes(tRowKind kind) const;
    void Collect(std::string_view bytes);
    void Write();

    std::string path_;
    tCaptureMode mode_ = tCaptureMode::Text;
    bool withSent_ = false;
    int fd_ = -1;
    // Collected by the tick since the last hand-over; the tick's own.
    std::string collected_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    std::string waiting_;
    bool stopping_ = false;
    std::string failure_;
};

// A capture file's name from the channel and the local date and time of
// epochMs: "wirelab-A-2024-05-17_14-34-56.txt" (".bin" for raw bytes), so that
// captures sort by when they began and none overwrites another.
std::string AutoCaptureName(char letter, std::int64_t epochMs, tCaptureMode mode);

// Latin-1 text (the bench's strings) as UTF-8.
std::string Utf8OfLatin1(const std::string& text);

// Writes text into a new or emptied file; "" when done, otherwise why not.
std::string SaveTextFile(const std::string& path, const std::string& text);

}  // namespace wirelab
