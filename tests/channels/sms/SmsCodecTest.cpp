#include "channels/sms/SmsCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace wirelab {
namespace {

constexpr int kSecondsPerDay = 86400;

double Serial(int days, int hour, int minute, int second) {
    return days + static_cast<double>((hour * 60 + minute) * 60 + second) / kSecondsPerDay;
}

// Decodes from a heap copy of exactly the text's size, so that the sanitizer
// catches any read past its end.
std::uint16_t DecodeExact(tSmsMsg& msg, const std::string& pdu) {
    const std::vector<char> copy(pdu.begin(), pdu.end());
    return DecodeSmsPdu(msg, std::string_view(copy.data(), copy.size()));
}

const std::string kText160 =
    "The quick brown fox jumps over the lazy dog 0123456789 "
    "The quick brown fox jumps over the lazy dog 0123456789 "
    "The quick brown fox jumps over the lazy dog 012345";

// ---------------------------------------------------------------------------
// PDUs as phones send and accept them, with the fields they carry.

struct tPduCase {
    const char* name;
    std::string pdu;
    std::uint8_t firstOctet, msgRef, addrType;
    std::string address;
    std::uint8_t pid, dcs, vpFormat;
    std::uint16_t vpMinutes, vpDays;
    double timeStamp;
    std::int8_t timeZone;
    std::string text;
};

const tPduCase kPduCases[] = {
    {"Deliver11DigitOriginator",
     "04"                   // SMS-DELIVER, no more messages waiting
     "0B"                   // originator of 11 digits
     "C8"                   // type of address: national, private numbering plan
     "7238880900F1"         // 27838890001, semi-octets, F fill
     "00"                   // PID
     "00"                   // DCS: default alphabet
     "99309251619580"       // 1999-03-29 15:16:59, zone +8 quarters
     "0A"                   // 10 septets
     "E8329BFD4697D9EC37",  // hellohello
     0x04, 0, 0xC8, "27838890001", 0, 0, kTimeStamp, 0, 0, Serial(36248, 15, 16, 59), 8,
     "hellohello"},
    {"Deliver7DigitOriginator",
     "04"               // SMS-DELIVER
     "07"               // 7 digits
     "81"               // unknown type, ISDN plan
     "550501F0"         // 5550100
     "00"               // PID
     "00"               // DCS
     "20805121030080"   // 2002-08-15 12:30:00, zone +8
     "07"               // 7 septets
     "D4F29C9E769F01",  // Testing: last octet has 0 in its top 7 bits
     0x04, 0, 0x81, "5550100", 0, 0, kTimeStamp, 0, 0, Serial(37483, 12, 30, 0), 8, "Testing"},
    {"DeliverNegativeTimeZone",
     "04"               // SMS-DELIVER
     "0B"               // 11 digits
     "91"               // international
     "1432547698F0"     // 41234567890
     "00"               // PID
     "00"               // DCS
     "122031325400"     // 2021-02-13 23:45:00
     "2B"               // zone: units 2, tens digit B = sign bit + 3, so -32
     "08"               // 8 septets
     "D4F29C9E769F43",  // Testing!
     0x04, 0, 0x91, "41234567890", 0, 0, kTimeStamp, 0, 0, Serial(44240, 23, 45, 0), -32,
     "Testing!"},
    {"DeliverFinalAtSignKeptByLength",
     "04"               // SMS-DELIVER
     "07"               // 7 digits
     "81"               // unknown type
     "550501F0"         // 5550100
     "00"               // PID
     "00"               // DCS
     "20805121030080"   // 2002-08-15 12:30:00, zone +8
     "08"               // 8 septets: the eighth is '@', code 0, not fill
     "D4F29C9E769F01",  // Testing@
     0x04, 0, 0x81, "5550100", 0, 0, kTimeStamp, 0, 0, Serial(37483, 12, 30, 0), 8,
     std::string("Testing\0", 8)},
    {"SubmitRelative4Days",
     "11"                   // SMS-SUBMIT, relative validity
     "00"                   // message reference
     "0B"                   // 11 digits
     "91"                   // international
     "6407281553F8"         // 46708251358
     "00"                   // PID
     "00"                   // DCS
     "AA"                   // validity 170: 4 days
     "0A"                   // 10 septets
     "E8329BFD4697D9EC37",  // hellohello
     0x11, 0, 0x91, "46708251358", 0, 0, kRelativeValidity, 0, 4, 0, 0, "hellohello"},
    {"Submit15Characters",
     "11"                             // SMS-SUBMIT, relative validity
     "2A"                             // message reference 42
     "07"                             // 7 digits
     "81"                             // unknown type
     "550501F0"                       // 5550100
     "00"                             // PID
     "00"                             // DCS
     "A7"                             // validity 167: 1 day
     "0F"                             // 15 septets in 14 octets: 7 fill bits at the end
     "C8329BFD0699E5EF3668DA9C8600",  // Hello from SMS!
     0x11, 0x2A, 0x81, "5550100", 0, 0, kRelativeValidity, 0, 1, 0, 0, "Hello from SMS!"},
    {"Submit16Characters",
     "11"                             // SMS-SUBMIT, relative validity
     "01"                             // message reference 1
     "0B"                             // 11 digits
     "91"                             // international
     "6407281553F8"                   // 46708251358
     "00"                             // PID
     "00"                             // DCS
     "8F"                             // validity 143: 720 minutes
     "10"                             // 16 septets in 14 octets
     "D3349E5E2EBB416374583E07BDD7",  // Sixteen chars ok
     0x11, 0x01, 0x91, "46708251358", 0, 0, kRelativeValidity, 720, 0, 0, 0, "Sixteen chars ok"},
    {"Submit160Characters",
     "11"            // SMS-SUBMIT, relative validity
     "05"            // message reference 5
     "0B"            // 11 digits
     "91"            // international
     "6407281553F8"  // 46708251358
     "00"            // PID
     "00"            // DCS
     "FF"            // validity 255: 441 days
     "A0"            // 160 septets in 140 octets
     "54741914AFA7C76B9058FEBEBB41E6371EA4AEB7E173D0DB5E9683E8E832881DD6E741E4F719048BC966"
     "B49AED86CB81A8E832285E4F8FD720B1FC7D7783CC6F3C485D6FC3E7A0B7BD2C07D1D165103BACCF83C8"
     "EF33081693CD6835DB0D970351D16550BC9E1EAF4162F9FBEE0699DF7890BADE86CF416F7B590EA2A3CB"
     "2076589F0791DF67102C269BD16A",  // kText160
     0x11, 0x05, 0x91, "46708251358", 0, 0, kRelativeValidity, 0, 441, 0, 0, kText160},
    {"SubmitNoValidityEmptyAddress",
     "01"               // SMS-SUBMIT without validity
     "07"               // message reference 7
     "00"               // no digits
     "81"               // the type octet all the same
     "00"               // PID
     "00"               // DCS
     "07"               // 7 septets
     "D4F29C9E769F01",  // Testing
     0x01, 0x07, 0x81, "", 0, 0, kNoValidity, 0, 0, 0, 0, "Testing"},
    {"SubmitAbsoluteValidity",
     "19"               // SMS-SUBMIT, absolute validity
     "00"               // message reference
     "07"               // 7 digits
     "81"               // unknown type
     "550501F0"         // 5550100
     "00"               // PID
     "F1"               // DCS: class 1
     "20805121030080"   // valid until 2002-08-15 12:30:00, zone +8
     "07"               // 7 septets
     "41E19058341E01",  // ABCDEFG
     0x19, 0, 0x81, "5550100", 0, 0xF1, kTimeStamp, 0, 0, Serial(37483, 12, 30, 0), 8, "ABCDEFG"},
};

void PrintTo(const tPduCase& c, std::ostream* os) {
    *os << c.name;
}

class PduTable : public ::testing::TestWithParam<tPduCase> {};

TEST_P(PduTable, DecodesToItsFields) {
    const tPduCase& c = GetParam();
    tSmsMsg msg{};
    ASSERT_EQ(DecodeExact(msg, c.pdu), c.text.size() + 32);
    EXPECT_EQ(msg.FirstOctet, c.firstOctet);
    EXPECT_EQ(msg.MsgRef, c.msgRef);
    EXPECT_EQ(msg.AddrType, c.addrType);
    EXPECT_EQ(msg.Address.View(), c.address);
    EXPECT_EQ(msg.PID, c.pid);
    EXPECT_EQ(msg.DCS, c.dcs);
    EXPECT_EQ(msg.VPFormat, c.vpFormat);
    if (c.vpFormat == kRelativeValidity) {
        EXPECT_EQ(msg.VPMinutes, c.vpMinutes);
        EXPECT_EQ(msg.VPDays, c.vpDays);
    }
    if (c.vpFormat == kTimeStamp) {
        EXPECT_DOUBLE_EQ(msg.TimeStamp, c.timeStamp);
        EXPECT_EQ(msg.TimeZone, c.timeZone);
    }
    EXPECT_EQ(msg.Text.View(), c.text);
}

TEST_P(PduTable, EncodesItsFieldsBackToThePdu) {
    const tPduCase& c = GetParam();
    tSmsMsg msg{};
    msg.FirstOctet = c.firstOctet;
    msg.MsgRef = c.msgRef;
    msg.AddrType = c.addrType;
    msg.Address.Assign(c.address);
    msg.PID = c.pid;
    msg.DCS = c.dcs;
    msg.VPFormat = c.vpFormat;
    msg.VPMinutes = c.vpMinutes;
    msg.VPDays = c.vpDays;
    msg.TimeStamp = c.timeStamp;
    msg.TimeZone = c.timeZone;
    msg.Text.Assign(c.text);
    EXPECT_EQ(EncodeSmsPdu(msg), c.pdu + "\x1A");
}

INSTANTIATE_TEST_SUITE_P(Phones, PduTable, ::testing::ValuesIn(kPduCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Septet packing

struct tPackCase {
    std::string text, hex;
};

void PrintTo(const tPackCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class PackTable : public ::testing::TestWithParam<tPackCase> {};

TEST_P(PackTable, PacksAndUnpacks) {
    EXPECT_EQ(PackSeptets(GetParam().text), GetParam().hex);
    EXPECT_EQ(UnpackSeptets(GetParam().hex), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PackTable,
    ::testing::Values(tPackCase{"", ""}, tPackCase{"A", "41"},
                      tPackCase{"hellohello", "E8329BFD4697D9EC37"},
                      // 7 characters: 7 octets, the last with 0 in its top 7 bits
                      tPackCase{"Testing", "D4F29C9E769F01"},
                      // 8 characters fill the same 7 octets completely
                      tPackCase{"Testing!", "D4F29C9E769F43"}));

TEST(Septets, UnpackingReadsLowerCaseAndIgnoresAnOddLastDigit) {
    EXPECT_EQ(UnpackSeptets("e8329bfd4697d9ec37"), "hellohello");
    EXPECT_EQ(UnpackSeptets("E8329BFD4697D9EC37A"), "hellohello");
}

TEST(Septets, UnpackingStopsAtAPairThatIsNotHexadecimal) {
    EXPECT_EQ(UnpackSeptets("E832ZZFD"), "he");
}

TEST(Septets, AZeroInTheEighthPlaceIsDroppedAsFill) {
    EXPECT_EQ(UnpackSeptets(PackSeptets(std::string("Testing\0", 8))), "Testing");
}

TEST(Septets, TextsStopAt160Characters) {
    const std::string long_text(200, 'x');
    const std::string packed = PackSeptets(long_text);
    EXPECT_EQ(packed.size(), 280u);
    EXPECT_EQ(UnpackSeptets(packed), std::string(160, 'x'));
    EXPECT_EQ(UnpackSeptets(packed + packed).size(), 160u);
}

TEST(Septets, CharactersArePackedAsTheirSevenBitCodes) {
    EXPECT_EQ(PackSeptets("\xC1"), PackSeptets("A"));
}

// ---------------------------------------------------------------------------
// Relative validity period

struct tValidityCase {
    std::uint8_t octet;
    std::uint16_t minutes, days;
};

class ValidityTable : public ::testing::TestWithParam<tValidityCase> {};

TEST_P(ValidityTable, DecodesAndEncodesBack) {
    std::uint16_t minutes = 1, days = 1;
    DecodeValidity(GetParam().octet, minutes, days);
    EXPECT_EQ(minutes, GetParam().minutes);
    EXPECT_EQ(days, GetParam().days);
    EXPECT_EQ(EncodeValidity(minutes, days), GetParam().octet);
}

INSTANTIATE_TEST_SUITE_P(Borders, ValidityTable,
                         ::testing::Values(tValidityCase{0, 5, 0}, tValidityCase{143, 720, 0},
                                           tValidityCase{144, 750, 0}, tValidityCase{166, 1410, 0},
                                           tValidityCase{167, 0, 1}, tValidityCase{168, 0, 2},
                                           tValidityCase{196, 0, 30}, tValidityCase{197, 0, 35},
                                           tValidityCase{255, 0, 441}));

struct tEncodeValidityCase {
    std::uint16_t minutes, days;
    std::uint8_t octet;
};

class EncodeValidityTable : public ::testing::TestWithParam<tEncodeValidityCase> {};

TEST_P(EncodeValidityTable, RoundsIntoTheOctet) {
    EXPECT_EQ(EncodeValidity(GetParam().minutes, GetParam().days), GetParam().octet);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EncodeValidityTable,
    ::testing::Values(tEncodeValidityCase{9, 0, 0}, tEncodeValidityCase{10, 0, 1},
                      tEncodeValidityCase{724, 0, 143}, tEncodeValidityCase{749, 0, 143},
                      tEncodeValidityCase{1439, 0, 166}, tEncodeValidityCase{1440, 0, 167},
                      tEncodeValidityCase{0, 1, 167}, tEncodeValidityCase{999, 1, 167},
                      tEncodeValidityCase{0, 31, 196}, tEncodeValidityCase{0, 34, 196},
                      tEncodeValidityCase{0, 441, 255}, tEncodeValidityCase{0, 500, 255}));

// ---------------------------------------------------------------------------
// Encoder details

tSmsMsg Submit(std::string_view address, std::string_view text) {
    tSmsMsg msg{};
    msg.FirstOctet = kSmsSubmit;
    msg.AddrType = 0x81;
    msg.Address.Assign(address);
    msg.VPFormat = kNoValidity;
    msg.Text.Assign(text);
    return msg;
}

TEST(Encode, AnAddressIsWrittenInSemiOctets) {
    EXPECT_EQ(EncodeSmsPdu(Submit("5550100", "")).substr(4, 12), "0781550501F0");
    EXPECT_EQ(SemiOctets("5550100"), "550501F0");
    EXPECT_EQ(SemiOctets(""), "");
}

TEST(Encode, ATimeStampIsWrittenUnitsDigitFirst) {
    tSmsMsg msg = Submit("", "");
    msg.VPFormat = kTimeStamp;
    msg.TimeStamp = Serial(37483, 12, 30, 0);
    msg.TimeZone = 8;
    // first octet, reference, empty address and type, PID, DCS, then the stamp
    EXPECT_EQ(EncodeSmsPdu(msg).substr(12, 14), "20805121030080");
}

TEST(Encode, ARecordItCannotWriteGivesAnEmptyText) {
    tSmsMsg plus = Submit("+4917", "x");
    tSmsMsg umlaut = Submit("123", "\xE4");
    tSmsMsg early = Submit("123", "x");
    early.VPFormat = kTimeStamp;
    early.TimeStamp = Serial(29220, 23, 59, 59);  // 31 December 1979
    tSmsMsg late = early;
    late.TimeStamp = Serial(65746, 0, 0, 0);  // 1 January 2080
    tSmsMsg zone = early;
    zone.TimeStamp = Serial(37483, 0, 0, 0);
    zone.TimeZone = -80;
    for (const tSmsMsg* msg : {&plus, &umlaut, &early, &late, &zone})
        EXPECT_EQ(EncodeSmsPdu(*msg), "");
}

TEST(Encode, AStoredLengthBeyondTheFieldReadsAsTheField) {
    tSmsMsg msg = Submit("1234567890123456", std::string(160, 'a'));
    msg.Address.Length = 255;
    msg.Text.Length = 255;
    tSmsMsg back{};
    EXPECT_EQ(DecodeSmsPdu(back, EncodeSmsPdu(msg)), 160 + 32);
    EXPECT_EQ(back.Address.View(), "1234567890123456");
}

// ---------------------------------------------------------------------------
// Decoder details

TEST(Decode, YearsAbove79AreOfTheLastCentury) {
    tSmsMsg msg{};
    ASSERT_NE(DecodeSmsPdu(msg,
                           "0400810000"
                           "99101010101000"
                           "00"),
              0);
    EXPECT_DOUBLE_EQ(msg.TimeStamp, Serial(36161, 1, 1, 1));
    ASSERT_NE(DecodeSmsPdu(msg,
                           "0400810000"
                           "00101000000000"
                           "00"),
              0);
    EXPECT_DOUBLE_EQ(msg.TimeStamp, Serial(36526, 0, 0, 0));
}

TEST(Decode, EnhancedValidityStopsAfterTheCodingScheme) {
    tSmsMsg msg{};
    msg.Text.Assign("old");
    EXPECT_EQ(DecodeSmsPdu(msg,
                           "0900"
                           "00"
                           "81"
                           "12"
                           "34"
                           "00000000000000"
                           "01"
                           "41"),
              0);
    EXPECT_EQ(msg.PID, 0x12);
    EXPECT_EQ(msg.DCS, 0x34);
    EXPECT_EQ(msg.VPFormat, kNoValidity);
    EXPECT_EQ(msg.Text.View(), "old");
}

TEST(Decode, ARelativeValidityOctetIsHexadecimal) {
    tSmsMsg msg{};
    ASSERT_EQ(DecodeSmsPdu(msg,
                           "1100"
                           "0081"
                           "0000"
                           "A7"
                           "00"),
              32);
    EXPECT_EQ(msg.VPDays, 1);
    EXPECT_EQ(msg.VPMinutes, 0);
}

TEST(Decode, AReceived160CharacterMessageIsReadWhole) {
    tSmsMsg msg{};
    const std::string pdu =
        "0400810000"
        "20805121030080"
        "A0" +
        PackSeptets(kText160);
    EXPECT_EQ(DecodeSmsPdu(msg, pdu), 160 + 32);
    EXPECT_EQ(msg.Text.View(), kText160);
}

TEST(Decode, ALengthTheOctetsCannotHoldFallsBackToWhatTheyCarry) {
    tSmsMsg msg{};
    EXPECT_EQ(DecodeSmsPdu(msg,
                           "0100"
                           "0081"
                           "0000"
                           "FF"
                           "E8329BFD4697D9EC37"),
              10 + 32);
    EXPECT_EQ(msg.Text.View(), "hellohello");
}

TEST(Decode, LowerCaseDigitsAndALowerCaseFillAreRead) {
    tSmsMsg msg{};
    ASSERT_NE(DecodeSmsPdu(msg,
                           "04078155050af0"
                           "0000"
                           "20805121030080"
                           "00"),
              0);
    EXPECT_EQ(msg.Address.View(), "5550a00");
}

// ---------------------------------------------------------------------------
// Bad input: every text gives a result, and a result is 0 or the text length + 32.

void ExpectSoundResult(const std::string& pdu) {
    tSmsMsg msg{};
    const std::uint16_t result = DecodeExact(msg, pdu);
    if (result != 0) {
        EXPECT_EQ(result, msg.Text.View().size() + 32) << pdu;
    }
}

struct tBadCase {
    const char* name;
    std::string pdu;
};

void PrintTo(const tBadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadPdu : public ::testing::TestWithParam<tBadCase> {};

TEST_P(BadPdu, IsNotDecoded) {
    tSmsMsg msg{};
    EXPECT_EQ(DecodeExact(msg, GetParam().pdu), 0);
}

// A deliver header without digits is 0400810000 (type, no address, type
// octet, PID, DCS); a time stamp follows.
const tBadCase kBadCases[] = {
    {"empty", ""},
    {"OneDigit", "0"},
    {"OddLengthInTheHeader", "040"},
    {"StatusReportType", "02000000"},
    {"ReservedType", "03000000"},
    {"NonHexFirstOctet", "G4"},
    {"NonHexInTheAddress", "04078155 501F000002080512103008000"},
    {"NonHexInTheTimeStamp", "04008100002080512103008Z00"},
    {"NonHexInTheUserData", "0400810000208051210300800241?1"},
    // 20 digits, international
    {"AddressOf20Digits", "0414912143658709214365870900002080512103008000"},
    {"AddressOf17Digits", "0411912143658709214365F700002080512103008000"},
    {"TruncatedInTheAddress", "04078155"},
    {"TruncatedInTheTimeStamp", "0400810000208051"},
    {"NoUserDataLength", "040081000020805121030080"},
    {"Month13", "04008100002031512103008000"},
    {"30February", "04008100000020032103008000"},
    {"Hour24", "04008100002080514203008000"},
    {"Second60", "04008100002080512103068000"},
};

INSTANTIATE_TEST_SUITE_P(Texts, BadPdu, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, EveryPrefixOfEveryTablePduGivesASoundResult) {
    for (const tPduCase& c : kPduCases)
        for (std::size_t n = 0; n <= c.pdu.size(); ++n) ExpectSoundResult(c.pdu.substr(0, n));
}

TEST(BadInput, EveryByteValueInEveryPlaceGivesASoundResult) {
    const std::string base = kPduCases[1].pdu;
    for (std::size_t place = 0; place < base.size(); ++place)
        for (int byte = 0; byte < 256; ++byte) {
            std::string pdu = base;
            pdu[place] = static_cast<char>(byte);
            ExpectSoundResult(pdu);
        }
}

TEST(BadInput, RandomTextsGiveASoundResult) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    static constexpr char kAlphabet[] = "0123456789ABCDEFabcdef";
    for (int round = 0; round < 20000; ++round) {
        std::string pdu(next() % 80, '0');
        for (char& c : pdu)
            c = next() % 16 == 0 ? static_cast<char>(next() & 0xFF) : kAlphabet[next() % 22];
        ExpectSoundResult(pdu);
        ExpectSoundResult("04" + pdu);
        ExpectSoundResult("11" + pdu);
    }
}

TEST(BadInput, UnpackingAnyBytesStaysWithin160Characters) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::vector<char> copy(all.begin(), all.end());
    EXPECT_LE(UnpackSeptets(std::string_view(copy.data(), copy.size())).size(), 160u);
}

}  // namespace
}  // namespace wirelab
