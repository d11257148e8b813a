// Texts of any length split into the parts of a set, and parts joined again.
#include "channels/sms/SmsLongMsg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wirelab {
namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += piece;
    return text;
}

tSmsLongMsg Message(const std::string& text, tSmsCoding coding = tSmsCoding::Auto,
                    bool wide = false) {
    tSmsLongMsg msg;
    msg.Address = SmsAddressOf("+491701234567");
    msg.Text = text;
    msg.Coding = coding;
    msg.Reference = wide ? 0xBEEF : 0x42;
    msg.WideReference = wide;
    return msg;
}

// The parts' PDUs decoded and joined, as a phone would show them.
tSmsLongMsg SentAndRead(const tSmsLongMsg& msg) {
    std::vector<std::string> pdus;
    const tSmsError e = EncodeSms(msg, pdus);
    EXPECT_TRUE(e.Ok()) << SmsErrorText(e);
    std::vector<std::optional<tSmsPart>> parts;
    for (const std::string& pdu : pdus) {
        tSmsPart part;
        EXPECT_TRUE(DecodeSmsPart(pdu, part).Ok()) << pdu;
        parts.emplace_back(part);
    }
    return parts.empty() ? tSmsLongMsg{} : JoinSmsParts(parts);
}

struct tSplitCase {
    const char* name;
    std::string text;
    tSmsCoding coding;
    bool wide;
    tSmsCoding chosen;
    std::vector<std::size_t> bodies;  // septets or octets of each part
};

void PrintTo(const tSplitCase& c, std::ostream* os) {
    *os << c.name;
}

using C = tSmsCoding;

const tSplitCase kSplitCases[] = {
    {"empty", "", C::Auto, false, C::Gsm7, {0}},
    {"Gsm160InOne", std::string(160, 'a'), C::Auto, false, C::Gsm7, {160}},
    {"Gsm161InTwo", std::string(161, 'a'), C::Auto, false, C::Gsm7, {153, 8}},
    {"Gsm306InTwo", std::string(306, 'a'), C::Auto, false, C::Gsm7, {153, 153}},
    {"Gsm307InThree", std::string(307, 'a'), C::Auto, false, C::Gsm7, {153, 153, 1}},
    {"Gsm161WideReference", std::string(161, 'a'), C::Gsm7, true, C::Gsm7, {152, 9}},
    // the euro sign takes two septets: 158 + 2 fit in one
    {"GsmEuroFillsOne", std::string(158, 'a') + "€", C::Auto, false, C::Gsm7, {160}},
    // an escape pair is never cut: the 153rd septet would be its escape
    {"GsmEscapePairMovesOn",
     std::string(152, 'a') + "€" + std::string(10, 'b'),
     C::Auto,
     false,
     C::Gsm7,
     {152, 12}},
    {"GsmEscapesOnly", Repeat("€", 100), C::Auto, false, C::Gsm7, {152, 48}},
    {"Ucs270InOne", Repeat("ж", 70), C::Auto, false, C::Ucs2, {140}},
    {"Ucs271InTwo", Repeat("ж", 71), C::Auto, false, C::Ucs2, {134, 8}},
    {"Ucs271WideReference", Repeat("ж", 71), C::Auto, true, C::Ucs2, {132, 10}},
    {"Ucs2ChosenByTheCaller", "abc", C::Ucs2, false, C::Ucs2, {6}},
    // one character the alphabet lacks makes all of the text UCS2
    {"OneEmojiMakesItUcs2", std::string(100, 'a') + "😀", C::Auto, false, C::Ucs2, {134, 70}},
    // a surrogate pair is never cut: the 67th unit would be its first half
    {"Ucs2SurrogatePairMovesOn",
     Repeat("ж", 66) + "😀" + Repeat("ж", 10),
     C::Auto,
     false,
     C::Ucs2,
     {132, 24}},
    {"Data140InOne", std::string(140, '\xFF'), C::Data8, false, C::Data8, {140}},
    {"Data141InTwo", std::string(141, '\xFF'), C::Data8, false, C::Data8, {134, 7}},
    {"Data141WideReference", std::string(141, '\xFF'), C::Data8, true, C::Data8, {133, 8}},
};

class SmsSplit : public ::testing::TestWithParam<tSplitCase> {};

