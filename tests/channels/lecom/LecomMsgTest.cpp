#include "channels/lecom/LecomMsg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace wirelab {
namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

tLecomMsg Collected(std::string_view text) {
    tLecomMsg msg{};
    msg.StrVal.Assign(text);
    return msg;
}

// --- code field -------------------------------------------------------------------

struct CodeCase {
    std::uint16_t code;
    unsigned char c1, c2;
};
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << "code " << c.code;
}

class TwoCharacterCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(TwoCharacterCode, EncodesAndDecodes) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(LecomCodeField(c.code, 0, false), Bytes({c.c1, c.c2}));
    EXPECT_EQ(LecomDecodeCode(c.c1, c.c2), c.code);
}

INSTANTIATE_TEST_SUITE_P(Examples, TwoCharacterCode,
                         ::testing::Values(CodeCase{0, 0x30, 0x30}, CodeCase{7, 0x30, 0x37},
                                           CodeCase{100, 0x3A, 0x30}, CodeCase{789, 0x7E, 0x39},
                                           CodeCase{790, 0x30, 0x3A}, CodeCase{2345, 0x7C, 0x49},
                                           CodeCase{6228, 0x75, 0x7E}));

// From 7 x 790 on, a code whose rest mod 790 ends in 9 would need DEL (0x7F) as its
// second character, which no receiver takes: such codes are refused.
TEST(TwoCharacterCode, EveryCodeComesBackUnlessItsSecondCharacterWouldBeDel) {
    int refused = 0;
    for (int code = 0; code <= kLecomMaxCode; ++code) {
        auto field = LecomCodeField(static_cast<std::uint16_t>(code), 0, false);
        if (code >= 7 * 790 && code % 790 % 10 == 9) {
            EXPECT_FALSE(field.has_value()) << code;
            ++refused;
            continue;
        }
        ASSERT_TRUE(field.has_value()) << code;
        ASSERT_EQ(field->size(), 2u);
        const auto c1 = static_cast<std::uint8_t>((*field)[0]);
        const auto c2 = static_cast<std::uint8_t>((*field)[1]);
        EXPECT_EQ(LecomDecodeCode(c1, c2), code);
    }
    EXPECT_EQ(refused, 70);  // 5539, 5549, ..., 6229
}

TEST(TwoCharacterCode, RefusesCodesAboveTheRange) {
    EXPECT_FALSE(LecomCodeField(6230, 0, false).has_value());
    EXPECT_FALSE(LecomCodeField(65535, 0, false).has_value());
}

TEST(TwoCharacterCode, DecoderRejectsCharactersAndCodesOutOfRange) {
    EXPECT_FALSE(LecomDecodeCode(0x2F, 0x30).has_value());  // below '0'
    EXPECT_FALSE(LecomDecodeCode(0x30, 0x7F).has_value());  // DEL
    EXPECT_FALSE(LecomDecodeCode(0x7E, 0x7E).has_value());  // 6318
}

TEST(ExtendedCode, IsBangFourCodeDigitsAndTwoSubcodeDigits) {
    EXPECT_EQ(LecomCodeField(7, 3, true), "!000703");
    EXPECT_EQ(LecomCodeField(0x15AB, 0xEF, true), "!15ABEF");
    EXPECT_EQ(LecomCodeField(kLecomMaxCode, 0xFF, true), "!1855FF");
}

// A receiver drops a code above 6229 after its fourth digit.
TEST(ExtendedCode, RefusesCodesAboveTheRange) {
    EXPECT_FALSE(LecomCodeField(6230, 0, true).has_value());
    EXPECT_FALSE(LecomCodeField(0xABCD, 0xEF, true).has_value());
    EXPECT_FALSE(LecomCodeField(0xFFFF, 0, true).has_value());
}

TEST(ExtendedCode, HexDigitsInEitherCase) {
    EXPECT_EQ(LecomHexDigit('0'), 0);
    EXPECT_EQ(LecomHexDigit('9'), 9);
    EXPECT_EQ(LecomHexDigit('a'), 10);
    EXPECT_EQ(LecomHexDigit('F'), 15);
    for (unsigned char c : {'G', 'g', '/', ':', '@', '`', '!'})
        EXPECT_EQ(LecomHexDigit(c), -1) << c;
}

// --- value field out ----------------------------------------------------------------

tLecomMsg Real(double v) {
    tLecomMsg m{};
    m.ValType = lvReal;
    m.RealVal = v;
    return m;
}
tLecomMsg Byte(std::uint8_t v) {
    tLecomMsg m{};
    m.ValType = lvByte;
    m.ByteVal = v;
    return m;
}
tLecomMsg Word(std::uint16_t v) {
    tLecomMsg m{};
    m.ValType = lvWord;
    m.WordVal = v;
    return m;
}
tLecomMsg Long(std::int32_t v, std::uint8_t type = lvLong) {
    tLecomMsg m{};
    m.ValType = type;
    m.LongVal = v;
    return m;
}
tLecomMsg Str(std::string_view v) {
    tLecomMsg m{};
    m.ValType = lvString;
    m.StrVal.Assign(v);
    return m;
}

