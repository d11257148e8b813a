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

struct TerminalCase {
    const char* name;
    std::string bytes;
    bool utf8;
    std::string shown;
};

class TerminalText : public testing::TestWithParam<TerminalCase> {};

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_P(TerminalText, ShowsWhatCouldDriveTheTerminalAsEscapes) {
    tTerminalText terminal(GetParam().utf8);
    const std::string shown = terminal.Take(Bytes(GetParam().bytes));
    EXPECT_EQ(shown + terminal.Finish(), GetParam().shown);
}

// Each byte read on its own: a character split over reads comes out whole.
TEST_P(TerminalText, ShowsTheSameWhenTheBytesComeOneByOne) {
    tTerminalText terminal(GetParam().utf8);
    std::string shown;
    for (const char byte : GetParam().bytes) shown += terminal.Take(Bytes(std::string(1, byte)));
    EXPECT_EQ(shown + terminal.Finish(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TerminalText,
    testing::Values(
        TerminalCase{"LinesPass", "OK\r\n\tx y~", true, "OK\r\n\tx y~"},
        // A title set, a screen cleared, a bell: none of it reaches the terminal.
        TerminalCase{"EscapeSequences", "\x1B]0;owned\x07\x1B[2J", true,
                     "\\x1B]0;owned\\x07\\x1B[2J"},
        TerminalCase{"OtherControls", std::string("\0\b\x7F", 3), true, "\\x00\\x08\\x7F"},
        TerminalCase{"Backslash", "a\\x1B", true, "a\\\\x1B"},
        TerminalCase{"Utf8Passes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
                     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        TerminalCase{"Utf8EscapedWithoutUtf8", "\xC3\xA9", false, "\\xC3\\xA9"},
        // CSI as one byte and as the UTF-8 of U+009B.
        TerminalCase{"C1Controls",
                     "\x9B"
                     "2J\xC2\x9B"
                     "2J",
                     true,
                     "\\x9B"
                     "2J\\xC2\\x9B"
                     "2J"},
        TerminalCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", true, "\\xC0\\xAF\\xE0\\x80\\xAF"},
        TerminalCase{"Surrogate", "\xED\xA0\x80", true, "\\xED\\xA0\\x80"},
        TerminalCase{"BeyondUnicode", "\xF4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80"},
        // The byte that breaks a character starts anew.
        TerminalCase{"Broken",
                     "\xE2\x82"
                     "A\xC3\x1B",
                     true,
                     "\\xE2\\x82"
                     "A\\xC3\\x1B"},
        TerminalCase{"CutAtTheEnd", "ok\xF0\x9F", true, "ok\\xF0\\x9F"}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wirelab
