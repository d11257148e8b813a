// Bytes typed into the message entry: escapes, hexadecimal bytes, Latin-1,
// line endings, and the refusals that name the field and the position.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bench/core/ChannelOptions.h"
#include "bench/core/EntryText.h"
#include "bench/core/MessageText.h"
#include "text/Escapes.h"

namespace wirelab {
namespace {

using namespace std::string_literals;

struct ParseCase {
    const char* text;
    std::string bytes;     // on success
    std::size_t position;  // 0: accepted; else where the refusal points
    const char* reason;    // part of the refusal's reason
};

void ExpectParse(std::optional<tTextError> (*parse)(std::string_view, std::string&),
                 const ParseCase& c) {
    std::string bytes = "junk";
    const std::optional<tTextError> error = parse(c.text, bytes);
    if (c.position == 0) {
        ASSERT_FALSE(error) << error->position << ": " << error->reason;
        EXPECT_EQ(bytes, c.bytes);
        return;
    }
    ASSERT_TRUE(error) << "accepted: " << c.text;
    EXPECT_EQ(error->position, c.position);
    EXPECT_NE(error->reason.find(c.reason), std::string::npos) << error->reason;
}

class Escapes : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Escapes, StandForTheirByteOrAreRefusedWhereTheyStart) {
    ExpectParse(&ParseEscapes, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escapes,
    ::testing::Values(ParseCase{"", "", 0, ""}, ParseCase{"abc", "abc", 0, ""},
                      ParseCase{"AT\\r\\n", "AT\r\n", 0, ""}, ParseCase{"a\\tb", "a\tb", 0, ""},
                      ParseCase{"\\\\", "\\", 0, ""},
                      ParseCase{"say \\\"hi\\\"", "say \"hi\"", 0, ""},
                      ParseCase{"\\x10\\x02", "\x10\x02", 0, ""},  // DLE STX
                      ParseCase{"a\\x00b", "a\0b"s, 0, ""},        // NUL inside the message
                      ParseCase{"\\xff\\xFf", "\xFF\xFF", 0, ""}, ParseCase{"\\x414", "A4", 0, ""},
                      ParseCase{"ab\\q", "", 3, "unknown escape \\q"},
                      ParseCase{"\\0", "", 1, "unknown escape \\0"},
                      ParseCase{"abc\\", "", 4, "a backslash ends the text"},
                      ParseCase{"x\\x4", "", 2, "\\x needs two hexadecimal digits"},
                      ParseCase{"\\x", "", 1, "\\x needs two hexadecimal digits"},
                      ParseCase{"12\\xG0", "", 3, "\\x needs two hexadecimal digits"},
                      ParseCase{"\\x4g", "", 1, "\\x needs two hexadecimal digits"}));

class HexBytes : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HexBytes, ArePairsOfDigitsOrAreRefusedWhereTheyGoWrong) {
    ExpectParse(&ParseHexBytes, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexBytes,
    ::testing::Values(ParseCase{"", "", 0, ""}, ParseCase{"   ", "", 0, ""},
                      ParseCase{"10 01 02 FF", "\x10\x01\x02\xFF", 0, ""},
                      ParseCase{"100102ff", "\x10\x01\x02\xFF", 0, ""},
                      ParseCase{"00 00", "\0\0"s, 0, ""},
                      ParseCase{" $31 $32 $33", "123", 0, ""},  // a line shown in Hex reads back
                      ParseCase{"0x0D0A\t0X41", "\r\nA", 0, ""},
                      ParseCase{"10 1", "", 4, "an odd number of hexadecimal digits"},
                      ParseCase{"ABC", "", 1, "an odd number of hexadecimal digits"},
                      ParseCase{"10 0G", "", 5, "'G' is not a hexadecimal digit"},
                      ParseCase{"12,34", "", 3, "',' is not a hexadecimal digit"},
                      ParseCase{"10 $", "", 4, "a prefix without digits"},
                      ParseCase{"0x", "", 1, "a prefix without digits"},
                      ParseCase{"$-1", "", 2, "'-' is not a hexadecimal digit"}));

TEST(Latin1Bytes, TakesEveryLatin1CharacterAsItsByte) {
    std::string bytes;
    EXPECT_FALSE(Latin1Bytes("Message A", "caf\u00E9 \u00FF", bytes));
    EXPECT_EQ(bytes, "caf\xE9 \xFF");
}

TEST(Latin1Bytes, RefusesACharacterBeyondLatin1NamingItAndItsPosition) {
    std::string bytes;
    const std::optional<std::string> refusal = Latin1Bytes("Message A", "\u20AC=5", bytes);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal,
              "Character not in Latin-1\nMessage A: \"\u20AC\" (U+20AC) at position 1 has no "
              "Latin-1 byte. For its UTF-8 bytes type \\xE2\\x82\\xAC with Escapes on.");
    // Positions count characters, not bytes: "é" before it is one character.
    const std::optional<std::string> later = Latin1Bytes("Data", "\u00E9\u00E9\U0001F600", bytes);
    ASSERT_TRUE(later);
    EXPECT_NE(later->find("(U+1F600) at position 3"), std::string::npos) << *later;
}

TEST(Latin1Bytes, RefusesBytesThatAreNotUTF8) {
    std::string bytes;
    const std::optional<std::string> refusal = Latin1Bytes("Message B", "ab\xE9", bytes);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("Message B: the byte at position 3 is not UTF-8 text"),
              std::string::npos)
        << *refusal;
}

