// Regular expressions over raw bytes: where a match ends, bytes that are no
// UTF-8, long streams without the text, and expressions that are refused.
#include <gtest/gtest.h>

#include <string>

#include "pattern/BytePattern.h"

namespace wirelab {
namespace {

std::unique_ptr<tBytePattern> Compiled(const std::string& expression) {
    std::string reason;
    std::unique_ptr<tBytePattern> pattern = tBytePattern::Compile(expression, reason);
    EXPECT_NE(pattern, nullptr) << expression << ": " << reason;
    return pattern;
}

struct Match {
    const char* expression;
    std::string bytes;
    std::size_t end;
};

class BytePatternMatch : public testing::TestWithParam<Match> {};

TEST_P(BytePatternMatch, EndsWhereTheLeftmostMatchEnds) {
    const auto pattern = Compiled(GetParam().expression);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->MatchEnd(GetParam().bytes), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytePatternMatch,
    testing::Values(Match{"OK\\r\\n", "AT\r\r\nOK\r\nOK\r\n", 9},
                    Match{"pong [0-9]+\\r", "ping\rpong 42\rpong 7\r", 13},
                    // every byte is one character, also those that are no UTF-8
                    Match{"\\xFF.\\x00", std::string("a\xFF\xC3\x00z", 5), 4},
                    Match{"^\\x80+$", "\x80\x80\x80", 3},
                    // '.' stops at a line feed, not at a carriage return
                    Match{"a.b", "a\nb a\rb", 7}, Match{"x", "no such byte", std::string::npos}));

// Streams that a backtracking engine takes apart by recursion, one level per byte.
struct Stream {
    const char* name;
    const char* expression;
    std::string bytes;
};

class BytePatternStream : public testing::TestWithParam<Stream> {};

TEST_P(BytePatternStream, ALongRunWithoutALineBreakIsScannedNotRecursed) {
    const auto pattern = Compiled(GetParam().expression);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->MatchEnd(GetParam().bytes), GetParam().bytes.size());
    EXPECT_EQ(pattern->MatchEnd(GetParam().bytes.substr(0, GetParam().bytes.size() - 1)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytePatternStream,
    testing::Values(
        Stream{"AnythingThenOk", ".*OK", std::string(1 << 20, 'x') + "OK"},
        Stream{"NoCarriageReturnThenOk", "[^\\r]*\\r\\nOK", std::string(1 << 20, 'y') + "\r\nOK"},
        Stream{"DigitsThenCr", "pong [0-9]+\\r", "pong " + std::string(500000, '7') + "\r"}),
    [](const testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

struct Refused {
    const char* expression;
    const char* reason;
};

class BytePatternRefused : public testing::TestWithParam<Refused> {};

TEST_P(BytePatternRefused, SaysWhy) {
    std::string reason;
    EXPECT_EQ(tBytePattern::Compile(GetParam().expression, reason), nullptr);
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytePatternRefused,
    testing::Values(Refused{"a{9999999999999999999}", "invalid repetition size"},
                    Refused{"a{2,99999999999}", "invalid repetition size"},
                    Refused{"(ab){1001}", "invalid repetition size"}, Refused{"a(b", "missing )"},
                    Refused{"[z-a]", "invalid character class range"},
                    Refused{"(?<=a)b", "invalid"}));

// Braces that are no count stay literal text, as in other engines.
TEST(BytePattern, BracesThatAreNoCountAreLiteral) {
    for (const char* expression : {"a{x}", "\\{99999999999}", "[{]99999999999}", "a{,5}"}) {
        const auto pattern = Compiled(expression);
        ASSERT_NE(pattern, nullptr);
    }
    EXPECT_EQ(Compiled("\\{99999999999}")->MatchEnd("{99999999999}"), 13u);
}

TEST(BytePattern, KeepsTheExpressionAsWritten) {
    const auto pattern = Compiled("\\r\\nOK");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->Expression(), "\\r\\nOK");
}

// The groups of a match name the bytes they took, by place; a group that
// took part in no match has none.
TEST(BytePattern, SearchNamesTheBytesOfEachGroup) {
    const auto pattern = Compiled("R([0-9]+)(x)?=([A-F]+)\\r");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->Groups(), 3);
    const std::string bytes = "junk R12=AB\r tail";
    const auto match = pattern->Search(bytes);
    ASSERT_TRUE(match);
    EXPECT_EQ(bytes.substr(match->Begin(), match->End() - match->Begin()), "R12=AB\r");
    EXPECT_EQ(bytes.substr(match->groups[1].begin, 2), "12");
    EXPECT_EQ(match->groups[2].begin, std::string_view::npos);
    EXPECT_EQ(bytes.substr(match->groups[3].begin, match->groups[3].end - match->groups[3].begin),
              "AB");
    EXPECT_FALSE(pattern->Search(bytes, true)) << "whole: the junk around is no part of it";
    EXPECT_TRUE(pattern->Search("R1=F\r", true));
}

// A literal matches its bytes however they read as an expression: brackets,
// a NUL, bytes that are no UTF-8.
TEST(BytePattern, LiteralMatchesItsBytesOnly) {
    const std::string bytes("a.*(\x00\xFF[", 7);
    const auto literal = tBytePattern::Literal(bytes);
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->MatchEnd("xx" + bytes), 9u);
    EXPECT_EQ(literal->MatchEnd("abc(" + std::string(1, '\0')), std::string::npos);
}

}  // namespace
}  // namespace wirelab