TEST_P(SmsSplit, CutsTheTextIntoNumberedParts) {
    const tSplitCase& c = GetParam();
    std::vector<tSmsPart> parts;
    const tSmsError e = SplitSms(Message(c.text, c.coding, c.wide), parts);
    ASSERT_TRUE(e.Ok()) << SmsErrorText(e);
    ASSERT_EQ(parts.size(), c.bodies.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const tSmsPart& part = parts[k];
        EXPECT_EQ(part.UserData.Body.size(), c.bodies[k]) << "part " << k + 1;
        EXPECT_EQ(ReadDcs(part.DCS).Coding, c.chosen);
        const tSmsConcat expected =
            parts.size() == 1 ? tSmsConcat{}
                              : tSmsConcat{static_cast<std::uint16_t>(c.wide ? 0xBEEF : 0x42),
                                           c.wide, static_cast<std::uint8_t>(parts.size()),
                                           static_cast<std::uint8_t>(k + 1)};
        EXPECT_EQ(part.UserData.Concat, expected) << "part " << k + 1;
        std::string pdu;
        EXPECT_TRUE(EncodeSmsPart(part, pdu).Ok()) << "part " << k + 1;
    }
}

TEST_P(SmsSplit, ThePartsReadAsTheTextAgain) {
    const tSplitCase& c = GetParam();
    const tSmsLongMsg read = SentAndRead(Message(c.text, c.coding, c.wide));
    EXPECT_EQ(read.Text, c.text);
    EXPECT_TRUE(read.Complete());
    EXPECT_TRUE(read.TextFault.Ok());
    EXPECT_EQ(read.Coding, c.chosen);
    EXPECT_EQ(read.Parts, c.bodies.size());
}

INSTANTIATE_TEST_SUITE_P(Texts, SmsSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmsSplitLimits, ASetHolds255PartsAndNoMore) {
    std::vector<tSmsPart> parts;
    ASSERT_TRUE(SplitSms(Message(std::string(std::size_t{153} * 255, 'a')), parts).Ok());
    EXPECT_EQ(parts.size(), 255u);
    EXPECT_EQ(parts.back().UserData.Concat.Sequence, 255);
    const tSmsError e = SplitSms(Message(std::string(153 * 255 + 1, 'a')), parts);
    EXPECT_EQ(e.Fault, tSmsFault::TooManyParts);
    EXPECT_EQ(e.Index, 256u);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(SmsErrorText(e), "the text needs 256 parts, more than 255");
}

TEST(SmsSplitLimits, Forced7BitRefusesTheFirstCharacterTheAlphabetLacks) {
    std::vector<tSmsPart> parts;
    const tSmsError e = SplitSms(Message("Grüße aus 東京", tSmsCoding::Gsm7), parts);
    EXPECT_EQ(e.Fault, tSmsFault::NotInGsmAlphabet);
    EXPECT_EQ(e.Index, 10u);
    EXPECT_EQ(e.Character, U'東');
    EXPECT_TRUE(parts.empty());
    EXPECT_TRUE(SplitSms(Message("Grüße aus 東京"), parts).Ok());
    EXPECT_EQ(ReadDcs(parts.at(0).DCS).Coding, tSmsCoding::Ucs2);
}

TEST(SmsSplitLimits, TextThatIsNoUtf8IsRefusedInEveryTextCoding) {
    for (const tSmsCoding coding : {C::Auto, C::Gsm7, C::Ucs2}) {
        std::vector<tSmsPart> parts;
        const tSmsError e = SplitSms(Message("ok \xC3(", coding), parts);
        EXPECT_EQ(e.Fault, tSmsFault::BadUtf8);
        EXPECT_EQ(e.Index, 3u);
    }
    std::vector<tSmsPart> parts;
    EXPECT_TRUE(SplitSms(Message("ok \xC3(", C::Data8), parts).Ok());
}

TEST(SmsSplitLimits, AnAddressThePduCannotCarrySendsNothing) {
    tSmsLongMsg msg = Message(std::string(200, 'a'));
    msg.Address = {kAddrUnknown, "0170-1234"};
    std::vector<std::string> pdus = {"old"};
    const tSmsError e = EncodeSms(msg, pdus);
    EXPECT_EQ(e.Fault, tSmsFault::BadAddress);
    EXPECT_EQ(e.Index, 4u);
    EXPECT_TRUE(pdus.empty());
}

