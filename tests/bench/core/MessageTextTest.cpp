// Numbers read from the message entry and the lines shown for received data.
#include "bench/core/MessageText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

TEST(RawDataLine, ShowsBytesAsAsciiHexOrDec) {
    const std::uint8_t bytes[] = {0x41, 0x0A};
    EXPECT_EQ(RawDataLine(bytes, 2, 0), "A\\n");
    EXPECT_EQ(RawDataLine(bytes, 2, 1), " $41 $0A");
    EXPECT_EQ(RawDataLine(bytes, 2, 2), " 65 10");
    EXPECT_EQ(RawDataLine(bytes, 0, 1), "");
}

TEST(RawDataLine, IsCutTo255Characters) {
    const std::vector<std::uint8_t> bytes(64, 0xAB);
    const std::string line = RawDataLine(bytes.data(), bytes.size(), 1);
    ASSERT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(248), " $AB $A");  // the 64th byte's text is incomplete
}

struct AsciiCase {
    std::vector<std::uint8_t> bytes;
    const char* shown;
};

class AsciiLine : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(AsciiLine, ShowsEveryByteVisibly) {
    const std::vector<std::uint8_t>& bytes = GetParam().bytes;
    EXPECT_EQ(RawDataLine(bytes.data(), bytes.size(), 0), GetParam().shown);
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

TEST(RawDataLine, NeverCutsAnEscapeInTwo) {
    std::vector<std::uint8_t> bytes(100, 0x1B);  // 400 characters of \x1B
    bytes[0] = 'a';
    const std::string line = RawDataLine(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(line.size(), 253u);  // "a" and 63 whole escapes
    EXPECT_EQ(line.substr(line.size() - 4), R"(\x1B)");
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
