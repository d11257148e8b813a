// The reassembler joins the golden sets in every order, reports a set with a
// part missing after its time-out, drops duplicates and keeps two sets with
// one reference apart. Time moves only by tTimer::TickAll().
#include "channels/sms/SmsReassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "channels/core/Timer.h"
#include "tests/support/SmsGolden.h"

namespace wirelab {
namespace {

constexpr std::int32_t kTimeOut = 20 * tTimer::kStep;

tSmsPart Decoded(const std::string& pdu) {
    tSmsPart part;
    const tSmsError e = DecodeSmsPart(pdu, part);
    EXPECT_TRUE(e.Ok()) << SmsErrorText(e);
    return part;
}

void Tick(std::int32_t ms) {
    for (std::int32_t t = 0; t < ms; t += tTimer::kStep) tTimer::TickAll();
}

struct tSetCase {
    const char* name;  // the golden parts are name_1, name_2, ...
    std::size_t parts;
    tSmsAddress sender;
    std::uint16_t reference;
    bool wide;
    std::string text;
    std::vector<std::string> missingText;  // the text with part k + 1 missing
};

void PrintTo(const tSetCase& c, std::ostream* os) {
    *os << c.name;
}

const tSetCase kSets[] = {
    {"Set8BitReference2Parts", 2, kPhone, 0x2A, false, "Hello world", {"world", "Hello "}},
    {"Set16BitReference2Parts", 2, kPhone, 0x1234, true, "Hello world", {"world", "Hello "}},
    {"Set8BitReference3Parts", 3, kBank, 0x07, false, "Жизнь!", {"знь!", "Жиь!", "Жизн"}},
    // the euro sign whose escape ends part 2 comes whole when both are there
    {"Set16BitReference3Parts",
     3,
     kPhone,
     0xBEEF,
     true,
     "Pay 12€ now",
     {"12€ now", "Pay e now", "Pay 12 "}},
};

class SmsSet : public ::testing::TestWithParam<tSetCase> {
protected:
    tSmsPart PartNo(std::size_t k) const {
        return Decoded(Golden(std::string(GetParam().name) + std::to_string(k)).pdu);
    }

