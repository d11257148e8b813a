#include <gtest/gtest.h>

#include <string>

#include "channels/core/Tokenizer.h"

namespace wirelab {
namespace {

TEST(KeyIndex, FindsFieldsOfEqualWidth) {
    EXPECT_EQ(KeyIndex("NIL", "TYP|NAM|DNA|CNA|DON|NIL"), 6);
    EXPECT_EQ(KeyIndex("TYP", "TYP|NAM|DNA|CNA|DON|NIL"), 1);
    EXPECT_EQ(KeyIndex("XYZ", "TYP|NAM|DNA|CNA|DON|NIL"), 0);
    EXPECT_EQ(KeyIndex("", "TYP|NAM|DNA|CNA|DON|NIL"), 0);
    EXPECT_EQ(KeyIndex("BD", "COM|ADD|IRQ|BD |BIT|"), 4);  // padded with blanks
    EXPECT_EQ(KeyIndex("NAMES", "TYP|NAM|"), 2);           // cut to the width
    EXPECT_EQ(KeyIndex("nam", "TYP|NAM|"), 0);             // case-sensitive
    EXPECT_EQ(KeyIndex("LRB", "RMB|SMB|LRB|"), 3);
    EXPECT_EQ(KeyIndex("AB", "AB|CD"), 1);
    EXPECT_EQ(KeyIndex("CD", "AB|CD"), 2);  // last "|" missing
}

TEST(IntText, RendersDecimal) {
    EXPECT_EQ(IntText(0), "0");
    EXPECT_EQ(IntText(-42), "-42");
    EXPECT_EQ(IntText(-2147483647 - 1), "-2147483648");
}

TEST(Tokenizer, WordsSplitAtBlanksEqualsAndControlCharacters) {
    tCmd cmd("NAM=COM  COM = 1\tBD\r\n9600");
    for (const char* expected : {"NAM", "COM", "COM", "1", "BD", "9600", ""}) {
        EXPECT_EQ(cmd.NextWord(), expected);
    }
}

TEST(Tokenizer, BarIsAWordOfItsOwnEvenGluedToAValue) {
    tCmd cmd("NOD=1|NAM=COM || x");
    for (const char* expected : {"NOD", "1", "|", "NAM", "COM", "|", "|", "x", ""}) {
        EXPECT_EQ(cmd.NextWord(), expected);
    }
}

TEST(Tokenizer, WordsAreCutTo64AndUpperCasedAsciiOnly) {
    tCmd cmd(std::string(70, 'a') + " na\xC3\xA4me");
    EXPECT_EQ(cmd.NextUpWord(), std::string(64, 'A'));
    EXPECT_EQ(cmd.NextUpWord(), "NA\xC3\xA4ME");  // UTF-8 bytes pass unchanged
}

TEST(Tokenizer, QuotedValues) {
    struct Case {
        const char* text;
        const char* value;
        const char* after;
    } cases[] = {
        {"I1S='ATZ' X", "ATZ", "X"},
        {"I1S = 'AT&F E0 | =' X", "AT&F E0 | =", "X"},
        {"'it''s' X", "it's", "X"},
        {"'''' X", "'", "X"},
        {"''", "", ""},
        {"'unclosed", "", "'unclosed"},
        {"no quote", "", "no"},
    };
    for (const Case& c : cases) {
        tCmd cmd(c.text);
        EXPECT_EQ(cmd.NextQuoted(), c.value) << c.text;
        EXPECT_EQ(cmd.NextWord(), c.after) << c.text;
    }
    tCmd longOne("'" + std::string(200, 'q') + "'");
    EXPECT_EQ(longOne.NextQuoted(), std::string(128, 'q'));
}

TEST(Tokenizer, ItemsSkipBraceCommentsAndTakeQuotedStrings) {
    tCmd cmd("{comment} \"two words\" {x}{y} 'single' plain|bar {unclosed");
    EXPECT_EQ(cmd.NextItem(), "two words");
    EXPECT_EQ(cmd.NextItem(), "single");
    EXPECT_EQ(cmd.NextItem(), "plain|bar");  // "|" is ordinary here
    EXPECT_EQ(cmd.NextItem(), "");
    tCmd open("\"no end");
    EXPECT_EQ(open.NextItem(), "");
}

TEST(Tokenizer, RestTextFromTheNextNonSeparator) {
    tCmd cmd("NAM=PRT   NOD=1 | x");
    cmd.NextWord();
    cmd.NextWord();
    EXPECT_EQ(cmd.RestText(), "NOD=1 | x");
    EXPECT_EQ(cmd.RestText(), "");
    EXPECT_EQ(cmd.NextWord(), "");
}

TEST(Tokenizer, AddedSeparatorSplitsAnswers) {
    tCmd cmd("+CPMS: 1,10,2");
    cmd.AddSeparator(',');
    for (const char* expected : {"+CPMS:", "1", "10", "2"}) EXPECT_EQ(cmd.NextWord(), expected);
}

TEST(Tokenizer, NextIntForms) {
    struct Case {
        const char* text;
        bool error;
        std::int32_t value;
    } cases[] = {
        {"9600", false, 9600},
        {"+7", false, 7},
        {"-42", false, -42},
        {"$3F8", false, 0x3F8},
        {"x10", false, 16},
        {"X10", false, 16},
        {"0x02F8", false, 0x2F8},
        {"0XfF", false, 255},
        {"$FFFFFFFF", false, -1},
        {"2147483647", false, 2147483647},
        {"-2147483648", false, -2147483647 - 1},
        {"2147483648", true, 0},
        {"$100000000", true, 0},
        {"12a", true, 0},
        {"$", true, 0},
        {"0x", true, 0},
        {"-", true, 0},
        {"+-1", true, 0},
        {"1234567890123456789012345678901234567890", true, 0},
        {"", true, 0},
        {"ON", true, 0},
    };
    for (const Case& c : cases) {
        tCmd cmd(c.text);
        std::int32_t value = 12345;
        bool error = false;
        cmd.NextInt(value, error);
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace wirelab