TEST(SmsSplitLimits, TheFieldsOfTheMessageGoIntoEveryPart) {
    tSmsLongMsg msg = Message(std::string(200, 'a'));
    msg.Class = tSmsClass::Flash;
    msg.PID = 0x41;
    msg.MsgRef = 9;
    msg.VPFormat = kRelativeValidity;
    msg.VPDays = 4;
    std::vector<std::string> pdus;
    ASSERT_TRUE(EncodeSms(msg, pdus).Ok());
    ASSERT_EQ(pdus.size(), 2u);
    for (const std::string& pdu : pdus) {
        // SMS-SUBMIT with header and relative validity, reference 9, the
        // address, PID 41, DCS 10 (class 0), validity AA (4 days)
        EXPECT_EQ(pdu.substr(0, 26),
                  "51090C91947110325476411"
                  "0AA")
            << pdu;
        EXPECT_EQ(pdu.back(), '\x1A');
    }
}

// ---------------------------------------------------------------------------
// Joining

tSmsPart Part(std::uint8_t dcs, std::vector<std::uint8_t> body, std::uint8_t sequence) {
    tSmsPart part;
    part.Type = tSmsPduType::Deliver;
    part.DCS = dcs;
    part.UserData.Concat = {5, false, 3, sequence};
    part.UserData.Body = std::move(body);
    return part;
}

TEST(SmsJoin, ASurrogatePairCutByTheSenderIsJoinedWhole) {
    const std::optional<tSmsPart> parts[] = {Part(0x08, {0x00, 0x41, 0xD8, 0x3D}, 1),
                                             Part(0x08, {0xDE, 0x00}, 2),
                                             Part(0x08, {0x00, 0x42}, 3)};
    const tSmsLongMsg msg = JoinSmsParts(parts);
    EXPECT_EQ(msg.Text, "A😀B");
    EXPECT_TRUE(msg.TextFault.Ok());
}

TEST(SmsJoin, HalfAPairBesideAMissingPartIsShownAndReported) {
    const std::optional<tSmsPart> parts[] = {Part(0x08, {0x00, 0x41, 0xD8, 0x3D}, 1), std::nullopt,
                                             Part(0x08, {0x00, 0x42}, 3)};
    const tSmsLongMsg msg = JoinSmsParts(parts);
    EXPECT_EQ(msg.Text, "A\uFFFDB");
    EXPECT_EQ(msg.TextFault.Fault, tSmsFault::UnpairedSurrogate);
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{2}));
    EXPECT_FALSE(msg.Complete());
    EXPECT_EQ(msg.Parts, 3);
}

TEST(SmsJoin, PartsOfDifferentCodingsAreEachReadInTheirOwn) {
    const std::optional<tSmsPart> parts[] = {Part(0x00, {0x61, 0x1B}, 1),  // a ESC
                                             Part(0x08, {0x04, 0x36}, 2),  // ж
                                             Part(0x04, {0x21}, 3)};       // !
    EXPECT_EQ(JoinSmsParts(parts).Text, "a ж!");
}

TEST(SmsJoin, TheFieldsComeFromTheFirstPartThere) {
    tSmsPart second = Part(0x18, {0x00, 0x41}, 2);
    second.Address = {kAddrAlphanumeric, "BANK"};
    second.TimeStamp = 45000;
    second.TimeZone = -4;
    second.VPFormat = kTimeStamp;
    const std::optional<tSmsPart> parts[] = {std::nullopt, second, std::nullopt};
    const tSmsLongMsg msg = JoinSmsParts(parts);
    EXPECT_EQ(msg.Type, tSmsPduType::Deliver);
    EXPECT_EQ(msg.Address, second.Address);
    EXPECT_EQ(msg.Coding, tSmsCoding::Ucs2);
    EXPECT_EQ(msg.Class, tSmsClass::Flash);
    EXPECT_DOUBLE_EQ(msg.TimeStamp, 45000);
    EXPECT_EQ(msg.TimeZone, -4);
    EXPECT_EQ(msg.Reference, 5);
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{1, 3}));
    EXPECT_EQ(msg.Text, "A");
}

}  // namespace
}  // namespace wirelab