    void ExpectFields(const tSmsLongMsg& msg) const {
        EXPECT_EQ(msg.Type, tSmsPduType::Deliver);
        EXPECT_EQ(msg.Address, GetParam().sender);
        EXPECT_EQ(msg.Reference, GetParam().reference);
        EXPECT_EQ(msg.WideReference, GetParam().wide);
        EXPECT_EQ(msg.Parts, GetParam().parts);
        EXPECT_DOUBLE_EQ(msg.TimeStamp, kGoldenStamp);
    }
};

TEST_P(SmsSet, ComesWholeFromItsPartsInEveryOrder) {
    std::vector<std::size_t> order(GetParam().parts);
    std::iota(order.begin(), order.end(), 1);
    do {
        tSmsReassembler joiner(kTimeOut);
        tSmsLongMsg msg;
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            joiner.Add(PartNo(order[k]));
            EXPECT_FALSE(joiner.Take(msg));
            EXPECT_EQ(joiner.Waiting(), 1u);
        }
        joiner.Add(PartNo(order.back()));
        ASSERT_TRUE(joiner.Take(msg));
        EXPECT_EQ(msg.Text, GetParam().text);
        EXPECT_TRUE(msg.Complete());
        ExpectFields(msg);
        EXPECT_EQ(joiner.Waiting(), 0u);
        EXPECT_FALSE(joiner.Take(msg));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_P(SmsSet, WithAPartMissingComesAfterTheTimeOutAsItIs) {
    for (std::size_t missing = 1; missing <= GetParam().parts; ++missing) {
        std::vector<std::size_t> order;
        for (std::size_t k = 1; k <= GetParam().parts; ++k)
            if (k != missing) order.push_back(k);
        do {
            tSmsReassembler joiner(kTimeOut);
            tSmsLongMsg msg;
            for (const std::size_t k : order) joiner.Add(PartNo(k));
            Tick(kTimeOut - tTimer::kStep);
            EXPECT_FALSE(joiner.Take(msg)) << "missing " << missing;
            Tick(tTimer::kStep);
            ASSERT_TRUE(joiner.Take(msg)) << "missing " << missing;
            EXPECT_EQ(msg.Text, GetParam().missingText[missing - 1]);
            EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(missing)}));
            EXPECT_FALSE(msg.Complete());
            ExpectFields(msg);
            EXPECT_EQ(joiner.Waiting(), 0u);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_P(SmsSet, DropsAPartThatCameTwiceEvenAfterTheSetWasComplete) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(PartNo(1));
    joiner.Add(PartNo(1));
    for (std::size_t k = 2; k <= GetParam().parts; ++k) joiner.Add(PartNo(k));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, GetParam().text);
    joiner.Add(PartNo(1));
    joiner.Add(PartNo(GetParam().parts));
    EXPECT_FALSE(joiner.Take(msg));
    EXPECT_EQ(joiner.Waiting(), 0u);
    Tick(kTimeOut);
    EXPECT_FALSE(joiner.Take(msg));
}

INSTANTIATE_TEST_SUITE_P(Goldens, SmsSet, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sets made up here: deliver parts from one sender with bodies of septets.

tSmsPart Part(std::uint16_t reference, std::uint8_t total, std::uint8_t sequence,
              const std::string& text, const std::string& sender = "491701234567") {
    tSmsPart part;
    part.Type = tSmsPduType::Deliver;
    part.Address = {kAddrInternational, sender};
    part.VPFormat = kTimeStamp;
    part.UserData.Concat = {reference, false, total, sequence};
    part.UserData.Body.assign(text.begin(), text.end());  // letters are their own septets
    return part;
}

TEST(SmsReassembler, AMessageWithoutHeaderComesAtOnce) {
    tSmsReassembler joiner;
    tSmsLongMsg msg;
    joiner.Add(Decoded(Golden("Ucs2Cyrillic").pdu));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "Привет");
    EXPECT_EQ(msg.Parts, 1);
    EXPECT_TRUE(msg.Complete());
    EXPECT_EQ(joiner.Waiting(), 0u);
}

TEST(SmsReassembler, APartMadeWithNumbersThatMakeNoSenseComesAlone) {
    tSmsReassembler joiner;
    tSmsLongMsg msg;
    for (const auto& [total, sequence] : {std::pair{2, 0}, std::pair{2, 3}, std::pair{0, 1}}) {
        joiner.Add(
            Part(7, static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(sequence), "x"));
        ASSERT_TRUE(joiner.Take(msg));
        EXPECT_EQ(msg.Text, "x");
    }
    EXPECT_EQ(joiner.Waiting(), 0u);
}

TEST(SmsReassembler, AReferenceReusedForANewSetEndsTheOldOne) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(Part(7, 2, 1, "AAA"));
    joiner.Add(Part(7, 2, 1, "BBB"));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "AAA");
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{2}));
    EXPECT_FALSE(joiner.Take(msg));
    joiner.Add(Part(7, 2, 2, "CCC"));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "BBBCCC");
    EXPECT_TRUE(msg.Complete());
}

TEST(SmsReassembler, OneReferenceOfTwoSendersOrTwoTotalsMakesTwoSets) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(Part(7, 2, 1, "A1", "111"));
    joiner.Add(Part(7, 2, 1, "B1", "222"));
    joiner.Add(Part(7, 3, 1, "C1", "111"));
    EXPECT_EQ(joiner.Waiting(), 3u);
    joiner.Add(Part(7, 2, 2, "B2", "222"));
    joiner.Add(Part(7, 2, 2, "A2", "111"));
    joiner.Add(Part(7, 3, 3, "C3", "111"));
    joiner.Add(Part(7, 3, 2, "C2", "111"));
    std::vector<std::string> texts;
    while (joiner.Take(msg)) texts.push_back(msg.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"B1B2", "A1A2", "C1C2C3"}));
}