struct RawCase {
    const char* typed;
    tEntryMode mode;
    tLineEnding ending;
    std::string bytes;    // on success
    const char* refusal;  // nullptr: sent
};

class RawMessageBytesOf : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawMessageBytesOf, IsReadByItsModeAndGetsItsLineEnding) {
    const RawCase& c = GetParam();
    std::string bytes;
    const std::optional<std::string> refusal =
        RawMessageBytes("Message A", c.typed, c.mode, c.ending, bytes);
    if (c.refusal == nullptr) {
        ASSERT_FALSE(refusal) << *refusal;
        EXPECT_EQ(bytes, c.bytes);
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, c.refusal);
    }
}

using M = tEntryMode;
using E = tLineEnding;

INSTANTIATE_TEST_SUITE_P(
    Modes, RawMessageBytesOf,
    ::testing::Values(
        RawCase{"123", M::Text, E::None, "123", nullptr},
        RawCase{"a\\r", M::Text, E::None, "a\\r", nullptr},  // escapes off: as typed
        RawCase{"ATZ", M::Text, E::Cr, "ATZ\r", nullptr},
        RawCase{"ATZ", M::Text, E::Lf, "ATZ\n", nullptr},
        RawCase{"ATZ", M::Text, E::CrLf, "ATZ\r\n", nullptr},
        RawCase{"", M::Text, E::CrLf, "\r\n", nullptr},
        RawCase{"\\x10\\x00\u00E9", M::Escapes, E::None, "\x10\0\xE9"s, nullptr},
        RawCase{"10 00 ff", M::Hex, E::Lf, "\x10\0\xFF\n"s, nullptr},
        RawCase{"\u20AC=5", M::Escapes, E::None, "",
                "Character not in Latin-1\nMessage A: \"\u20AC\" (U+20AC) at position 1 has no "
                "Latin-1 byte. For its UTF-8 bytes type \\xE2\\x82\\xAC with Escapes on."},
        RawCase{"\u00E9\\z", M::Escapes, E::None, "",
                "Malformed escape\nMessage A, position 2: unknown escape \\z (known: \\r \\n "
                "\\t \\\\ \\\" \\xNN)"},
        RawCase{
            "10 2", M::Hex, E::None, "",
            "Malformed hex bytes\nMessage A, position 4: an odd number of hexadecimal digits"}));

TEST(EntryMode, HexEntryHoldsOnlyWhileTheDataFormatIsHex) {
    tChannelOptions options;
    EXPECT_EQ(EntryModeOf(options, 1), tEntryMode::Text);
    options.Escapes = true;
    EXPECT_EQ(EntryModeOf(options, 1), tEntryMode::Escapes);
    options.HexEntry = true;
    EXPECT_EQ(EntryModeOf(options, 1), tEntryMode::Hex);
    EXPECT_EQ(EntryModeOf(options, 0), tEntryMode::Escapes);
    EXPECT_EQ(EntryModeOf(options, 2), tEntryMode::Escapes);
    options.Escapes = false;
    EXPECT_EQ(EntryModeOf(options, 0), tEntryMode::Text);
}

}  // namespace
}  // namespace wirelab