struct OutCase {
    const char* name;
    tLecomMsg msg;
    const char* field;
};
void PrintTo(const OutCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueFieldOut : public ::testing::TestWithParam<OutCase> {};

TEST_P(ValueFieldOut, Text) {
    EXPECT_EQ(LecomValueField(GetParam().msg), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ValueFieldOut,
    ::testing::Values(
        OutCase{"Real15", Real(1.5), "1.5"}, OutCase{"Real100", Real(100), "100"},
        OutCase{"RealMinusQuarter", Real(-0.25), "-0.25"}, OutCase{"Real0", Real(0), "0"},
        OutCase{"Real11Digits", Real(12345678901.0), "12345678901"},
        OutCase{"Real12Digits", Real(123456789012.0), "123456789012"},
        OutCase{"RealLarge", Real(1e20), "1E+20"},
        // At most 12 characters reach a receiver: as many digits as fit.
        OutCase{"RealThird", Real(1.0 / 3), "0.3333333333"},
        OutCase{"RealMinusTwoThirds", Real(-2.0 / 3), "-0.666666667"},
        OutCase{"RealLargeKeepsItsExponent", Real(1.2345678901e100), "1.23457E+100"},
        OutCase{"RealSmallKeepsItsExponent", Real(-1.2345678901e-100), "-1.2346E-100"},
        OutCase{"RealLargest", Real(DBL_MAX), "1.79769E+308"},
        OutCase{"RealSmallestSubnormal", Real(-4.9406564584124654e-324), "-4.9407E-324"},
        OutCase{"Byte10", Byte(10), "H0A"}, OutCase{"Word10", Word(10), "H000A"},
        OutCase{"LongMinus1", Long(-1), "HFFFFFFFF"},
        OutCase{"Long0x5678", Long(0x5678), "H00005678"}, OutCase{"Okt8", Long(8, lvOktStr), "O01"},
        OutCase{"Okt0", Long(0, lvOktStr), "O0"},
        OutCase{"OktMinus1", Long(-1, lvOktStr), "O77777777773"},
        OutCase{"String15", Str("ABCDEFGHIJKLMNO"), "SABCDEFGHIJKLMNO"},
        OutCase{"StringEmpty", Str(""), "S"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueFieldOut, StringLengthAbove15IsCut) {
    tLecomMsg m = Str("ABCDEFGHIJKLMNO");
    m.StrVal.Len = 200;
    EXPECT_EQ(LecomValueField(m), "SABCDEFGHIJKLMNO");
}

TEST(ValueFieldOut, UnknownTypeGivesNothing) {
    tLecomMsg m{};
    m.ValType = 6;
    EXPECT_FALSE(LecomValueField(m).has_value());
}

// No text a receiver converts: refused rather than sent to be rejected there.
TEST(ValueFieldOut, RealsWithoutAReceivableTextGiveNothing) {
    for (double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(),
          // every text of 12 characters rounds beyond the largest double
          -DBL_MAX}) {
        EXPECT_FALSE(LecomValueField(Real(value)).has_value()) << value;
    }
}

// Doubles of every magnitude, from their bit patterns: the text fits what a receiver
// collects, converts, and is the value to at least five significant digits.
TEST(ValueFieldOut, EveryFiniteRealTravelsAsATextTheReceiverTakes) {
    std::mt19937_64 random(11);
    int refused = 0;
    for (int i = 0; i < 100'000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        const auto field = LecomValueField(Real(value));
        if (!field) {
            // Only next to the largest double can every short text round beyond it.
            EXPECT_GT(std::fabs(value), 1.7976e308) << value;
            ++refused;
            continue;
        }
        ASSERT_LE(field->size(), LecomTextMax(tLecomText::Real)) << *field;
        tLecomMsg back = Collected(*field);
        ASSERT_EQ(LecomDecodeValue(tLecomText::Real, back), tLecomDecode::Ok) << *field;
        EXPECT_LE(std::fabs(back.RealVal - value), std::fabs(value) * 1e-4) << *field;
    }
    EXPECT_LT(refused, 10);
}

TEST(ValueFieldOut, DecimalCommaOfTheLocaleTravelsAsPoint) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(LecomValueField(Real(1.5)), "1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// --- value text in ------------------------------------------------------------------

TEST(ValueTextIn, RealTextsThatConvert) {
    for (auto [text, value] : {std::pair{"1.5", 1.5},
                               {"100", 100.0},
                               {"-0.25", -0.25},
                               {"0", 0.0},
                               {"+3", 3.0},
                               {".5", 0.5},
                               {"5.", 5.0},
                               {"1E5", 1e5},
                               {"-2.5E-3", -2.5e-3},
                               {"1e+20", 1e20},
                               {"123456789012", 123456789012.0}}) {
        tLecomMsg m = Collected(text);
        ASSERT_EQ(LecomDecodeValue(tLecomText::Real, m), tLecomDecode::Ok) << text;
        EXPECT_EQ(m.ValType, lvReal);
        EXPECT_DOUBLE_EQ(m.RealVal, value) << text;
    }
}

TEST(ValueTextIn, RealTextsThatDoNotConvert) {
    for (const char* text : {"1,5", "", "-", ".", "E5", "1E", "1E+", "0x10", "inf", "nan", " 1",
                             "1 ", "1.2.3", "1E999"}) {
        tLecomMsg m = Collected(text);
        EXPECT_EQ(LecomDecodeValue(tLecomText::Real, m), tLecomDecode::NumericError) << text;
    }
}

TEST(ValueTextIn, HexLengthChoosesTheType) {
    tLecomMsg b = Collected("0A");
    ASSERT_EQ(LecomDecodeValue(tLecomText::Hex, b), tLecomDecode::Ok);
    EXPECT_EQ(b.ValType, lvByte);
    EXPECT_EQ(b.ByteVal, 10);

    tLecomMsg w = Collected("5678");
    ASSERT_EQ(LecomDecodeValue(tLecomText::Hex, w), tLecomDecode::Ok);
    EXPECT_EQ(w.ValType, lvWord);
    EXPECT_EQ(w.WordVal, 0x5678);

    tLecomMsg l = Collected("ffffffff");
    ASSERT_EQ(LecomDecodeValue(tLecomText::Hex, l), tLecomDecode::Ok);
    EXPECT_EQ(l.ValType, lvLong);
    EXPECT_EQ(l.LongVal, -1);

    tLecomMsg top = Collected("80000001");
    ASSERT_EQ(LecomDecodeValue(tLecomText::Hex, top), tLecomDecode::Ok);
    EXPECT_EQ(top.LongVal, std::int32_t(0x80000001u));
}

TEST(ValueTextIn, HexOfAnotherLengthIsLenError) {
    for (const char* text : {"", "1", "123", "12345", "123456", "1234567"}) {
        tLecomMsg m = Collected(text);
        EXPECT_EQ(LecomDecodeValue(tLecomText::Hex, m), tLecomDecode::LenError) << text;
    }
}

TEST(ValueTextIn, NonHexCharactersCountForLengthButAreSkipped) {
    tLecomMsg m = Collected("G1");
    ASSERT_EQ(LecomDecodeValue(tLecomText::Hex, m), tLecomDecode::Ok);
    EXPECT_EQ(m.ValType, lvByte);
    EXPECT_EQ(m.ByteVal, 1);
}

TEST(ValueTextIn, OctalTravelsReversed) {
    for (auto [text, value] :
         {std::pair{"01", 8}, {"0", 0}, {"7", 7}, {"1234", 04321}, {"0x1", 010}}) {
        tLecomMsg m = Collected(text);
        ASSERT_EQ(LecomDecodeValue(tLecomText::Octal, m), tLecomDecode::Ok) << text;
        EXPECT_EQ(m.ValType, lvOktStr);
        EXPECT_EQ(m.LongVal, value) << text;
    }
}

TEST(ValueTextIn, StringIsTheCollectedText) {
    tLecomMsg m = Collected("abc");
    ASSERT_EQ(LecomDecodeValue(tLecomText::String, m), tLecomDecode::Ok);
    EXPECT_EQ(m.ValType, lvString);
    EXPECT_EQ(m.StrVal.View(), "abc");
}

TEST(ValueTextIn, EveryTypeRoundTrips) {
    struct Case {
        tLecomMsg msg;
        tLecomText text;
    };
    for (const Case& c :
         {Case{Real(-0.25), tLecomText::Real}, Case{Byte(0xFE), tLecomText::Hex},
          Case{Word(0xBEEF), tLecomText::Hex}, Case{Long(-123456), tLecomText::Hex},
          Case{Str("hello"), tLecomText::String}, Case{Long(-1, lvOktStr), tLecomText::Octal}}) {
        std::string field = *LecomValueField(c.msg);
        if (c.text != tLecomText::Real) field.erase(0, 1);  // type character
        tLecomMsg back = Collected(field);
        ASSERT_EQ(LecomDecodeValue(c.text, back), tLecomDecode::Ok) << field;
        EXPECT_EQ(back.ValType, c.msg.ValType) << field;
        EXPECT_EQ(*LecomValueField(back), *LecomValueField(c.msg));
    }
}

// --- the record ---------------------------------------------------------------------

TEST(LecomRecord, ByteValIsTheLengthOfStrVal) {
    tLecomMsg m{};
    m.StrVal.Assign("abc");
    EXPECT_EQ(m.ByteVal, 3);
    m.ByteVal = 1;
    EXPECT_EQ(m.StrVal.View(), "a");
    EXPECT_EQ(offsetof(tLecomMsg, ByteVal), offsetof(tLecomMsg, StrVal));
}

TEST(LecomRecord, StrValHoldsAtMost15Characters) {
    tLecomMsg m{};
    m.StrVal.Assign("0123456789ABCDEFG");
    EXPECT_EQ(m.StrVal.View(), "0123456789ABCDE");
    EXPECT_FALSE(m.StrVal.Append('X'));
    EXPECT_EQ(m.StrVal.Len, 15);
    m.StrVal.Clear();
    EXPECT_TRUE(m.StrVal.Append('X'));
    EXPECT_EQ(m.StrVal.View(), "X");
}

}  // namespace
}  // namespace wirelab
