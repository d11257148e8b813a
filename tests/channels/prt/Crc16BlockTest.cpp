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

}  // namespace
}  // namespace wirelab
