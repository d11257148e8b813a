#include "text/Escapes.h"

#include <gtest/gtest.h>

namespace wirelab {
namespace {

struct Good {
    const char* text;
    std::string bytes;
};

class GoodEscapes : public testing::TestWithParam<Good> {};

TEST_P(GoodEscapes, GiveTheirBytes) {
    std::string bytes = "left over";
    EXPECT_EQ(ParseEscapes(GetParam().text, bytes), std::nullopt);
    EXPECT_EQ(bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, GoodEscapes,
                         testing::Values(Good{"", ""}, Good{"AT", "AT"}, Good{"AT\\r", "AT\r"},
                                         Good{"a\\nb\\tc", "a\nb\tc"}, Good{"\\\\", "\\"},
                                         Good{"say \\\"hi\\\"", "say \"hi\""},
                                         Good{"\\x00\\xff\\xA5", std::string("\0\xFF\xA5", 3)},
                                         Good{"\\x414", "A4"},  // two digits, then plain text
                                         Good{"\\\\x41", "\\x41"}));

struct Bad {
    const char* text;
    std::size_t position;
    const char* reason;
};

class BadEscapes : public testing::TestWithParam<Bad> {};

TEST_P(BadEscapes, AreRefusedWithTheColumnOfTheBackslash) {
    std::string bytes;
    const std::optional<tTextError> error = ParseEscapes(GetParam().text, bytes);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->position, GetParam().position);
    EXPECT_NE(error->reason.find(GetParam().reason), std::string::npos) << error->reason;
}

INSTANTIATE_TEST_SUITE_P(Texts, BadEscapes,
                         testing::Values(Bad{"abc\\", 4, "ends the text"},
                                         Bad{"a\\qb", 2, "unknown escape \\q"},
                                         Bad{"\\x4", 1, "two hexadecimal digits"},
                                         Bad{"ok \\xG1", 4, "two hexadecimal digits"},
                                         Bad{"\\r\\n\\x", 5, "two hexadecimal digits"}));

TEST(EscapedText, ReadsBackThroughParseEscapesForEveryByte) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string text = EscapedText(all);
    for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    std::string back;
    EXPECT_EQ(ParseEscapes(text, back), std::nullopt);
    EXPECT_EQ(back, all);
    EXPECT_EQ(EscapedText("OK\r\n\x1A"), "OK\\r\\n\\x1A");
}

struct Hex {
    const char* text;
    std::string bytes;
};

class GoodHex : public testing::TestWithParam<Hex> {};

TEST_P(GoodHex, GiveTheirBytes) {
    std::string bytes;
    EXPECT_EQ(ParseHexBytes(GetParam().text, bytes), std::nullopt);
    EXPECT_EQ(bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, GoodHex,
    testing::Values(Hex{"", ""}, Hex{"10 01 02 FF", std::string("\x10\x01\x02\xFF", 4)},
                    Hex{"100102ff", std::string("\x10\x01\x02\xFF", 4)},
                    Hex{" $31 $32 $33", "123"},  // the bench's hex line reads back
                    Hex{"0x41\t0X42", "AB"}, Hex{"00", std::string(1, '\0')}));

TEST(BadHex, IsRefusedWithTheColumnOfTheFault) {
    const struct {
        const char* text;
        std::size_t position;
        const char* reason;
    } rows[] = {
        {"10 0", 4, "odd number"},  {"10 01 2", 7, "odd number"}, {"10 0G", 5, "'G'"},
        {"$", 1, "without digits"}, {"10,01", 3, "','"},          {"0x", 1, "without digits"},
    };
    for (const auto& row : rows) {
        std::string bytes;
        const std::optional<tTextError> error = ParseHexBytes(row.text, bytes);
        ASSERT_TRUE(error.has_value()) << row.text;
        EXPECT_EQ(error->position, row.position) << row.text;
        EXPECT_NE(error->reason.find(row.reason), std::string::npos)
            << row.text << ": " << error->reason;
    }
}

}  // namespace
}  // namespace wirelab
