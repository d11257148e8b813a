#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "channels/prt/Crc16.h"

namespace wirelab {
namespace {

std::uint16_t ByteByByte(std::uint16_t start, const std::uint8_t* bytes, std::size_t length) {
    tCrc16 crc;
    crc.SetCrc(start);
    for (std::size_t i = 0; i < length; ++i) crc.AddByte(bytes[i]);
    return crc.GetCrc();
}

// Blocks are taken eight bytes at a time: every length, start value and
// alignment must give what byte-by-byte accumulation gives.
TEST(Crc16Block, EqualsByteByByteForEveryLengthOffsetAndStartValue) {
    std::mt19937 random(5);
    std::vector<std::uint8_t> bytes(80);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    for (std::uint16_t start : {0x0000, 0xFFFF, 0x1234}) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
                tCrc16 crc;
                crc.SetCrc(start);
                crc.AddBlock(bytes.data() + offset, length);
                ASSERT_EQ(crc.GetCrc(), ByteByByte(start, bytes.data() + offset, length))
                    << "start " << start << " offset " << offset << " length " << length;
            }
        }
    }
}

// The folding kernel against the byte-wise table, on every length up to a long
// frame and every position of the block against a 16-byte lane (the kernel
// loads 16 bytes at a time), from start values that set every bit. The table
// kernel is checked on short blocks above: it has no lanes.
TEST(Crc16Folding, EqualsTheByteWiseTableForEveryLengthAlignmentAndStartValue) {
    constexpr auto kFolding = tCrc16::tKernel::CarryLess;
    if (!tCrc16::Has(kFolding)) GTEST_SKIP() << "this processor has no carry-less multiplication";
    constexpr std::size_t kLongest = 4096;
    constexpr std::size_t kAlignments = 16;
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(kLongest + kAlignments);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    for (const std::uint16_t start : {0x0000, 0xFFFF, 0xA5C3}) {
        for (std::size_t offset = 0; offset < kAlignments; ++offset) {
            const std::uint8_t* block = bytes.data() + offset;
            tCrc16 expected;  // one byte further on each length
            expected.SetCrc(start);
            for (std::size_t length = 0; length <= kLongest; ++length) {
                ASSERT_EQ(tCrc16::BlockBy(kFolding, start, block, length), expected.GetCrc())
                    << "start " << start << " offset " << offset << " length " << length;
                expected.AddByte(block[length]);
            }
        }
    }
}

// Blocks of one repeated byte leave the folds nothing random to hide behind.
TEST(Crc16Folding, EqualsTheByteWiseTableOnBlocksOfOneByte) {
    constexpr auto kFolding = tCrc16::tKernel::CarryLess;
    if (!tCrc16::Has(kFolding)) GTEST_SKIP() << "this processor has no carry-less multiplication";
    for (const std::uint8_t fill : {0x00, 0x10, 0xFF}) {
        const std::vector<std::uint8_t> bytes(4000, fill);
        EXPECT_EQ(tCrc16::BlockBy(kFolding, 0, bytes.data(), bytes.size()),
                  ByteByByte(0, bytes.data(), bytes.size()))
            << "fill " << int{fill};
    }
}

}  // namespace
}  // namespace wirelab
