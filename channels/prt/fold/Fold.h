// The CRC-16/ARC of a block by folding with carry-less multiplication, for the
// processors that have it; one file per architecture (chosen by the build)
// implements FoldKernel().
//
// The bytes are a polynomial over GF(2) whose first bit is its highest term,
// and 16 bytes loaded little-endian hold its terms reflected: bit i of the
// 128-bit lane is the term x^(127 - i). A lane A = H x^64 + L (H the low 64
// bits of the register, L the high) moved D bits on is A x^D = H x^(D+64) +
// L x^D, which is equal modulo the polynomial P to H k_H + L k_L with the
// constants k_H = x^(D+64) mod P and k_L = x^D mod P: two multiplications of
// 64 by 16 bits, so the lane never grows beyond 128 bits. A product of two
// reflected 64-bit values comes out reflected in 128 bits with one factor x
// more, which the constants take back (x^(D+63), x^(D-1)).
//
// What is left after folding is a 16-byte lane equal to the message so far
// modulo P: the table finishes the CRC over its bytes and the tail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirelab::crc16 {

// The register after a block, continued from crc.
using tBlock = std::uint16_t (*)(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

// The table's block (any length), which finishes what folding leaves.
std::uint16_t TableBlock(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

// The folding kernel of this processor; nullptr where it has none.
tBlock FoldKernel();

// 0x8005 without its top term x^16.
constexpr std::uint32_t kPolynomial = 0x18005;

// x^power mod P.
constexpr std::uint16_t PowerModP(unsigned power) {
    std::uint32_t r = 1;
    for (unsigned i = 0; i < power; ++i) {
        r <<= 1;
        if ((r & 0x10000) != 0) r ^= kPolynomial;
    }
    return static_cast<std::uint16_t>(r);
}

// A polynomial of degree below 16 reflected into 64 bits: term x^j at bit 63 - j.
constexpr std::uint64_t Reflected64(std::uint16_t value) {
    std::uint64_t r = 0;
    for (unsigned j = 0; j < 16; ++j) {
        if (((value >> j) & 1) != 0) r |= std::uint64_t{1} << (63 - j);
    }
    return r;
}

// The two constants that move a lane by distance bits.
struct tFold {
    std::uint64_t high;  // multiplies the low 64 bits of the register (H)
    std::uint64_t low;   // multiplies the high 64 bits (L)
};

constexpr tFold FoldBy(unsigned distance) {
    return {Reflected64(PowerModP(distance + 63)), Reflected64(PowerModP(distance - 1))};
}

// A lane is 16 bytes; the main loop folds four lanes at once, 64 bytes on.
constexpr std::size_t kLane = 16;
constexpr std::size_t kLanes = 4;
constexpr tFold kFoldOne = FoldBy(8 * kLane);
constexpr tFold kFoldFour = FoldBy(8 * kLane * kLanes);

// The block folded with the vector operations of Ops: a lane type tVec and
// Load, Store, Xor, Low16 (a value in the first two bytes of a lane) and
// Fold (a lane moved on by a pair of constants). Each architecture's file
// instantiates it where its instructions are enabled.
template <class Ops>
std::uint16_t FoldBlock(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
    if (length < kLane) return TableBlock(crc, data, length);
    using tVec = typename Ops::tVec;
    // The start value is the same as the first two bytes of the message changed by it.
    tVec sum = Ops::Xor(Ops::Load(data), Ops::Low16(crc));
    std::size_t pos = kLane;
    if (length >= kLane * kLanes) {
        // Four independent chains keep the multiplier busy while each product is under way.
        tVec a = sum;
        tVec b = Ops::Load(data + kLane);
        tVec c = Ops::Load(data + 2 * kLane);
        tVec d = Ops::Load(data + 3 * kLane);
        for (pos = kLane * kLanes; pos + kLane * kLanes <= length; pos += kLane * kLanes) {
            a = Ops::Xor(Ops::Fold(a, kFoldFour), Ops::Load(data + pos));
            b = Ops::Xor(Ops::Fold(b, kFoldFour), Ops::Load(data + pos + kLane));
            c = Ops::Xor(Ops::Fold(c, kFoldFour), Ops::Load(data + pos + 2 * kLane));
            d = Ops::Xor(Ops::Fold(d, kFoldFour), Ops::Load(data + pos + 3 * kLane));
        }
        sum = Ops::Xor(Ops::Fold(a, kFoldOne), b);
        sum = Ops::Xor(Ops::Fold(sum, kFoldOne), c);
        sum = Ops::Xor(Ops::Fold(sum, kFoldOne), d);
    }
    for (; pos + kLane <= length; pos += kLane)
        sum = Ops::Xor(Ops::Fold(sum, kFoldOne), Ops::Load(data + pos));
    std::uint8_t rest[kLane];
    Ops::Store(sum, rest);
    return TableBlock(TableBlock(0, rest, kLane), data + pos, length - pos);
}

}  // namespace wirelab::crc16
