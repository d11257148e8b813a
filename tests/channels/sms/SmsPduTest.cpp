// The long-message codec reads and writes the golden PDUs, and refuses broken
// PDUs with a clear fault.
#include "channels/sms/SmsPdu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "channels/sms/SmsLongMsg.h"
#include "channels/sms/SmsText.h"
#include "tests/support/SmsGolden.h"

namespace wirelab {
namespace {

// Decodes from a heap copy of exactly the text's size, so that the sanitizer
// catches any read past its end.
tSmsError DecodeExact(const std::string& pdu, tSmsPart& part) {
    const std::vector<char> copy(pdu.begin(), pdu.end());
    return DecodeSmsPart(std::string_view(copy.data(), copy.size()), part);
}

// The body of one part as text, read on its own.
std::string BodyText(const tSmsPart& part) {
    const std::optional<tSmsPart> alone[] = {part};
    return JoinSmsParts(alone).Text;
}

std::vector<std::uint8_t> BodyOf(std::uint8_t dcs, const std::string& text) {
    std::vector<std::uint8_t> body;
    switch (ReadDcs(dcs).Coding) {
        case tSmsCoding::Gsm7:
            EXPECT_TRUE(GsmSeptetsOf(text, body).Ok());
            break;
        case tSmsCoding::Ucs2:
            EXPECT_TRUE(Ucs2OctetsOf(text, body).Ok());
            break;
        default:
            body.assign(text.begin(), text.end());
    }
    return body;
}

class LongGoldenPdu : public ::testing::TestWithParam<tGolden> {};

TEST_P(LongGoldenPdu, DecodesToItsFields) {
    const tGolden& g = GetParam();
    const tGoldenFields& f = g.fields;
    tSmsPart part;
    const tSmsError e = DecodeExact(g.pdu, part);
    ASSERT_TRUE(e.Ok()) << SmsErrorText(e);
    EXPECT_EQ(part.Type, f.type);
    EXPECT_EQ(part.Flags, f.flags);
    EXPECT_EQ(part.Address, f.address);
    EXPECT_EQ(part.PID, 0);
    EXPECT_EQ(part.DCS, f.dcs);
    EXPECT_EQ(part.VPFormat, f.vpFormat);
    if (f.vpFormat == kTimeStamp) {
        EXPECT_DOUBLE_EQ(part.TimeStamp, kGoldenStamp);
        EXPECT_EQ(part.TimeZone, kGoldenZone);
    }
    if (f.vpFormat == kRelativeValidity) {
        EXPECT_EQ(part.VPDays, 1);
    }
    EXPECT_EQ(part.UserData.Concat, f.concat);
    EXPECT_EQ(BodyText(part), f.text);
    if (!g.septets.empty()) {
        EXPECT_EQ(part.UserData.Body, g.septets);
    }
}

TEST_P(LongGoldenPdu, EncodesItsFieldsToThePdu) {
    const tGolden& g = GetParam();
    const tGoldenFields& f = g.fields;
    tSmsPart part;
    part.Type = f.type;
    part.Flags = f.flags;
    part.Address = f.address;
    part.DCS = f.dcs;
    part.VPFormat = f.vpFormat;
    part.VPDays = 1;
    part.TimeStamp = kGoldenStamp;
    part.TimeZone = kGoldenZone;
    part.UserData.Concat = f.concat;
    part.UserData.Body = g.septets.empty() ? BodyOf(f.dcs, f.text) : g.septets;
    std::string pdu;
    const tSmsError e = EncodeSmsPart(part, pdu);
    ASSERT_TRUE(e.Ok()) << SmsErrorText(e);
    EXPECT_EQ(pdu, g.pdu + "\x1A");
}

INSTANTIATE_TEST_SUITE_P(Phones, LongGoldenPdu, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LongGoldenPdus, EveryPartDecodesBackFromWhatItEncodesTo) {
    for (const tGolden& g : kGoldens) {
        tSmsPart part, again;
        std::string pdu;
        ASSERT_TRUE(DecodeExact(g.pdu, part).Ok()) << g.name;
        ASSERT_TRUE(EncodeSmsPart(part, pdu).Ok()) << g.name;
        ASSERT_TRUE(DecodeExact(pdu, again).Ok()) << g.name;
        EXPECT_EQ(again.UserData.Body, part.UserData.Body) << g.name;
        EXPECT_EQ(again.UserData.Concat, part.UserData.Concat) << g.name;
    }
}

TEST(LongGoldenPdus, ATextOf165CharactersIsSentAsTheTwoGoldenParts) {
    tSmsLongMsg msg;
    msg.Address = SmsAddressOf("+491701234567");
    msg.Text = Golden("SplitSubmit1").fields.text + Golden("SplitSubmit2").fields.text;
    msg.Reference = 0x42;
    std::vector<std::string> pdus;
    ASSERT_TRUE(EncodeSms(msg, pdus).Ok());
    EXPECT_EQ(pdus, (std::vector<std::string>{Golden("SplitSubmit1").pdu + "\x1A",
                                              Golden("SplitSubmit2").pdu + "\x1A"}));
}

// ---------------------------------------------------------------------------
// Data coding scheme

struct tDcsCase {
    std::uint8_t octet;
    tSmsDcsGroup group;
    tSmsCoding coding;
    tSmsClass cls;
    bool compressed;
};

void PrintTo(const tDcsCase& c, std::ostream* os) {
    *os << "DCS " << static_cast<int>(c.octet);
}

class SmsDcsTable : public ::testing::TestWithParam<tDcsCase> {};

TEST_P(SmsDcsTable, ReadsGroupCodingAndClass) {
    const tDcsCase& c = GetParam();
    const tSmsDcs dcs = ReadDcs(c.octet);
    EXPECT_EQ(dcs.Group, c.group);
    EXPECT_EQ(dcs.Coding, c.coding);
    EXPECT_EQ(dcs.Class, c.cls);
    EXPECT_EQ(dcs.Compressed, c.compressed);
}

using G = tSmsDcsGroup;
using C = tSmsCoding;
using K = tSmsClass;

INSTANTIATE_TEST_SUITE_P(
    Octets, SmsDcsTable,
    ::testing::Values(tDcsCase{0x00, G::General, C::Gsm7, K::None, false},
                      tDcsCase{0x04, G::General, C::Data8, K::None, false},
                      tDcsCase{0x08, G::General, C::Ucs2, K::None, false},
                      tDcsCase{0x0C, G::General, C::Gsm7, K::None, false},  // reserved alphabet
                      tDcsCase{0x10, G::General, C::Gsm7, K::Flash, false},
                      tDcsCase{0x03, G::General, C::Gsm7, K::None, false},  // class bits unused
                      tDcsCase{0x15, G::General, C::Data8, K::Phone, false},
                      tDcsCase{0x1A, G::General, C::Ucs2, K::Sim, false},
                      tDcsCase{0x13, G::General, C::Gsm7, K::Terminal, false},
                      tDcsCase{0x24, G::General, C::Data8, K::None, true},
                      tDcsCase{0x48, G::AutoDelete, C::Ucs2, K::None, false},
                      tDcsCase{0x59, G::AutoDelete, C::Ucs2, K::Phone, false},
                      tDcsCase{0x80, G::Reserved, C::Gsm7, K::None, false},
                      tDcsCase{0xBF, G::Reserved, C::Gsm7, K::None, false},
                      tDcsCase{0xC0, G::WaitingDiscard, C::Gsm7, K::None, false},
                      tDcsCase{0xD8, G::WaitingStore, C::Gsm7, K::None, false},
                      tDcsCase{0xE0, G::WaitingStore, C::Ucs2, K::None, false},
                      tDcsCase{0xF0, G::DataClass, C::Gsm7, K::Flash, false},
                      tDcsCase{0xF5, G::DataClass, C::Data8, K::Phone, false},
                      tDcsCase{0xF6, G::DataClass, C::Data8, K::Sim, false},
                      tDcsCase{0xF3, G::DataClass, C::Gsm7, K::Terminal, false}));

TEST(SmsDcs, TheGeneralGroupIsWrittenForACodingAndClass) {
    EXPECT_EQ(DcsOf(C::Gsm7, K::None), 0x00);
    EXPECT_EQ(DcsOf(C::Auto, K::None), 0x00);
    EXPECT_EQ(DcsOf(C::Data8, K::Phone), 0x15);
    EXPECT_EQ(DcsOf(C::Ucs2, K::Flash), 0x18);
    EXPECT_EQ(DcsOf(C::Gsm7, K::Terminal), 0x13);
}

// ---------------------------------------------------------------------------
// Addresses

TEST(SmsAddress, TextIsReadAsNumberOrName) {
    EXPECT_EQ(SmsAddressOf("+491701234567"), (tSmsAddress{kAddrInternational, "491701234567"}));
    EXPECT_EQ(SmsAddressOf("5550100"), (tSmsAddress{kAddrUnknown, "5550100"}));
    EXPECT_EQ(SmsAddressOf("*100#"), (tSmsAddress{kAddrUnknown, "*100#"}));
    EXPECT_EQ(SmsAddressOf("BANK"), (tSmsAddress{kAddrAlphanumeric, "BANK"}));
    // Numbers as a person writes them, in groups.
    EXPECT_EQ(SmsAddressOf("+49 170"), (tSmsAddress{kAddrInternational, "49170"}));
    EXPECT_EQ(SmsAddressOf("+49 170 12"), (tSmsAddress{kAddrInternational, "4917012"}));
    EXPECT_EQ(SmsAddressOf("555 0100"), (tSmsAddress{kAddrUnknown, "5550100"}));
    EXPECT_EQ(SmsAddressOf("555-0100"), (tSmsAddress{kAddrUnknown, "5550100"}));
    EXPECT_EQ(SmsAddressOf("555-CALL"), (tSmsAddress{kAddrAlphanumeric, "555-CALL"}));
    EXPECT_EQ(SmsAddressText({kAddrInternational, "4917"}), "+4917");
    EXPECT_EQ(SmsAddressText({kAddrUnknown, "4917"}), "4917");
    EXPECT_EQ(SmsAddressText(kBank), "BANK");
}

TEST(SmsAddress, StarHashAndABCTravelAsSemiOctets) {
    tSmsPart part;
    part.Address = {kAddrUnknown, "*#abc"};
    std::string pdu;
    ASSERT_TRUE(EncodeSmsPart(part, pdu).Ok());
    // SMS-SUBMIT, reference, 5 digits of type 81: BA DC FE
    EXPECT_EQ(pdu.substr(0, 14), "01000581BADCFE");
    tSmsPart back;
    ASSERT_TRUE(DecodeSmsPart(pdu, back).Ok());
    EXPECT_EQ(back.Address, part.Address);
}

TEST(SmsAddress, OneThePduCannotCarryIsRefusedWithItsPlace) {
    struct tRow {
        tSmsAddress address;
        tSmsFault fault;
        std::size_t index;
    };
    const tRow rows[] = {
        {{kAddrInternational, "+4917"}, tSmsFault::BadAddress, 0},
        {{kAddrUnknown, "0170-1234"}, tSmsFault::BadAddress, 4},
        {{kAddrUnknown, "123456789012345678901"}, tSmsFault::AddressTooLong, 21},
        {{kAddrAlphanumeric, "Wirelab SMS!"}, tSmsFault::AddressTooLong, 12},
        {{kAddrAlphanumeric, "Bank€€€€€€"}, tSmsFault::AddressTooLong, 16},
        {{kAddrAlphanumeric, "Банк"}, tSmsFault::BadAddress, 0},
    };
    for (const tRow& row : rows) {
        tSmsPart part;
        part.Address = row.address;
        std::string pdu = "old";
        const tSmsError e = EncodeSmsPart(part, pdu);
        EXPECT_EQ(e.Fault, row.fault) << row.address.Text;
        EXPECT_EQ(e.Index, row.index) << row.address.Text;
        EXPECT_EQ(pdu, "") << row.address.Text;
    }
}

// ---------------------------------------------------------------------------
// User-data headers that are sound but unusual

tSmsPart Decoded(const std::string& pdu) {
    tSmsPart part;
    const tSmsError e = DecodeExact(pdu, part);
    EXPECT_TRUE(e.Ok()) << pdu << ": " << SmsErrorText(e);
    return part;
}

// SMS-DELIVER with a header from 491701234567, PID 00, DCS 04 (8-bit), the time stamp.
const std::string kHeaderDeliver8 =
    "440C9194711032547600"
    "04"
    "42507141035080";

TEST(SmsHeader, OtherElementsAreSkipped) {
    const tSmsPart part = Decoded(kHeaderDeliver8 +
                                  "15"            // 21 octets
                                  "10"            // UDHL 16
                                  "05040B8423F0"  // IEI 05, 4 octets: ports 2948 and 9200
                                  "0A03000401"    // IEI 0A, 3 octets: text formatting
                                  "00032A0201"    // IEI 00: reference 2A, 2 parts, part 1
                                  "64617461");    // data
    EXPECT_EQ(part.UserData.Concat, (tSmsConcat{0x2A, false, 2, 1}));
    EXPECT_EQ(BodyText(part), "data");
}

TEST(SmsHeader, AConcatenationElementWhoseNumbersMakeNoSenseIsIgnored) {
    for (const char* element : {"00032A0200",     // part 0
                                "00032A0203",     // part 3 of 2
                                "00032A0000",     // 0 parts
                                "00042A020100",   // 8-bit reference with 4 octets
                                "0803123402"}) {  // 16-bit reference with 3 octets
        const std::string header = element;
        const std::size_t udhl = header.size() / 2;
        std::string pdu = kHeaderDeliver8;
        AppendHexOctet(pdu, static_cast<std::uint8_t>(udhl + 1 + 2));
        AppendHexOctet(pdu, static_cast<std::uint8_t>(udhl));
        const tSmsPart part = Decoded(pdu + header + "4142");
        EXPECT_EQ(part.UserData.Concat.Total, 0) << element;
        EXPECT_EQ(BodyText(part), "AB") << element;
    }
}

TEST(SmsHeader, TheLastOfTwoConcatenationElementsCounts) {
    const tSmsPart part = Decoded(kHeaderDeliver8 +
                                  "0E"            // 14 octets
                                  "0B"            // UDHL 11
                                  "00032A0201"    // reference 2A
                                  "0804BEEF0302"  // reference BEEF, part 2 of 3
                                  "41A2");
    EXPECT_EQ(part.UserData.Concat, (tSmsConcat{0xBEEF, true, 3, 2}));
}

TEST(SmsHeader, AnEmptyHeaderLeavesTheBody) {
    const tSmsPart part = Decoded(kHeaderDeliver8 +
                                  "03"
                                  "00"
                                  "4142");
    EXPECT_EQ(part.UserData.Concat.Total, 0);
    EXPECT_EQ(BodyText(part), "AB");
}

TEST(SmsPartDecode, LowerCaseAFinalCtrlZAndOctetsPastTheUserDataAreAccepted) {
    const tSmsPart part = Decoded(
        "040c91947110325476000042507141035080"
        "02c834"
        "FFFF\x1A");
    EXPECT_EQ(BodyText(part), "Hi");
}

TEST(SmsPartDecode, AnAtSignAtTheEndIsKeptByTheLength) {
    // 7 septets "Testing" and then 8 with '@' (code 0) in the eighth place
    EXPECT_EQ(BodyText(Decoded("040C91947110325476000042507141035080"
                               "07"
                               "D4F29C9E769F01")),
              "Testing");
    EXPECT_EQ(BodyText(Decoded("040C91947110325476000042507141035080"
                               "08"
                               "D4F29C9E769F01")),
              "Testing@");
}

// ---------------------------------------------------------------------------
// Broken PDUs: a clear fault, never a crash

struct tBadCase {
    const char* name;
    std::string pdu;
    tSmsFault fault;
    std::size_t index;
};

void PrintTo(const tBadCase& c, std::ostream* os) {
    *os << c.name;
}

// kDeliver: SMS-DELIVER from 491701234567, PID 00, DCS 00, the time stamp: 36 digits.
const std::string kDeliver =
    "040C91947110325476"
    "0000"
    "42507141035080";
const std::string kDeliverUcs2 =
    "040C91947110325476"
    "0008"
    "42507141035080";
const std::string kHeaderDeliver7 =
    "440C91947110325476"
    "0000"
    "42507141035080";
const std::string kHeaderDeliverUcs2 =
    "440C91947110325476"
    "0008"
    "42507141035080";

const tBadCase kBadCases[] = {
    {"empty", "", tSmsFault::Truncated, 0},
    {"OddHex", kDeliver + "01C", tSmsFault::OddHex, 39},
    {"NotHex", "040C91G4", tSmsFault::NotHex, 6},
    {"BlankInside", "040C 91", tSmsFault::NotHex, 4},
    {"CtrlZInside", std::string("04\x1A") + "0C", tSmsFault::NotHex, 2},
    {"StatusReport", "02000000", tSmsFault::UnknownType, 2},
    {"ReservedType", "03000000", tSmsFault::UnknownType, 3},
    // 12 digits announced, 2 follow
    {"EndsInTheAddress", "040C919471", tSmsFault::Truncated, 6},
    // 21 digits of type 81
    {"AddressOf21Digits", "041581214365870921436587090100", tSmsFault::AddressTooLong, 21},
    // SMS-SUBMIT 09: enhanced validity after reference, empty address, PID, DCS
    {"EnhancedValidity", "0900008100000100000000000000", tSmsFault::EnhancedValidity, 12},
    {"EndsInTheTimeStamp", "040C9194711032547600004250714103", tSmsFault::Truncated, 22},
    {"NoUserDataLength", kDeliver, tSmsFault::Truncated, 36},
    // UDL 10 septets need 9 octets, 8 follow
    {"SeptetsPastTheEnd", kDeliver + "0AE8329BFD4697D9EC", tSmsFault::UserDataPastEnd, 10},
    // UDL 6 octets, 4 follow
    {"OctetsPastTheEnd", kDeliverUcs2 + "0600410042", tSmsFault::UserDataPastEnd, 6},
    // UDL 161 septets, more than one message holds, with the 141 octets for them
    {"MoreThan160Septets", kDeliver + "A1" + std::string(282, '0'), tSmsFault::UserDataTooLong,
     161},
    // UDL 141 octets of UCS2, with them
    {"MoreThan140Octets", kDeliverUcs2 + "8D" + std::string(282, '0'), tSmsFault::UserDataTooLong,
     141},
    // UDL 3 octets, UDHL 5: the header is longer than the user data, though
    // the PDU goes on
    {"HeaderLongerThanTheUserData", kHeaderDeliver8 + "030500032A02014142",
     tSmsFault::HeaderPastUserData, 5},
    // UDL 1, UDHL 255 at the end of the PDU
    {"UdhlPastTheEnd", kHeaderDeliver8 + "01FF", tSmsFault::HeaderPastUserData, 255},
    // UDL 5 septets are 35 bits; a header of 5 octets needs 40
    {"UdhlPastTheSeptets", kHeaderDeliver7 + "050400020101", tSmsFault::HeaderPastUserData, 4},
    // a header announced, UDL 0
    {"HeaderFlagWithoutUserData", kHeaderDeliver8 + "00", tSmsFault::HeaderPastUserData, 0},
    // UDL 6, UDHL 5, IEI 00 of 4 octets: one past the header
    {"IeLengthPastTheHeader", kHeaderDeliver8 + "060500042A0201", tSmsFault::IePastHeader, 0},
    // UDL 3, UDHL 1: IEI 08 without its length octet
    {"IeWithoutItsLength", kHeaderDeliver8 + "03010841", tSmsFault::IePastHeader, 8},
    // UDL 3 octets of UCS2
    {"Ucs2OfOddLength", kDeliverUcs2 + "03041F04", tSmsFault::OddUcs2, 3},
    // UDL 9: a header of 6 and 3 octets of UCS2
    {"Ucs2OfOddLengthAfterAHeader", kHeaderDeliverUcs2 + "090500032A0201041F04", tSmsFault::OddUcs2,
     3},
};

// A time stamp that is no valid date (month 13, all zero) leaves the text
// readable: the part is read without the time stamp, which is reported.
struct tStampCase {
    const char* name;
    std::string stamp;
};

void PrintTo(const tStampCase& c, std::ostream* os) {
    *os << c.name;
}

class BadTimeStamp : public ::testing::TestWithParam<tStampCase> {};

TEST_P(BadTimeStamp, LeavesTheTextReadable) {
    tSmsPart part;
    const tSmsError e = DecodeExact(
        "040C91947110325476"
        "0000" +
            GetParam().stamp + "05C8329BFD06",  // "Hello"
        part);
    ASSERT_TRUE(e.Ok()) << SmsErrorText(e);
    EXPECT_EQ(Utf8OfGsmSeptets(part.UserData.Body), "Hello");
    EXPECT_EQ(part.StampFault.Fault, tSmsFault::BadTimeStamp);
    EXPECT_EQ(part.StampFault.Index, 22u);
    EXPECT_EQ(part.TimeStamp, 0);
    const std::optional<tSmsPart> parts[] = {part};
    const tSmsLongMsg msg = JoinSmsParts(parts);
    EXPECT_EQ(msg.Text, "Hello");
    EXPECT_EQ(msg.TextFault.Fault, tSmsFault::BadTimeStamp);
}

INSTANTIATE_TEST_SUITE_P(Stamps, BadTimeStamp,
                         ::testing::Values(tStampCase{"Month13", "42317141035080"},
                                           tStampCase{"AllZero", "00000000000000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compressed user data is no text of its alphabet: it comes as the octets it
// is, marked compressed.
TEST(SmsCompressed, ComesAsDataMarkedCompressed) {
    tSmsPart part;
    ASSERT_TRUE(DecodeExact("040C91947110325476"
                            "0020"  // DCS: general group, compressed, GSM alphabet
                            "42507141035080"
                            "03C1C2C3",
                            part)
                    .Ok());
    const std::optional<tSmsPart> parts[] = {part};
    const tSmsLongMsg msg = JoinSmsParts(parts);
    EXPECT_EQ(msg.Coding, tSmsCoding::Data8);
    EXPECT_EQ(msg.Text, "\xC1\xC2\xC3");
    EXPECT_EQ(msg.TextFault.Fault, tSmsFault::Compressed);
}

class BrokenSmsPart : public ::testing::TestWithParam<tBadCase> {};

TEST_P(BrokenSmsPart, IsRefusedWithItsFaultAndPlace) {
    tSmsPart part;
    const tSmsError e = DecodeExact(GetParam().pdu, part);
    EXPECT_EQ(e.Fault, GetParam().fault) << SmsErrorText(e);
    EXPECT_EQ(e.Index, GetParam().index) << SmsErrorText(e);
}

INSTANTIATE_TEST_SUITE_P(Texts, BrokenSmsPart, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenSmsInput, FaultsReadAsAPersonWouldSayThem) {
    EXPECT_EQ(SmsErrorText({tSmsFault::NotHex, 6, U'G'}),
              "character 7 'G' (U+0047) is not a hexadecimal digit");
    EXPECT_EQ(SmsErrorText({tSmsFault::NotHex, 4, U' '}),
              "character 5 ' ' (U+0020) is not a hexadecimal digit");
    EXPECT_EQ(SmsErrorText({tSmsFault::NotHex, 2, 0x1A}),
              "character 3 U+001A is not a hexadecimal digit");
    EXPECT_EQ(SmsErrorText({tSmsFault::OddHex, 39, 0}), "odd number of hexadecimal digits: 39");
    EXPECT_EQ(SmsErrorText({tSmsFault::IePastHeader, 8, 0}),
              "header element 0x08 runs past the end of the header");
    EXPECT_EQ(SmsErrorText({}), "no error");
}

// Every result of a decode is Ok or a fault with a text.
void ExpectSoundResult(const std::string& pdu) {
    tSmsPart part;
    const tSmsError e = DecodeExact(pdu, part);
    EXPECT_FALSE(SmsErrorText(e).empty());
    if (e.Ok()) {
        std::string again;
        const tSmsError written = EncodeSmsPart(part, again);
        // What was read is written again, unless the address or stamp cannot be.
        if (written.Ok()) {
            tSmsPart back;
            EXPECT_TRUE(DecodeSmsPart(again, back).Ok()) << pdu;
        }
    }
}

TEST(BrokenSmsInput, EveryShorterPrefixOfEveryGoldenPduIsRefused) {
    for (const tGolden& g : kGoldens)
        for (std::size_t n = 0; n < g.pdu.size(); ++n) {
            tSmsPart part;
            EXPECT_FALSE(DecodeExact(g.pdu.substr(0, n), part).Ok()) << g.name << " " << n;
        }
}

TEST(BrokenSmsInput, EveryCharacterValueInEveryPlaceGivesASoundResult) {
    for (const char* name : {"Set8BitReference2Parts1", "Set8BitReference3Parts1",
                             "AlphanumericSender", "SubmitUcs2Flash"}) {
        const std::string& golden = Golden(name).pdu;
        for (std::size_t place = 0; place < golden.size(); ++place)
            for (int value = 0; value < 256; ++value) {
                std::string pdu = golden;
                pdu[place] = static_cast<char>(value);
                ExpectSoundResult(pdu);
            }
    }
}

TEST(BrokenSmsInput, RandomHexadecimalTextsGiveASoundResult) {
    std::uint32_t seed = 17;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int round = 0; round < 20000; ++round) {
        std::string pdu(std::size_t{2} * (next() % 90), '0');
        for (char& c : pdu) c = kHex[next() % 16];
        ExpectSoundResult(pdu);
        ExpectSoundResult("44" + pdu);
        ExpectSoundResult("4100" + pdu);
    }
}

}  // namespace
}  // namespace wirelab
