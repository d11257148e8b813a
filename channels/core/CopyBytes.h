// Copies and fills of a few bytes without a library call: a frame's head, a
// one-byte message, a short block from a mailbox cost less than the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wirelab {

// count bytes from from to to; the two do not overlap.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    // Fixed-size copies compile to plain moves; two that overlap cover a length
    // between them.
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kHalf = 4;
    if (count > 2 * kWord) {
        std::memcpy(to, from, count);
    } else if (count >= kWord) {
        std::memcpy(to, from, kWord);
        std::memcpy(to + count - kWord, from + count - kWord, kWord);
    } else if (count >= kHalf) {
        std::memcpy(to, from, kHalf);
        std::memcpy(to + count - kHalf, from + count - kHalf, kHalf);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

// count bytes of value into to.
inline void FillBytes(std::uint8_t* to, std::uint8_t value, std::size_t count) {
    constexpr std::size_t kWord = 8;
    if (count > kWord) {
        std::memset(to, value, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) to[i] = value;
}

}  // namespace wirelab
