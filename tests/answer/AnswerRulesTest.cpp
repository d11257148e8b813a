// The file of answer rules: what each line means, a file written and read
// back, and the lines that are refused with their number and reason.
#include <gtest/gtest.h>

#include <string>

#include "answer/AnswerRules.h"

namespace wirelab {
namespace {

const char* const kFile = R"(wirelab-answers 1
# a modem that knows three commands
gap 250ms
when "AT\r"
send "OK\r\n"
when regex /ATS([0-9]+)=([0-9]+)\r/
send "S\1 is \2\r\nOK\r\n"
delay 40ms
when hex 10 02 FF
times 3-4
send hex 06 \0
when "X"
default
send "ERROR\r\n"
lecom 100 real 1.5
lecom 7 3 string a b
)";

tAnswerRules Parsed(const std::string& text) {
    tAnswerRules rules;
    const auto error = ParseAnswerRules(text, rules);
    EXPECT_FALSE(error) << error->line << ": " << error->reason;
    return rules;
}

TEST(AnswerRules, ReadsEveryKindOfLine) {
    const tAnswerRules rules = Parsed(kFile);
    EXPECT_EQ(rules.gapMs, 250);
    ASSERT_EQ(rules.rules.size(), 4u);
    EXPECT_EQ(rules.rules[0].kind, tPatternKind::Text);
    EXPECT_EQ(rules.rules[0].pattern, "AT\r");
    EXPECT_EQ(rules.rules[1].kind, tPatternKind::Regex);
    EXPECT_EQ(GroupsOf(rules.rules[1]), 2);
    EXPECT_EQ(rules.rules[1].answer.delayMs, 40);
    ASSERT_EQ(rules.rules[1].answer.pieces.size(), 5u);
    EXPECT_EQ(rules.rules[1].answer.pieces[1].group, 1);
    EXPECT_EQ(rules.rules[1].answer.pieces[2].bytes, " is ");
    EXPECT_EQ(rules.rules[2].pattern, "\x10\x02\xFF");
    EXPECT_EQ(rules.rules[2].firstTime, 3u);
    EXPECT_EQ(rules.rules[2].lastTime, 4u);
    EXPECT_EQ(rules.rules[2].answer.form, tAnswerForm::Hex);
    EXPECT_TRUE(rules.rules[3].answer.pieces.empty()) << "a rule without send only takes";
    ASSERT_TRUE(rules.fallback);
    EXPECT_EQ(rules.fallback->pieces.at(0).bytes, "ERROR\r\n");
    ASSERT_EQ(rules.table.size(), 2u);
    EXPECT_EQ(rules.table[0].Code, 100);
    EXPECT_EQ(rules.table[0].RealVal, 1.5);
    EXPECT_EQ(rules.table[1].SubCode, 3);
    EXPECT_EQ(rules.table[1].StrVal.View(), "a b");
}

// What is written reads back into equal rules, and writing that again gives
// the same text: an export imported and exported changes nothing.
TEST(AnswerRules, WrittenFileReadsBackEqual) {
    const tAnswerRules rules = Parsed(kFile);
    const std::string text = AnswerRulesText(rules);
    const tAnswerRules again = Parsed(text);
    EXPECT_EQ(again, rules);
    EXPECT_EQ(AnswerRulesText(again), text);
    EXPECT_NE(text.find("when regex /ATS([0-9]+)=([0-9]+)\\r/\nsend \"S\\1 is \\2\\r\\nOK\\r\\n\""),
              std::string::npos)
        << text;
}

TEST(AnswerRules, FieldsShowAsTyped) {
    tAnswerRule rule;
    ASSERT_FALSE(SetPattern(rule, tPatternKind::Hex, "$10 0x02ff"));
    EXPECT_EQ(PatternText(rule), "10 02 FF");
    ASSERT_FALSE(SetPattern(rule, tPatternKind::Regex, "V([0-9])"));
    // A backslash typed before a digit as text, and a group.
    ASSERT_FALSE(SetAnswer(rule.answer, tAnswerForm::Text, "a\\\\1\\1\\x00", GroupsOf(rule)));
    EXPECT_EQ(AnswerText(rule.answer), "a\\\\1\\1\\x00");
    ASSERT_EQ(rule.answer.pieces.size(), 3u);
    EXPECT_EQ(rule.answer.pieces[0].bytes, "a\\1");
    EXPECT_EQ(rule.answer.pieces[2].bytes, std::string(1, '\0'));
    ASSERT_FALSE(SetTimes(rule, "2-"));
    EXPECT_EQ(TimesText(rule), "2-");
    ASSERT_FALSE(SetTimes(rule, ""));
    EXPECT_EQ(TimesText(rule), "");
}

struct Refused {
    const char* name;
    std::string text;  // after the first line
    int line;
    std::string reason;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class AnswerRulesRefused : public testing::TestWithParam<Refused> {};

TEST_P(AnswerRulesRefused, NamesTheLineAndWhy) {
    tAnswerRules rules;
    rules.gapMs = 7;
    const auto error = ParseAnswerRules("wirelab-answers 1\n" + GetParam().text, rules);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, GetParam().line);
    EXPECT_NE(error->reason.find(GetParam().reason), std::string::npos) << error->reason;
    EXPECT_EQ(rules.gapMs, 7) << "refused rules leave those given as they were";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerRulesRefused,
    testing::Values(
        Refused{"UnknownCommand", "when \"a\"\nanswer \"b\"\n", 3, "unknown command 'answer'"},
        Refused{"SendBeforeWhen", "send \"b\"\n", 2, "send belongs to a rule"},
        Refused{"GroupTheRegexLacks", "when regex /a(b)/\nsend \"\\2\"\n", 3,
                "\\2 names no group of the pattern (it has 1)"},
        Refused{"GroupOfALiteral", "when \"ab\"\nsend \"<\\1>\"\n", 3,
                "column 8: \\1 names no group of the pattern (it has none)"},
        Refused{"GroupInTheDefault", "default\nsend \"\\0\"\n", 3, "no group"},
        Refused{"TwoSends", "when \"a\"\nsend \"b\"\nsend \"c\"\n", 4, "a rule sends once"},
        Refused{"EmptyMatch", "when regex /x*/\n", 2, "matches no bytes at all"},
        Refused{"BadRegex", "when regex /a(/\n", 2, "is invalid: missing )"},
        Refused{"BadEscape", "when \"a\\q\"\n", 2, "unknown escape \\q"},
        Refused{"BadTimes", "when \"a\"\ntimes 4-2\n", 3, "'4-2' is no count"},
        Refused{"TimesOfDefault", "default\ntimes 2\n", 3, "times belongs to a when rule"},
        Refused{"BadDelay", "when \"a\"\ndelay 5 ms\n", 3, "'5' is no duration"},
        Refused{"LecomTwice", "lecom 1 byte 2\nlecom 1 0 word 3\n", 3, "in the table twice"},
        Refused{"LecomType", "lecom 1 float 2\n", 2, "a type must follow the code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerRules, RefusesAFileOfAnotherKind) {
    tAnswerRules rules;
    const auto error = ParseAnswerRules("wirelab-record 1\nA 0 41\n", rules);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 1);
    EXPECT_NE(error->reason.find("not a file of answer rules"), std::string::npos);
}

}  // namespace
}  // namespace wirelab
