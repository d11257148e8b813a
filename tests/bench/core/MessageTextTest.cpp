// Numbers read from the message entry and the lines shown for received data.
#include "bench/core/MessageText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/core/LineFormat.h"

namespace wirelab {
namespace {

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;  // empty: refused
};

class EntryIntegerText : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(EntryIntegerText, ReadsDecimalAndDollarHexElseRefuses) {
    EXPECT_EQ(EntryInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

constexpr std::nullopt_t kRefused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryIntegerText,
    ::testing::Values(IntegerCase{"1000", 1000}, IntegerCase{"-5", -5}, IntegerCase{"+7", 7},
                      IntegerCase{" 42 ", 42}, IntegerCase{"$FF", 255}, IntegerCase{"$ff", 255},
                      IntegerCase{"-$FF", -255}, IntegerCase{"$FFFFFFFF", -1},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"2147483648", kRefused},
                      IntegerCase{"$100000000", kRefused}, IntegerCase{"abc", kRefused},
                      IntegerCase{"12a", kRefused}, IntegerCase{"", kRefused},
                      IntegerCase{"$", kRefused}, IntegerCase{"0x10", kRefused},
                      // A second sign was once read as part of the number.
                      IntegerCase{"--5", kRefused}, IntegerCase{"+-5", kRefused},
                      IntegerCase{"-+5", kRefused}, IntegerCase{"$-5", kRefused},
                      IntegerCase{"$-FF", kRefused}, IntegerCase{"- 5", kRefused},
                      IntegerCase{"$+5", kRefused}, IntegerCase{"-", kRefused}));

struct RealCase {
    const char* text;
    std::optional<double> value;  // empty: refused
};

class EntryRealText : public ::testing::TestWithParam<RealCase> {};

TEST_P(EntryRealText, ReadsAFinitePointDecimalElseRefuses) {
    EXPECT_EQ(EntryReal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryRealText,
    ::testing::Values(RealCase{"1.5", 1.5}, RealCase{"-0.25", -0.25}, RealCase{"2E3", 2000.0},
                      RealCase{"+.5", 0.5}, RealCase{" 7 ", 7.0}, RealCase{"1,5", kRefused},
                      RealCase{"x", kRefused}, RealCase{"", kRefused}, RealCase{"inf", kRefused},
                      RealCase{"-inf", kRefused}, RealCase{"nan", kRefused},
                      RealCase{"infinity", kRefused}, RealCase{"1e999", kRefused},
                      RealCase{"--5", kRefused}, RealCase{"+-5", kRefused},
                      RealCase{"0x1p3", kRefused}, RealCase{"-", kRefused}));

// The lines a row of received bytes shows in a data format.
std::vector<std::string> DataLines(const std::vector<std::uint8_t>& bytes, std::uint8_t format) {
    const tListRow row{tRowKind::Received, true, std::string(bytes.begin(), bytes.end())};
    return RowLines(row, format, tTimeStamps::Off);
}

const std::string kGoesOn(1, kContinuationMark);

TEST(RowLines, ShowBytesAsAsciiHexOrDec) {
    const std::vector<std::uint8_t> bytes = {0x41, 0x0A};
    EXPECT_EQ(DataLines(bytes, 0), std::vector<std::string>{"A\\n"});
    EXPECT_EQ(DataLines(bytes, 1), std::vector<std::string>{" $41 $0A"});
    EXPECT_EQ(DataLines(bytes, 2), std::vector<std::string>{" 65 10"});
    EXPECT_EQ(DataLines({}, 1), std::vector<std::string>{""});
}

// A line of 255 characters cut the 64th byte to "$A" and hid the rest; now
// the data goes on, marked, on as many lines as it needs.
TEST(RowLines, GoOnAfter255CharactersWithoutCuttingAValue) {
    std::vector<std::uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::string> hex = DataLines(bytes, 1);
    ASSERT_EQ(hex.size(), 2u);
    EXPECT_EQ(hex[0].size(), 63u * 4);
    EXPECT_EQ(hex[0].substr(hex[0].size() - 4), " $3E");
    EXPECT_EQ(hex[1].substr(0, 9), kGoesOn + " $3F $40");
    EXPECT_EQ(hex[1].substr(hex[1].size() - 4), " $63");

    const std::vector<std::uint8_t> large(100, 162);  // " 162": never "16"
    const std::vector<std::string> dec = DataLines(large, 2);
    ASSERT_EQ(dec.size(), 2u);
    EXPECT_EQ(dec[0], [] {
        std::string line;
        for (int i = 0; i < 63; ++i) line += " 162";
        return line;
    }());
    EXPECT_EQ(dec[1].size(), 1u + 37 * 4);
}

struct AsciiCase {
    std::vector<std::uint8_t> bytes;
    const char* shown;
};

class AsciiLine : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(AsciiLine, ShowsEveryByteVisibly) {
    EXPECT_EQ(DataLines(GetParam().bytes, 0), std::vector<std::string>{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(Bytes, AsciiLine,
                         ::testing::Values(AsciiCase{{'O', 'K', '\r', '\n', 'R', 'E', 'A', 'D', 'Y',
                                                      '\r', '\n'},
                                                     R"(OK\r\nREADY\r\n)"},
                                           AsciiCase{{0x00, 0x1B, 0x7F, 0x80, 0x9F, 0xA0, 0xAD},
                                                     R"(\x00\x1B\x7F\x80\x9F\xA0\xAD)"},
                                           AsciiCase{{'\t', '\\', 'x', '~', ' '}, R"(\t\\x~ )"},
                                           // Latin-1 letters draw as themselves.
                                           AsciiCase{{0xE9, 0xFF, 0xA1}, "\xE9\xFF\xA1"}));

// 100 control bytes showed 63 escapes; every one shows, none cut in two.
TEST(RowLines, NeverCutAnEscapeInTwoAndShowEveryOne) {
    std::vector<std::uint8_t> bytes(100, 0x1B);  // 400 characters of \x1B
    bytes[0] = 'a';
    const std::vector<std::string> lines = DataLines(bytes, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 253u);  // "a" and 63 whole escapes
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), R"(\x1B)");
    EXPECT_EQ(lines[1].size(), 1u + 36 * 4);
    EXPECT_EQ(lines[1].substr(0, 5), kGoesOn + R"(\x1B)");
}

TEST(RowLines, TheHexDumpShowsSixteenBytesALineWithOffsetAndText) {
    std::vector<std::uint8_t> bytes;
    for (char c : std::string("Hello, serial world!\r\n"))
        bytes.push_back(static_cast<std::uint8_t>(c));
    const std::vector<std::string> lines = DataLines(bytes, kHexDumpFormat);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "0000  48 65 6C 6C 6F 2C 20 73  65 72 69 61 6C 20 77 6F  |Hello, serial wo|");
    EXPECT_EQ(lines[1], "0010  72 6C 64 21 0D 0A                                 |rld!..|");
    EXPECT_EQ(DataLines(std::vector<std::uint8_t>(0x10001, 0), kHexDumpFormat).back().substr(0, 8),
              "00010000");
}

struct RealTextCase {
    double value;
    const char* text;
};

class RealValueText : public ::testing::TestWithParam<RealTextCase> {};

TEST_P(RealValueText, GeneralFormatWith11Digits) {
    EXPECT_EQ(RealText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RealValueText,
    ::testing::Values(RealTextCase{0.0, "0"}, RealTextCase{1.5, "1.5"}, RealTextCase{100.0, "100"},
                      RealTextCase{-0.25, "-0.25"}, RealTextCase{1.0 / 3.0, "0.33333333333"},
                      RealTextCase{12345678901.0, "12345678901"},
                      RealTextCase{123456789012.0, "1.2345678901E11"},
                      RealTextCase{0.00001, "0.00001"}, RealTextCase{0.000001, "1E-6"},
                      RealTextCase{-2.5e20, "-2.5E20"}, RealTextCase{99999999999.9, "1E11"}));

}  // namespace
}  // namespace wirelab
