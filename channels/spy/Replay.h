// A record played back to a port as if it were the device: the bytes one side
// sent, each piece at its time in the record (scaled by a speed), or each as
// soon as the line has taken the one before. The caller owns the clock and
// the line: it asks for the next piece with the time now and whether the line
// is free, and sends what it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/spy/Record.h"

namespace wirelab {

// The lines of a record's text; nothing, with the reader's error ("line 7:
// ..."), when a line is malformed.
std::optional<std::vector<tRecordLine>> RecordLines(std::string_view text, std::string& error);

class tReplay {
public:
    // speed 1: the record's own timing; 2: twice as fast; 0.5: half as fast;
    // kAsFastAsTheLine: each piece once the line has taken the one before.
    static constexpr double kAsFastAsTheLine = 0;

    // The data lines of side; other lines are passed over.
    tReplay(const std::vector<tRecordLine>& lines, tSide side, double speed);

    // The time the first piece goes out; the others follow by the record.
    void Start(std::int64_t nowUs);
    // The next piece when it is due at nowUs and the line is free (a piece
    // late because the line was busy goes as soon as it is free); the
    // pieces after it keep their times from the start.
    std::optional<std::span<const std::uint8_t>> Next(std::int64_t nowUs, bool lineFree);
    // When the next piece falls due; none once all went (or with no timing).
    std::optional<std::int64_t> NextUs() const;
    bool Done() const { return next_ >= pieces_.size(); }

    std::size_t Pieces() const { return pieces_.size(); }
    std::size_t Sent() const { return next_; }
    std::uint64_t Bytes() const { return bytes_; }
    // How late the latest piece went, at most: the line was slower than the record.
    std::int64_t MostLateUs() const { return mostLateUs_; }

private:
    struct tPiece {
        std::int64_t atUs;  // from the first piece, scaled
        std::vector<std::uint8_t> bytes;
    };

    std::vector<tPiece> pieces_;
    double speed_;
    std::int64_t startUs_ = 0;
    std::size_t next_ = 0;
    std::uint64_t bytes_ = 0;
    std::int64_t mostLateUs_ = 0;
};

// The lines of a record of one channel as it runs: what it received is side
// A, what it sent side B, each at its time from the first line made.
class tRecordMaker {
public:
    tRecordLine Data(tSide side, std::span<const std::uint8_t> bytes, std::int64_t nowUs);

private:
    std::optional<std::int64_t> startUs_;
    std::uint64_t lastUs_ = 0;
};

}  // namespace wirelab