TEST(SmsReassembler, EachNewPartGivesItsSetTheWholeTimeOutAgain) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(Part(9, 3, 1, "a"));
    Tick(kTimeOut - tTimer::kStep);
    joiner.Add(Part(9, 3, 3, "c"));
    Tick(kTimeOut - tTimer::kStep);
    EXPECT_FALSE(joiner.Take(msg));
    Tick(tTimer::kStep);
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "ac");
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{2}));
}

TEST(SmsReassembler, TheDefaultTimeOutIsFiveMinutes) {
    tSmsReassembler joiner;
    tSmsLongMsg msg;
    joiner.Add(Part(9, 2, 1, "a"));
    const std::int32_t steps = tSmsReassembler::kDefaultTimeOut / tTimer::kStep;
    for (std::int32_t k = 0; k + 1 < steps; ++k) tTimer::TickAll();
    EXPECT_FALSE(joiner.Take(msg));
    Tick(2 * tTimer::kStep);
    EXPECT_TRUE(joiner.Take(msg));
}

TEST(SmsReassembler, MoreSetsThanItKeepsMakeTheOldestComeAsItIs) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    for (std::uint16_t ref = 0; ref < tSmsReassembler::kMaxSets; ++ref)
        joiner.Add(Part(ref, 2, 1, "x"));
    EXPECT_FALSE(joiner.Take(msg));
    joiner.Add(Part(500, 2, 1, "y"));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Reference, 0);
    EXPECT_FALSE(msg.Complete());
    EXPECT_EQ(joiner.Waiting(), tSmsReassembler::kMaxSets);
}

// Sets that completed are kept only to spot late duplicates: a set still
// collecting keeps its place before them, however many complete meanwhile.
TEST(SmsReassembler, FinishedSetsMakeRoomBeforeASetStillCollecting) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(Part(1000, 2, 1, "slow "));
    std::vector<std::string> texts;
    for (std::uint16_t ref = 0; ref < 40; ++ref) {
        joiner.Add(Part(ref, 2, 2, "b"));
        joiner.Add(Part(ref, 2, 1, "a"));
        while (joiner.Take(msg)) texts.push_back(msg.Text);
    }
    EXPECT_EQ(texts, std::vector<std::string>(40, "ab"));
    joiner.Add(Part(1000, 2, 2, "part"));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "slow part");
    EXPECT_TRUE(msg.Complete());
    EXPECT_EQ(joiner.Waiting(), 0u);
}

TEST(SmsReassembler, FlushGivesEveryWaitingSetInTheOrderItBegan) {
    tSmsReassembler joiner(kTimeOut);
    tSmsLongMsg msg;
    joiner.Add(Part(1, 2, 2, "b"));
    joiner.Add(Part(2, 3, 1, "x"));
    joiner.Add(Part(3, 1, 1, "whole"));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, "whole");
    joiner.Flush();
    EXPECT_EQ(joiner.Waiting(), 0u);
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Reference, 1);
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{1}));
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Reference, 2);
    EXPECT_EQ(msg.Missing, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_FALSE(joiner.Take(msg));
}

TEST(SmsReassembler, ALongTextSentGoesThroughWhole) {
    tSmsLongMsg sent;
    sent.Type = tSmsPduType::Deliver;
    sent.Address = kBank;
    sent.TimeStamp = kGoldenStamp;
    sent.Reference = 77;
    for (int k = 0; k < 40; ++k) sent.Text += "Straße №" + std::to_string(k) + " 😀 ";
    std::vector<std::string> pdus;
    ASSERT_TRUE(EncodeSms(sent, pdus).Ok());
    ASSERT_GT(pdus.size(), 3u);
    std::reverse(pdus.begin(), pdus.end());
    tSmsReassembler joiner;
    for (const std::string& pdu : pdus) joiner.Add(Decoded(pdu));
    tSmsLongMsg msg;
    ASSERT_TRUE(joiner.Take(msg));
    EXPECT_EQ(msg.Text, sent.Text);
    EXPECT_EQ(msg.Parts, pdus.size());
    EXPECT_EQ(msg.Coding, tSmsCoding::Ucs2);
}

}  // namespace
}  // namespace wirelab
