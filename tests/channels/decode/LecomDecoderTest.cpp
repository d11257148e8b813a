#include "channels/decode/LecomDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/channels/decode/Decoding.h"
#include "tests/channels/lecom/LecomGolden.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using namespace lecomtest;
using test::Bytes;
using test::BytesOf;
using test::Joined;
using test::Only;

using LecomDecoding = test::DecodingFixture<tLecomDecoder>;

// What a receiver reads of a record the layer sent: the subcode only in the
// extended form, no code with ACK and NAK, and EOT for a reply without a value.
tLecomMsg AsReceived(const SendCase& c) {
    tLecomMsg want = c.msg;
    if (!c.extended) want.SubCode = 0;
    const std::string_view text = want.StrVal.View();
    if (want.Kind == lkRead && !c.master) {
        if (text.empty()) want.StrVal.Assign(std::string(1, EOT));
        if (!text.empty() && (text[0] == ACK || text[0] == NAK)) want.Code = kAnyCode;
    }
    if (c.master && want.Kind == lkRead) want.ValType = kAnyType;
    return want;
}

struct LecomDecodingGolden : LecomDecoding, ::testing::WithParamInterface<SendCase> {};

TEST_P(LecomDecodingGolden, ReadsWhatTheLayerSends) {
    const SendCase& c = GetParam();
    for (std::size_t piece : {0, 1}) {
        const std::string wire = WireOf(c);
        const std::vector<tDecoded> items = Decoded(wire, piece);
        EXPECT_EQ(Joined(items), BytesOf(wire));
        const std::vector<tLecomTelegram> telegrams = Only<tLecomTelegram>(items);
        // Without a code a request is no telegram, and a reply of another kind is none.
        if (c.msg.Kind > lkWrite || (!c.master && wire.empty())) {
            EXPECT_TRUE(telegrams.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << "piece " << piece;
        ASSERT_EQ(telegrams.size(), 1u);
        const tLecomTelegram& t = telegrams[0];
        EXPECT_EQ(t.request, c.master);
        if (c.master) {
            EXPECT_EQ(t.node, 2);
        }
        ExpectSameRecord(t.record, AsReceived(c));
        EXPECT_EQ(t.fault, "");
        const bool carriesBcc = wire.find(ETX) != std::string::npos;
        EXPECT_EQ(t.bcc, carriesBcc ? tCheck::Good : tCheck::None);
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, LecomDecodingGolden, ::testing::ValuesIn(kTelegrams),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kWriteWord{EOT, '0', '2', STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40};
const std::string kReplyWord{STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40};

TEST_F(LecomDecoding, AWriteRequestIsOneRequestNotAlsoAReply) {
    const std::vector<tLecomTelegram> telegrams = Only<tLecomTelegram>(Decoded(kWriteWord));
    ASSERT_EQ(telegrams.size(), 1u);
    EXPECT_TRUE(telegrams[0].request);
    EXPECT_EQ(telegrams[0].record.Kind, lkWrite);
}

TEST_F(LecomDecoding, AWrongBccIsShownWithTheRecord) {
    std::string wire = kReplyWord;
    wire.back() = 0x41;
    const std::vector<tLecomTelegram> telegrams = Only<tLecomTelegram>(Decoded(wire));
    ASSERT_EQ(telegrams.size(), 1u);
    EXPECT_EQ(telegrams[0].bcc, tCheck::Bad);
    EXPECT_EQ(telegrams[0].fault, "BCC Error");
    EXPECT_EQ(telegrams[0].record.WordVal, 0x5678);
}

TEST_F(LecomDecoding, ABccOfTheValueOfNakStaysWithItsReply) {
    const std::string wire{STX, '0', '7', 'S', 'a', 'a', 'B', ETX, NAK};  // BCC 0x15
    const std::vector<tDecoded> items = Decoded(wire);
    ASSERT_EQ(items.size(), 1u);
    const auto* telegram = std::get_if<tLecomTelegram>(&items[0].what);
    ASSERT_NE(telegram, nullptr);
    EXPECT_EQ(telegram->record.StrVal.View(), "aaB");
    EXPECT_EQ(telegram->bcc, tCheck::Good);
}

TEST_F(LecomDecoding, RequestsForEveryNodeAreRead) {
    const std::vector<tLecomTelegram> telegrams = Only<tLecomTelegram>(
        Decoded(std::string{EOT, '1', '7', '0', '7', ENQ, EOT, '0', '0', '0', '7', ENQ}));
    ASSERT_EQ(telegrams.size(), 2u);
    EXPECT_EQ(telegrams[0].node, 17);
    EXPECT_EQ(telegrams[1].node, 0);
}

// Both directions of a link in one stream, with noise and a broken telegram between
// them: each telegram once, the rest as bytes of none.
TEST_F(LecomDecoding, AMixedStreamGivesEachTelegramOnce) {
    const std::string read{EOT, EOT, '0', '2', '0', '7', ENQ};  // a repeated EOT
    const std::string broken{STX, '0', '7', 'H', '5', ENQ};     // cut by ENQ: dropped
    const std::string stream = "xy" + read + std::string{ACK} + kWriteWord + broken + read +
                               std::string{STX, '0', '7', EOT} + kReplyWord + "z";
    for (std::size_t piece : {0, 1, 4}) {
        const std::vector<tDecoded> items = Decoded(stream, piece);
        EXPECT_EQ(Joined(items), BytesOf(stream));
        const std::vector<tLecomTelegram> telegrams = Only<tLecomTelegram>(items);
        ASSERT_EQ(telegrams.size(), 6u) << "piece " << piece;
        EXPECT_TRUE(telegrams[0].request);
        EXPECT_EQ(telegrams[1].record.StrVal.View(), std::string(1, ACK));
        EXPECT_TRUE(telegrams[2].request);
        EXPECT_EQ(telegrams[2].record.WordVal, 0x5678);
        EXPECT_TRUE(telegrams[3].request);
        EXPECT_EQ(telegrams[4].record.StrVal.View(), std::string(1, EOT));  // unknown code
        EXPECT_FALSE(telegrams[5].request);
        EXPECT_EQ(telegrams[5].bcc, tCheck::Good);
    }
}

TEST_F(LecomDecoding, EveryByteComesOutOnceInOrder) {
    std::mt19937 random(2602);
    for (int round = 0; round < 20; ++round) {
        std::string stream;
        for (int part = 0; part < 30; ++part) {
            std::string piece = WireOf(kTelegrams[random() % kTelegrams.size()]);
            if (!piece.empty() && random() % 4 == 0) {
                char& byte = piece[random() % piece.size()];
                byte = static_cast<char>(byte ^ (1 << (random() % 8)));
            }
            if (!piece.empty() && random() % 3 == 0) piece.resize(random() % piece.size());
            stream += piece;
            for (unsigned n = random() % 3; n > 0; --n) stream += static_cast<char>(random() % 256);
        }
        EXPECT_EQ(Joined(Decoded(stream, random() % 9)), BytesOf(stream)) << "round " << round;
    }
}

}  // namespace
}  // namespace wirelab
