#include "text/ByteText.h"

#include <gtest/gtest.h>

#include <vector>

namespace wirelab {
namespace {

TEST(BytesText, ShowsEachFormatAsTheBenchDoes) {
    const std::vector<std::uint8_t> bytes = {0x31, 0x0A, 0x00, 0xFF};
    EXPECT_EQ(BytesText(bytes, tDataFormat::Ascii), std::string("1\n\0\xFF", 4));
    EXPECT_EQ(BytesText(bytes, tDataFormat::Hex), " $31 $0A $00 $FF");
    EXPECT_EQ(BytesText(bytes, tDataFormat::Dec), " 49 10 0 255");
    EXPECT_EQ(BytesText({}, tDataFormat::Hex), "");
}

TEST(BytesText, StopsAtTheLimitInsideAnItem) {
    const std::vector<std::uint8_t> bytes(10, 0xAB);
    EXPECT_EQ(BytesText(bytes, tDataFormat::Hex, 10), " $AB $AB $");
    EXPECT_EQ(BytesText(bytes, tDataFormat::Ascii, 3).size(), 3u);
}

TEST(DataFormatOf, CountsUnknownValuesAsHex) {
    EXPECT_EQ(DataFormatOf(0), tDataFormat::Ascii);
    EXPECT_EQ(DataFormatOf(1), tDataFormat::Hex);
    EXPECT_EQ(DataFormatOf(2), tDataFormat::Dec);
    EXPECT_EQ(DataFormatOf(7), tDataFormat::Hex);
}

TEST(HexList, SeparatesTwoDigitBytesWithBlanks) {
    const std::vector<std::uint8_t> bytes = {0x41, 0x54, 0x0D};
    EXPECT_EQ(HexList(bytes), "41 54 0D");
    EXPECT_EQ(HexList({}), "");
}

}  // namespace
}  // namespace wirelab
