// The GSM 7-bit default alphabet with its extension table and UCS2, to and
// from UTF-8.
#include "channels/sms/SmsText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wirelab {
namespace {

// The main table in code order, 00 to 7F, written out from GSM 03.38; the
// escape (1B) is left out.
const std::string kMainBefore1B = "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ";
const std::string kMainAfter1B =
    "ÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";

std::vector<std::uint8_t> Codes(std::uint8_t first, std::uint8_t last) {
    std::vector<std::uint8_t> codes;
    for (unsigned c = first; c <= last; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    return codes;
}

TEST(GsmAlphabet, TheMainTableReadsAndWritesInCodeOrder) {
    std::vector<std::uint8_t> codes = Codes(0x00, 0x1A);
    const std::vector<std::uint8_t> after = Codes(0x1C, 0x7F);
    codes.insert(codes.end(), after.begin(), after.end());
    const std::string text = kMainBefore1B + kMainAfter1B;
    EXPECT_EQ(Utf8OfGsmSeptets(codes), text);
    std::vector<std::uint8_t> septets;
    ASSERT_TRUE(GsmSeptetsOf(text, septets).Ok());
    EXPECT_EQ(septets, codes);
}

TEST(GsmAlphabet, TheExtensionTableGoesBehindAnEscape) {
    const std::vector<std::uint8_t> codes = {0x1B, 0x0A, 0x1B, 0x14, 0x1B, 0x28, 0x1B,
                                             0x29, 0x1B, 0x2F, 0x1B, 0x3C, 0x1B, 0x3D,
                                             0x1B, 0x3E, 0x1B, 0x40, 0x1B, 0x65};
    const std::string text = "\f^{}\\[~]|€";
    EXPECT_EQ(Utf8OfGsmSeptets(codes), text);
    std::vector<std::uint8_t> septets;
    ASSERT_TRUE(GsmSeptetsOf(text, septets).Ok());
    EXPECT_EQ(septets, codes);
}

TEST(GsmAlphabet, AnEscapeWithoutAnExtensionCharacterReadsAsTheStandardAsks) {
    // a code the extension table lacks shows its main character
    EXPECT_EQ(Utf8OfGsmSeptets(std::vector<std::uint8_t>{0x1B, 0x41, 0x42}), "AB");
    // an escape before an escape, and one at the end, show a space
    EXPECT_EQ(Utf8OfGsmSeptets(std::vector<std::uint8_t>{0x1B, 0x1B, 0x41}), " A");
    EXPECT_EQ(Utf8OfGsmSeptets(std::vector<std::uint8_t>{0x41, 0x1B}), "A ");
    // only the low 7 bits of a code count
    EXPECT_EQ(Utf8OfGsmSeptets(std::vector<std::uint8_t>{0xC1, 0x80}), "A@");
}

TEST(GsmAlphabet, AsciiCharactersItHoldsElsewhereOrNotAtAll) {
    std::vector<std::uint8_t> septets;
    ASSERT_TRUE(GsmSeptetsOf("@$_`", septets).Fault == tSmsFault::NotInGsmAlphabet);
    EXPECT_EQ(septets, (std::vector<std::uint8_t>{0x00, 0x02, 0x11}));
}

TEST(GsmAlphabet, ACharacterItLacksIsRefusedWithItsPlace) {
    std::vector<std::uint8_t> septets;
    const tSmsError e = GsmSeptetsOf("Ça va? 中文", septets);
    EXPECT_EQ(e.Fault, tSmsFault::NotInGsmAlphabet);
    EXPECT_EQ(e.Index, 7u);  // characters, not bytes
    EXPECT_EQ(e.Character, U'中');
    EXPECT_EQ(SmsErrorText(e), "character 8 '中' (U+4E2D) is not in the GSM 7-bit alphabet");
    EXPECT_EQ(septets.size(), 7u);
}

TEST(GsmAlphabet, SmallCCedillaAndATabAreNotInIt) {
    for (const char* text : {"ç", "\t", "\u00A0", "`"}) {
        std::vector<std::uint8_t> septets;
        EXPECT_EQ(GsmSeptetsOf(text, septets).Fault, tSmsFault::NotInGsmAlphabet) << text;
        EXPECT_FALSE(FitsGsmAlphabet(text)) << text;
    }
    EXPECT_EQ(SmsErrorText({tSmsFault::NotInGsmAlphabet, 0, U'\t'}),
              "character 1 U+0009 is not in the GSM 7-bit alphabet");
}

TEST(GsmAlphabet, FitsTellsWhichTextsItHolds) {
    EXPECT_TRUE(FitsGsmAlphabet(""));
    EXPECT_TRUE(FitsGsmAlphabet("Price: 5€ {ok}"));
    EXPECT_TRUE(FitsGsmAlphabet("ΔΦΓ"));
    EXPECT_FALSE(FitsGsmAlphabet("Привет"));
    EXPECT_FALSE(FitsGsmAlphabet("ok 😀"));
    EXPECT_FALSE(FitsGsmAlphabet("\xC3"));
}

// ---------------------------------------------------------------------------
// UTF-8

struct tBadUtf8 {
    const char* name;
    std::string text;
    std::size_t byte;
};

TEST(SmsUtf8, BytesThatAreNoUtf8AreRefusedAtTheirByte) {
    const tBadUtf8 rows[] = {
        {"lone_continuation", "ab\x80", 2},
        {"truncated_two_bytes", "ab\xC3", 2},
        {"truncated_four_bytes", "\xF0\x9F\x98", 0},
        {"overlong_nul", "a\xC0\x80", 1},
        {"overlong_three_bytes", "\xE0\x80\xAF", 0},
        {"encoded_surrogate", "x\xED\xA0\x80", 1},
        {"beyond_10FFFF", "\xF4\x90\x80\x80", 0},
        {"byte_F5", "\xF5\x80\x80\x80", 0},
        {"byte_FF", "\xFF", 0},
        {"continuation_missing", "\xE2\x82x", 0},
    };
    for (const tBadUtf8& row : rows) {
        std::vector<std::uint8_t> out;
        const tSmsError gsm = GsmSeptetsOf(row.text, out);
        EXPECT_EQ(gsm.Fault, tSmsFault::BadUtf8) << row.name;
        EXPECT_EQ(gsm.Index, row.byte) << row.name;
        out.clear();
        const tSmsError ucs2 = Ucs2OctetsOf(row.text, out);
        EXPECT_EQ(ucs2.Fault, tSmsFault::BadUtf8) << row.name;
        EXPECT_EQ(ucs2.Index, row.byte) << row.name;
    }
    EXPECT_EQ(SmsErrorText({tSmsFault::BadUtf8, 2, 0}), "byte 3 of the text is not UTF-8");
}

TEST(SmsUtf8, CharactersAtTheBordersOfEachLengthGoBackAndForth) {
    for (const char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000',
                             U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string text;
        AppendUtf8(text, c);
        std::size_t pos = 0;
        char32_t back = 0;
        ASSERT_TRUE(NextUtf8(text, pos, back)) << static_cast<unsigned>(c);
        EXPECT_EQ(back, c);
        EXPECT_EQ(pos, text.size());
    }
}

// ---------------------------------------------------------------------------
// UCS2

TEST(SmsUcs2, CharactersBeyondTheBmpTravelAsSurrogatePairs) {
    std::vector<std::uint8_t> octets;
    ASSERT_TRUE(Ucs2OctetsOf("Aж€😀\U0010FFFF", octets).Ok());
    EXPECT_EQ(octets, (std::vector<std::uint8_t>{0x00, 0x41, 0x04, 0x36, 0x20, 0xAC, 0xD8, 0x3D,
                                                 0xDE, 0x00, 0xDB, 0xFF, 0xDF, 0xFF}));
    std::string text;
    ASSERT_TRUE(Utf8OfUcs2(octets, text).Ok());
    EXPECT_EQ(text, "Aж€😀\U0010FFFF");
}

struct tBadUcs2 {
    const char* name;
    std::vector<std::uint8_t> octets;
    std::string text;
    tSmsFault fault;
    std::size_t index;
};

TEST(SmsUcs2, HalfAPairAndAnOddOctetBecomeReplacementCharacters) {
    const tBadUcs2 rows[] = {
        {"high_at_the_end", {0x00, 0x41, 0xD8, 0x3D}, "A\uFFFD", tSmsFault::UnpairedSurrogate, 1},
        {"high_before_a_letter",
         {0xD8, 0x3D, 0x00, 0x41},
         "\uFFFDA",
         tSmsFault::UnpairedSurrogate,
         0},
        {"low_alone",
         {0x00, 0x41, 0xDE, 0x00, 0x00, 0x42},
         "A\uFFFDB",
         tSmsFault::UnpairedSurrogate,
         1},
        {"two_highs_then_a_low",
         {0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00},
         "\uFFFD😀",
         tSmsFault::UnpairedSurrogate,
         0},
        {"odd_length", {0x00, 0x41, 0x00}, "A\uFFFD", tSmsFault::OddUcs2, 3},
        {"first_fault_kept", {0xDE, 0x00, 0x00}, "\uFFFD\uFFFD", tSmsFault::UnpairedSurrogate, 0},
    };
    for (const tBadUcs2& row : rows) {
        std::string text;
        const tSmsError e = Utf8OfUcs2(row.octets, text);
        EXPECT_EQ(text, row.text) << row.name;
        EXPECT_EQ(e.Fault, row.fault) << row.name;
        EXPECT_EQ(e.Index, row.index) << row.name;
    }
}

}  // namespace
}  // namespace wirelab
