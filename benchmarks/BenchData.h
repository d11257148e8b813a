// The messages every benchmark of the framed packet layer and its references
// moves, so that a figure and its reference work on the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace wirelab::bench {

using Bytes = std::vector<std::uint8_t>;

// The same pseudo-random bytes in every run: about one in 256 is a DLE.
inline Bytes RandomBytes(std::size_t count) {
    std::mt19937 random(42);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The worst case of DLE doubling: every byte goes out twice.
inline Bytes AllDle(std::size_t count) {
    return Bytes(count, 0x10);
}

// A frame, DLE doubled, needs at most this many bytes for a message.
constexpr std::size_t FrameRoom(std::size_t length) {
    return 2 * length + 20;
}

// The blocks the CRC benchmarks checksum: a long frame's message, and a block
// long enough that the fixed cost of a call is gone.
constexpr std::size_t kCrcFrame = 4000;
constexpr std::size_t kCrcBlock = std::size_t{64} * 1024;

}  // namespace wirelab::bench
