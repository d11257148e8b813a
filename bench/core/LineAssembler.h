#pragma once
// Cuts raw data into the rows of a list by the line break rule of the display
// options: each read is a row (the rule of old), or a row ends after LF, after
// a gap without bytes, or at kLineLength bytes. No byte is ever dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wirelab {

// A moment on both of the bench's clocks.
struct tInstant {
    std::int64_t monotonicUs = 0;
    std::int64_t timeOfDayMs = 0;
    std::int64_t epochMs = 0;
};

class tLineAssembler {
public:
    // Takes a finished row: its bytes and when its first byte came.
    using tEmit = std::function<void(std::string bytes, const tInstant& began)>;

    // One read of raw data that came at now.
    void Add(const std::uint8_t* data, std::size_t length, const tInstant& now, const tEmit& emit);
    // A row that waited out the gap, or one kept under a rule no longer
    // chosen, goes out; called every tick.
    void Poll(const tInstant& now, const tEmit& emit);
    // Whatever waits goes out.
    void Flush(const tEmit& emit);
    // Bytes wait for the end of their row.
    bool Waiting() const { return !pending_.empty(); }

private:
    bool GapPassed(const tInstant& now) const;

    std::string pending_;
    tInstant began_;
    std::int64_t lastByteUs_ = 0;
};

}  // namespace wirelab
