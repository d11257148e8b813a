#pragma once
// A serial line as slow as a real one, for the scripted devices: bytes reach
// the other side at the line rate, ten bits to a byte (a start bit, eight
// data bits and a stop bit: baud / 10 bytes a second), so that a line end can
// fall into any timer step. The time is the caller's, in ms: the stopwatch
// for a device in the test's own process, the machine's clock for one that
// talks to a program in a child process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace wirelab {

// How fast one direction of the line carries bytes.
class tLinePace {
public:
    // Every byte at once, as an unpaced fixture answers.
    tLinePace() = default;
    static tLinePace Baud(std::uint32_t baud);
    // n bytes each time the line is looked at, whatever the time: with 1
    // every byte arrives in a step of its own, so every byte is a split.
    static tLinePace Bytes(std::size_t n);

    bool Instant() const { return baud_ == 0 && bytes_ == 0; }
    // Bytes came to the idle line at now.
    void Start(std::int64_t now);
    // How many of the bytes waiting the line has carried by now.
    std::size_t Take(std::size_t waiting, std::int64_t now);

private:
    std::uint32_t baud_ = 0;
    std::size_t bytes_ = 0;
    std::int64_t since_ = 0;
    std::uint64_t carried_ = 0;  // since since_
};

// Bytes on their way to one side, handed on at the pace of the line.
class tPacedBytes {
public:
    explicit tPacedBytes(std::function<void(std::string_view)> deliver);

    void SetPace(tLinePace pace) { pace_ = pace; }
    // At once when the pace is instant, else on later polls.
    void Put(std::string_view bytes, std::int64_t now);
    void Poll(std::int64_t now);
    std::size_t Waiting() const { return waiting_.size(); }
    // The line drops what is on it, as a device that is reset.
    void Clear() { waiting_.clear(); }

private:
    std::function<void(std::string_view)> deliver_;
    tLinePace pace_;
    std::string waiting_;
};

// The rates the suites run their devices at.
inline constexpr std::uint32_t kLineRates[] = {2400, 9600, 19200, 38400, 115200};

// How a scripted device talks in one run of a suite.
struct tDevicePace {
    std::string name;    // for the test's name: "AtOnce", "ByteAStep", "Baud2400" ...
    tLinePace answers;   // what it says
    tLinePace commands;  // what the layer writes to it
};

inline void PrintTo(const tDevicePace& pace, std::ostream* os) {
    *os << pace.name;
}

// At once, and at each rate of the table both ways; with everyByte also its
// answers a byte a step, so that every byte of them is a split.
std::vector<tDevicePace> DevicePaces(bool everyByte = true);

}  // namespace wirelab
