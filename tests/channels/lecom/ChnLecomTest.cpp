#include "channels/lecom/ChnLecom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/channels/lecom/LecomGolden.h"
#include "tests/channels/lecom/LecomRecords.h"
#include "tests/support/Codes.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using namespace lecomtest;

// A LECOM layer over a scripted line that the test feeds.
struct LecomOverScript : tChnLecom {
    ScriptedLine* line = new ScriptedLine;  // owned as the next layer
    LecomOverScript() { next_ = line; }
    void SetReceiveState(std::uint16_t state) { receiveReady_ = state; }
};

const char* kMaster = "NAM=LECOM NOD=1 DNO=2 SCD=OFF LSB=1000 MAS=MASTER";
const char* kSlave = "NAM=LECOM NOD=2 DNO=1 SCD=OFF LSB=1000 MAS=SLAVE";

// A LECOM layer over the scripted line, or over the simulated line as side A of it.
struct LecomLayer : RegistryFixture {
    std::unique_ptr<test::SimLine> sim;
    ChnPtr owner;
    tChnLecom* layer = nullptr;
    LecomOverScript* scripted = nullptr;
    alignas(tLecomMsg) std::uint8_t buffer[32] = {};

    ScriptedLine& Line() { return *scripted->line; }
    void MakeUnconnected(const std::string& params, bool overMailbox = false) {
        owner.reset();
        sim.reset();
        scripted = nullptr;
        std::string all = params;
        if (overMailbox) {
            sim = std::make_unique<test::SimLine>();
            all += " " + sim->Params('A');
            layer = new tChnLecom;
        } else {
            layer = scripted = new LecomOverScript;
        }
        owner.reset(layer);
        layer->ChSetParam(all);
        ASSERT_EQ(layer->ChResult(), 0);
    }
    tLecomMsg Record() const {
        tLecomMsg m;
        std::memcpy(&m, buffer, sizeof m);
        return m;
    }
    void Make(const std::string& params, bool overMailbox = false) {
        MakeUnconnected(params, overMailbox);
        layer->ChReceiveBuffer(buffer, sizeof buffer);
        layer->ChOpen();
        layer->ChConnect();
        ASSERT_EQ(layer->ChResult(), 0);
        ASSERT_EQ(layer->ChState(), kStateConnected);
    }
    std::string Sent(const tLecomMsg& msg) {
        Line().sent.clear();
        layer->ChSend(&msg, 0);
        EXPECT_EQ(layer->ChSendResult(), 0);
        return Line().sent.empty() ? kNothingSent : Line().sent.back();
    }
    // Feeds bytes and ticks once; the receive state.
    std::uint16_t Feed(const std::string& bytes) {
        Put(bytes);
        return layer->ChReceiveReady();
    }
    void Put(const std::string& bytes) {
        if (scripted != nullptr) return Line().Feed(bytes);
        for (char c : bytes) sim->toA.Put(static_cast<std::uint8_t>(c));
    }
    void Collect() {
        std::uint16_t length = 9;
        layer->ChReceive(length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(layer->ChReceiveResult(), 0);
    }
};

// --- sending: the telegram built from a record ---------------------------------------

struct LecomSend : LecomLayer, ::testing::WithParamInterface<SendCase> {};

TEST_P(LecomSend, Telegram) {
    const SendCase& c = GetParam();
    Make(std::string(c.master ? kMaster : kSlave) + (c.extended ? " SCD=ON" : ""));
    EXPECT_EQ(Sent(c.msg), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Golden, LecomSend, ::testing::ValuesIn(kTelegrams),
                         [](const auto& info) { return std::string(info.param.name); });

using LecomSendErrors = LecomLayer;

TEST_F(LecomSendErrors, NotConnected) {
    MakeUnconnected(kMaster);
    const tLecomMsg msg = Msg(7, lkRead);
    layer->ChSend(&msg, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kNotConnect);
    EXPECT_TRUE(Line().sent.empty());
}

TEST_F(LecomSendErrors, TelegramMustLeaveTwoCellsOfTheSendBuffer) {
    Make(std::string(kMaster) + " LSB=8");  // a read request is 6 bytes
    const tLecomMsg msg = Msg(7, lkRead);
    EXPECT_EQ(Sent(msg), std::string({EOT, '0', '2', '0', '7', ENQ}));

    layer->ChSetParam("LSB=7");
    Line().sent.clear();
    layer->ChSend(&msg, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    EXPECT_TRUE(Line().sent.empty());
}

TEST_F(LecomSendErrors, LongStringDoesNotFitLsb10) {
    Make(std::string(kMaster) + " LSB=10");
    const tLecomMsg msg = Str("ABCDEFGHIJKLMNO");
    Line().sent.clear();
    layer->ChSend(&msg, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    EXPECT_TRUE(Line().sent.empty());
}

TEST_F(LecomSendErrors, RecordsWithoutAWireFormAreRefused) {
    Make(kMaster);
    tLecomMsg unknownType = Msg(7, lkWrite, 6);
    tLecomMsg codeTooLarge = Msg(6230, lkRead);
    for (const tLecomMsg* msg : {&unknownType, &codeTooLarge}) {
        layer->ChSend(msg, 0);
        EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    }
    layer->ChDestNode(256);
    const tLecomMsg read = Msg(7, lkRead);
    layer->ChSend(&read, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    EXPECT_TRUE(Line().sent.empty());
}

TEST_F(LecomSendErrors, WithoutSendBufferTheSendIsRefused) {
    Make("MAS=MASTER DNO=2");
    const tLecomMsg msg = Msg(7, lkRead);
    layer->ChSend(&msg, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    EXPECT_TRUE(Line().sent.empty());
}

// The record comes in a buffer of exactly `length` bytes (a whole record for 0), so a
// layer that read a whole record from a shorter one would read past its end.
struct LengthCase {
    std::uint16_t length;
    bool sent;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << "length " << c.length;
}

struct LecomSendLength : LecomLayer, ::testing::WithParamInterface<LengthCase> {};

TEST_P(LecomSendLength, ShorterThanARecordIsRefused) {
    Make(kMaster);
    const tLecomMsg msg = Msg(7, lkRead);
    const std::uint16_t length = GetParam().length;
    std::vector<std::uint8_t> bytes(length == 0 ? sizeof msg : length, 0);
    std::memcpy(bytes.data(), &msg, std::min(bytes.size(), sizeof msg));
    layer->ChSend(bytes.data(), length);
    if (GetParam().sent) {
        EXPECT_EQ(layer->ChSendResult(), 0);
        EXPECT_EQ(Line().sent,
                  std::vector<std::string>{std::string({EOT, '0', '2', '0', '7', ENQ})});
    } else {
        EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
        EXPECT_TRUE(Line().sent.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LecomSendLength,
                         ::testing::Values(LengthCase{0, true}, LengthCase{1, false},
                                           LengthCase{3, false}, LengthCase{4, false},
                                           LengthCase{8, false},
                                           LengthCase{sizeof(tLecomMsg) - 1, false},
                                           LengthCase{sizeof(tLecomMsg), true},
                                           LengthCase{32, true}));

// A framed-packet layer put over LECOM hands down its frame, not a record.
TEST_F(LecomSendErrors, AFrameFromAPacketLayerAboveIsRefused) {
    test::SimLine line;
    ChnPtr top(ChnCollection->CreateByName("PRT"));
    top->ChSetParam("NAM=PRT NOD=1 DNO=2 LSB=17 NAM=LECOM NOD=1 DNO=2 LSB=1000 MAS=MASTER " +
                    line.Params('A'));
    ASSERT_EQ(top->ChResult(), 0);
    top->ChOpen();
    top->ChConnect();
    ASSERT_EQ(top->ChState(), kStateConnected);
    top->ChSend("abc", 3);
    EXPECT_EQ(top->ChSendResult(), kLecom | kGlobalError);
    EXPECT_EQ(line.toB.DataCount(), 0);
}

TEST_F(LecomSendErrors, ExtendedFormCarriesCodesUpTo6229) {
    Make(std::string(kMaster) + " SCD=ON");
    EXPECT_EQ(Sent(Extended(Msg(6229, lkRead), 0xAB)),
              std::string({EOT, '0', '2', '!', '1', '8', '5', '5', 'A', 'B', ENQ}));
}

// Records whose telegram no receiver would take, this layer's included: the sender
// learns it from the send result instead of waiting for an answer that cannot come.
struct RefusedCase {
    const char* name;
    bool master;
    bool extended;
    tLecomMsg msg;
    std::uint16_t destination = 2;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

struct LecomSendRefused : LecomLayer, ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LecomSendRefused, NothingIsSent) {
    const RefusedCase& c = GetParam();
    Make(std::string(c.master ? kMaster : kSlave) + (c.extended ? " SCD=ON" : ""));
    layer->ChDestNode(c.destination);
    layer->ChSend(&c.msg, 0);
    EXPECT_EQ(layer->ChSendResult(), kLecom | kGlobalError);
    EXPECT_TRUE(Line().sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    NoWireForm, LecomSendRefused,
    ::testing::Values(
        // 5539 = 7 x 790 + 9: the second code character would be DEL
        RefusedCase{"ReadOfCode5539", true, false, Msg(5539, lkRead)},
        RefusedCase{"ReadOfCode6229", true, false, Msg(6229, lkRead)},
        RefusedCase{"ReplyOfCode5539", false, false, WithCode(Word(1), 5539)},
        RefusedCase{"UnknownCodeReplyOf5539", false, false, WithCode(Control(EOT), 5539)},
        RefusedCase{"ExtendedReadOfCode6230", true, true, Msg(6230, lkRead)},
        RefusedCase{"ExtendedReplyOfCode65535", false, true, WithCode(Word(1), 65535)},
        RefusedCase{"RealNotANumber", true, false, Real(std::nan(""))},
        RefusedCase{"RealInfinity", false, false, Real(HUGE_VAL)},
        RefusedCase{"RealTooLongForEveryText", true, false, Real(-DBL_MAX)},
        // the address digits would be ':' and '0'
        RefusedCase{"RequestToNode100", true, false, Msg(7, lkRead), 100},
        RefusedCase{"RequestToNode255", true, false, Msg(7, lkRead), 255}),
    [](const auto& info) { return std::string(info.param.name); });

// --- receiving: every state of the receive tables -------------------------------------

constexpr int kError = -1;  // a byte that comes with a receive error from below

struct StateCase {
    const char* name;
    bool master;
    std::string prefix;   // bytes that lead to the state under test
    int unit;             // the unit fed in that state
    std::uint16_t state;  // receive state afterwards
    std::uint8_t error;   // low byte of the receive result, 0 none
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

struct LecomStates : LecomLayer, ::testing::WithParamInterface<StateCase> {};

TEST_P(LecomStates, Transition) {
    const StateCase& c = GetParam();
    Make(c.master ? kMaster : kSlave);
    Feed(c.prefix);
    ASSERT_EQ(layer->ChReceiveResult(), 0);
    if (c.unit == kError) {
        Line().FeedError('0');
    } else {
        Line().Feed(std::string(1, static_cast<char>(c.unit)));
    }
    EXPECT_EQ(layer->ChReceiveReady(), c.state);
    EXPECT_EQ(layer->ChReceiveResult(), c.error ? kLecom | c.error : 0);
    EXPECT_TRUE(Line().input.empty());
}

const std::string M2 = "";               // master: wait reply
const std::string M3 = {STX};            // code
const std::string M3x = {STX, '!'};      // code, extended
const std::string M4 = {STX, '0'};       // code 2
const std::string M5 = {STX, '0', '7'};  // value start
const std::string S20 = "";
const std::string S21 = {EOT};
const std::string S22 = {EOT, '0'};
const std::string S23 = {EOT, '0', '2'};
const std::string S3 = {EOT, '0', '2', STX};

StateCase Row(const char* name, bool master, std::string prefix, int unit, std::uint16_t state,
              std::uint8_t error = 0) {
    return {name, master, std::move(prefix), unit, state, error};
}
constexpr bool M = true, S = false;

INSTANTIATE_TEST_SUITE_P(
    Table, LecomStates,
    ::testing::Values(
        // 2 wait reply
        Row("AckInWaitReply", M, M2, ACK, 0), Row("NakInWaitReply", M, M2, NAK, 0),
        Row("StxInWaitReply", M, M2, STX, 3), Row("PlainInWaitReply", M, M2, 'x', 2),
        Row("EotInWaitReply", M, M2, EOT, 2), Row("ErrorInWaitReply", M, M2, kError, 2),
        // 3 code
        Row("BangInCode", M, M3, '!', 3), Row("CodeCharInCode", M, M3, '0', 4),
        Row("OutOfRangeInCode", M, M3, ' ', 2), Row("DelInCode", M, M3, 0x7F, 2),
        Row("AckInCode", M, M3, ACK, 0, kGlobalError), Row("AckInCodeSlave", S, S3, ACK, 20),
        Row("EtxInCode", M, M3, ETX, 2), Row("ErrorInCode", M, M3, kError, 2),
        Row("StxInCode", M, M3, STX, 3), Row("EotInCodeSlave", S, S3, EOT, 21),
        Row("HexDigitInExtendedCode", M, M3x, 'a', 3),
        Row("NonHexInExtendedCode", M, M3x + "0", 'G', 2),
        Row("BangInExtendedCode", M, M3x + "00", '!', 3),
        Row("LastCodeInExtendedCode", M, M3x + "185", '5', 3),
        Row("CodeAbove6229InExtendedCode", M, M3x + "185", '6', 2),
        Row("SubcodeInExtendedCode", M, M3x + "00070", '3', 5),
        // 4 code 2
        Row("CodeCharInCode2", M, M4, '7', 5), Row("CodeAbove6229InCode2", M, {STX, '~'}, '~', 2),
        Row("DelInCode2", M, M4, 0x7F, 2), Row("NakInCode2", M, M4, NAK, 0, kGlobalError),
        Row("StxInCode2", M, M4, STX, 3),
        // 5 value start
        Row("EotInValueStart", M, M5, EOT, 0), Row("EotInValueStartSlave", S, S3 + "07", EOT, 21),
        Row("QuestionInValueStart", M, M5, '?', 10),
        Row("QuestionInValueStartSlave", S, S3 + "07", '?', 10),
        Row("HInValueStart", M, M5, 'H', 7), Row("OInValueStart", M, M5, 'O', 27),
        Row("SInValueStart", M, M5, 'S', 8), Row("DigitInValueStart", M, M5, '1', 6),
        Row("MinusInValueStart", M, M5, '-', 6),
        Row("AckInValueStart", M, M5, ACK, 0, kGlobalError), Row("StxInValueStart", M, M5, STX, 3),
        Row("EtxInValueStart", M, M5, ETX, 2), Row("EnqInValueStart", M, M5, ENQ, 2),
        Row("ErrorInValueStart", M, M5, kError, 2),
        Row("StxInValueStartSlave", S, S3 + "07", STX, 20),
        // 6 real, 7 hex, 8 string, 27 octal
        Row("PlainInReal", M, M5 + "1", '2', 6), Row("PlainInHex", M, M5 + "H", '2', 7),
        Row("PlainInString", M, M5 + "S", ' ', 8), Row("PlainInOctal", M, M5 + "O", '9', 27),
        Row("EtxInReal", M, M5 + "1", ETX, 9), Row("EtxInString", M, M5 + "S", ETX, 9),
        Row("EtxInOctal", M, M5 + "O1", ETX, 9), Row("EtxInHex", M, M5 + "H12", ETX, 9),
        Row("EtxAfterThreeDigitsInHex", M, M5 + "H123", ETX, 0, kLecomLenMsgError),
        Row("EtxAfterCommaInReal", M, M5 + "1,5", ETX, 0, kLecomNumericValueError),
        Row("EotInReal", M, M5 + "1", EOT, 0, kLecomEotError),
        Row("EotInString", M, M5 + "S", EOT, 0, kLecomEotError),
        Row("EotInHexSlave", S, S3 + "07H1", EOT, 21),
        Row("AckInString", M, M5 + "Sab", ACK, 0, kGlobalError),
        Row("NakInHex", M, M5 + "H", NAK, 0, kGlobalError),
        Row("NakInHexSlave", S, S3 + "07H", NAK, 20), Row("StxInOctal", M, M5 + "O", STX, 3),
        Row("EnqInReal", M, M5 + "1", ENQ, 2), Row("ErrorInHex", M, M5 + "H", kError, 2),
        Row("StxInRealSlave", S, S3 + "071", STX, 20),
        Row("ThirteenthInReal", M, M5 + "-1.234567E10", '1', 0, kLecomLenMsgError),
        Row("NinthInHex", M, M5 + "H12345678", '9', 0, kLecomLenMsgError),
        Row("SixteenthInString", M, M5 + "S123456789012345", 'x', 0, kLecomLenMsgError),
        Row("SixteenthInOctal", M, M5 + "O123456712345671", '1', 0, kLecomLenMsgError),
        // 9 BCC
        Row("GoodBccInBcc", M, M5 + "H0A" + ETX, 0x3D, 0),
        Row("BadBccInBcc", M, M5 + "H0A" + ETX, 0x3C, 0, kLecomBccError),
        Row("StxInBcc", M, M5 + "H0A" + ETX, STX, 0, kLecomBccError),
        Row("ErrorInBcc", M, M5 + "H0A" + ETX, kError, 0, kGlobalError),
        // 10 error reply, 11 error BCC
        Row("EtxInErrorReply", M, M5 + "?", ETX, 11),
        Row("PlainInErrorReply", M, M5 + "?", 'x', 0, kGlobalError),
        Row("ErrorInErrorReply", M, M5 + "?", kError, 0, kGlobalError),
        Row("StxInErrorReply", M, M5 + "?", STX, 3),
        Row("GoodBccInErrorBcc", M, M5 + "?" + ETX, 0x3B, 0),
        Row("BadBccInErrorBcc", M, M5 + "?" + ETX, 0x3A, 0, kLecomBccError),
        Row("ErrorInErrorBcc", M, M5 + "?" + ETX, kError, 0, kGlobalError),
        // 20 wait request
        Row("EotInWaitRequest", S, S20, EOT, 21), Row("PlainInWaitRequest", S, S20, '0', 20),
        Row("StxInWaitRequest", S, S20, STX, 20), Row("ErrorInWaitRequest", S, S20, kError, 20),
        // 21 address 1, 22 address 2
        Row("DigitInAddress1", S, S21, '0', 22), Row("EotInAddress1", S, S21, EOT, 21),
        Row("LetterInAddress1", S, S21, 'A', 20), Row("StxInAddress1", S, S21, STX, 20),
        Row("ErrorInAddress1", S, S21, kError, 20), Row("OwnNodeInAddress2", S, S22, '2', 23),
        Row("OtherNodeInAddress2", S, S22, '3', 20), Row("LetterInAddress2", S, S22, 'A', 20),
        Row("EotInAddress2", S, S22, EOT, 21), Row("ErrorInAddress2", S, S22, kError, 20),
        // 23 request
        Row("StxInRequest", S, S23, STX, 3), Row("BangInRequest", S, S23, '!', 23),
        Row("CodeCharInRequest", S, S23, '0', 24), Row("OutOfRangeInRequest", S, S23, ' ', 20),
        Row("EnqInRequest", S, S23, ENQ, 20), Row("EotInRequest", S, S23, EOT, 21),
        Row("ErrorInRequest", S, S23, kError, 20),
        Row("HexDigitInExtendedRequest", S, S23 + "!", 'F', 23),
        Row("NonHexInExtendedRequest", S, S23 + "!0", 'g', 20),
        Row("StxInExtendedRequest", S, S23 + "!0", STX, 20),
        Row("CodeAbove6229InExtendedRequest", S, S23 + "!185", '6', 20),
        Row("SubcodeInExtendedRequest", S, S23 + "!00070", '3', 26),
        // 24 read code 2, 26 wait ENQ
        Row("CodeCharInReadCode2", S, S23 + "0", '7', 26),
        Row("DelInReadCode2", S, S23 + "0", 0x7F, 20),
        Row("CodeAbove6229InReadCode2", S, S23 + "~", '~', 20),
        Row("EnqInReadCode2", S, S23 + "0", ENQ, 20), Row("EotInReadCode2", S, S23 + "0", EOT, 21),
        Row("EnqInWaitEnq", S, S23 + "07", ENQ, 0), Row("PlainInWaitEnq", S, S23 + "07", 'x', 20),
        Row("EotInWaitEnq", S, S23 + "07", EOT, 21),
        Row("ErrorInWaitEnq", S, S23 + "07", kError, 20)),
    [](const auto& info) { return std::string(info.param.name); });

using LecomReceive = LecomLayer;

TEST_F(LecomReceive, BytesInReadyWaitUntilTheRecordIsCollected) {
    Make(kMaster);
    EXPECT_EQ(Feed({ACK, NAK}), 0);
    EXPECT_EQ(Line().input.size(), 1u);
    EXPECT_EQ(layer->ChReceiveReady(), 0);
    EXPECT_EQ(Line().input.size(), 1u);
    Collect();
    EXPECT_EQ(layer->ChReceiveReady(), 0);
    ExpectSameRecord(Record(), Control(NAK));
}

TEST_F(LecomReceive, BytesInIdleStayBelow) {
    Make(kSlave);
    layer->ChDisConnect();
    EXPECT_EQ(layer->ChResult(), 0);
    EXPECT_EQ(Feed({EOT, '0', '2', '0', '7', ENQ}), 1);
    EXPECT_EQ(Line().input.size(), 6u);
}

TEST_F(LecomReceive, UnknownStateValueIsTheWaitingStateOfTheRole) {
    Make(kMaster);
    scripted->SetReceiveState(99);
    EXPECT_EQ(layer->ChReceiveReady(), 2);
    EXPECT_EQ(Feed({ACK}), 0);
}

TEST_F(LecomReceive, ChReceiveInEveryState) {
    Make(kSlave);
    std::uint16_t length = 5;
    layer->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kNotReceiveReady);

    EXPECT_EQ(Feed({EOT, '0', '2', '0', '7', ENQ}), 0);
    Collect();
    EXPECT_EQ(layer->ChReceiveReady(), 20);

    layer->ChDisConnect();
    layer->ChReceive(length);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kNotConnect);
}

TEST_F(LecomReceive, FlushAndConnectArmTheReceiver) {
    Make(kMaster);
    EXPECT_EQ(Feed({STX, '0'}), 4);
    layer->ChReceiveFlush();
    EXPECT_EQ(layer->ChReceiveResult(), 0);
    EXPECT_EQ(layer->ChReceiveReady(), 2);

    // The role takes effect when the receiver is armed again.
    layer->ChSetParam("MAS=SLAVE");
    EXPECT_EQ(layer->ChReceiveReady(), 2);
    layer->ChDisConnect();
    layer->ChConnect();
    EXPECT_EQ(layer->ChReceiveReady(), 20);
}

TEST_F(LecomReceive, AnUnreadEarlierCodeDoesNotKeepTheReceiverIdle) {
    MakeUnconnected(kSlave);
    layer->ChReceiveBuffer(buffer, sizeof buffer);
    layer->ChSetParam("NOD=300");
    layer->ChOpen();
    layer->ChConnect();
    EXPECT_EQ(Feed({EOT, '0', '2', '0', '7', ENQ}), 0);
    EXPECT_EQ(layer->ChResult(), kLecom | kParamStringError);

    layer->ChSetReceiveResult(kLecom | kNotReceiveReady);
    EXPECT_EQ(Feed({STX}), 0);
    layer->ChReceiveFlush();
    EXPECT_EQ(layer->ChReceiveReady(), 20);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kNotReceiveReady);
}

TEST_F(LecomReceive, AFailedConnectLeavesTheReceiverIdle) {
    MakeUnconnected(kMaster);
    layer->ChReceiveBuffer(buffer, sizeof buffer);
    layer->ChConnect();  // not open
    EXPECT_EQ(layer->ChResult(), kVirt | kNotOpen);
    EXPECT_EQ(Feed({ACK}), 1);
    EXPECT_EQ(Line().input.size(), 1u);
}

TEST_F(LecomReceive, WithoutRoomForARecordNothingIsTaken) {
    Make(kMaster);
    layer->ChReceiveBuffer(buffer, sizeof(tLecomMsg) - 1);
    EXPECT_EQ(Feed({ACK}), 2);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kGlobalError);
    EXPECT_EQ(Line().input.size(), 1u);
    layer->ChReceiveBuffer(buffer, sizeof buffer);
    EXPECT_EQ(layer->ChReceiveReady(), 0);
    ExpectSameRecord(Record(), Control(ACK));
}

TEST_F(LecomReceive, ReentryThroughTheLayerBelowIsIgnored) {
    Make(kSlave);
    int nested = 0;
    Line().onReceiveReady = [&] {
        ++nested;
        layer->ChReceiveTick();
    };
    EXPECT_EQ(Feed({EOT, '0', '2', '0', '7', ENQ}), 0);
    EXPECT_GT(nested, 0);
    ExpectSameRecord(Record(), ReadRequest(7));
}

// --- receiving: whole telegrams ---------------------------------------------------------

struct ReceiveCase {
    const char* name;
    bool master;
    bool extended;
    std::string wire;
    tLecomMsg record;
    std::uint8_t error = 0;
};
void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ReceiveCase> ReceiveCases() {
    const std::string toNode2 = {EOT, '0', '2'};
    return {
        {"Ack", M, false, {ACK}, Control(ACK)},
        {"Nak", M, false, {NAK}, Control(NAK)},
        {"UnknownCode", M, false, {STX, '0', '7', EOT}, Control(EOT)},
        {"ErrorReply", M, false, {STX, '0', '7', '?', ETX, 0x3B}, Control('?')},
        {"ReplyWord", M, false, {STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40}, Word(0x5678)},
        {"ReplyReal", M, false, {STX, '0', '7', '1', '.', '5', ETX, 0x2E}, Real(1.5)},
        {"ReplyByte", M, false, {STX, '0', '7', 'H', '0', 'A', ETX, 0x3D}, Byte(10)},
        {"ReplyLong",
         M,
         false,
         {STX, '0', '7', 'H', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', ETX, 0x4C},
         Long(-1)},
        {"ReplyString", M, false, {STX, '0', '7', 'S', 'a', 'b', 'c', ETX, 0x37}, Str("abc")},
        {"ReplyOktStr", M, false, {STX, '0', '7', 'O', '0', '1', ETX, 0x4A}, Long(8, lvOktStr)},
        {"ReplyExtended",
         M,
         true,
         {STX, '!', '0', '0', '0', '7', '0', '3', 'H', '5', '6', '7', '8', ETX, 0x62},
         Extended(Word(0x5678), 3)},
        {"ReplyWrongBcc",
         M,
         false,
         {STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x41},
         Word(0x5678),
         kLecomBccError},
        {"ReadRequest", S, false, toNode2 + std::string{'0', '7', ENQ}, ReadRequest(7)},
        {"ReadRequestExtended", S, true, toNode2 + "!000703" + ENQ, Extended(ReadRequest(7), 3)},
        {"ReadRequestExtendedLowerCase", S, true, toNode2 + "!00fa0b" + ENQ,
         Extended(ReadRequest(0xFA), 0x0B)},
        {"RepeatedEotBeforeTheAddress", S, false, std::string{EOT, EOT} + "02" + "07" + ENQ,
         ReadRequest(7)},
        {"WriteWord", S, false,
         toNode2 + std::string{STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40}, Word(0x5678)},
        {"WriteReal", S, false, toNode2 + std::string{STX, '0', '7', '1', '.', '5', ETX, 0x2E},
         Real(1.5)},
        {"WriteByte", S, false, toNode2 + std::string{STX, '0', '7', 'H', '0', 'A', ETX, 0x3D},
         Byte(10)},
        {"WriteLong", S, false,
         toNode2 +
             std::string{STX, '0', '7', 'H', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', ETX, 0x4C},
         Long(-1)},
        {"WriteString", S, false,
         toNode2 + std::string{STX, '0', '7', 'S', 'a', 'b', 'c', ETX, 0x37}, Str("abc")},
        {"WriteOktStr", S, false, toNode2 + std::string{STX, '0', '7', 'O', '0', '1', ETX, 0x4A},
         Long(8, lvOktStr)},
        {"WriteExtended", S, true,
         toNode2 + std::string{STX, '!', '0', '0', '0', '7', '0', '3', 'H', '5', '6', '7', '8', ETX,
                               0x62},
         Extended(Word(0x5678), 3)},
    };
}

// Each case runs over the scripted line and over the simulated line.
template <class Case>
using OverBothLines = ::testing::WithParamInterface<std::tuple<Case, bool>>;

template <class Info>
std::string NameOverLine(const Info& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "OverMailbox" : "OverScript");
}

struct LecomTelegram : LecomLayer, OverBothLines<ReceiveCase> {
    const ReceiveCase& Case() const { return std::get<0>(GetParam()); }
    void SetUp() override {
        LecomLayer::SetUp();
        Make(Case().master ? kMaster : kSlave, std::get<1>(GetParam()));
    }
    void ExpectDelivered(std::uint16_t state) {
        ASSERT_EQ(state, 0);
        EXPECT_EQ(layer->ChReceiveResult(), Case().error ? kLecom | Case().error : 0);
        ExpectSameRecord(Record(), Case().record);
    }
};

TEST_P(LecomTelegram, Whole) {
    ExpectDelivered(Feed(Case().wire));
}

TEST_P(LecomTelegram, OneBytePerTick) {
    const std::string& wire = Case().wire;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) ASSERT_NE(Feed(wire.substr(i, 1)), 0) << i;
    ExpectDelivered(Feed(wire.substr(wire.size() - 1)));
}

TEST_P(LecomTelegram, SplitAtEveryPosition) {
    const std::string& wire = Case().wire;
    for (std::size_t split = 1; split < wire.size(); ++split) {
        SCOPED_TRACE(split);
        ASSERT_NE(Feed(wire.substr(0, split)), 0);
        ExpectDelivered(Feed(wire.substr(split)));
        Collect();
    }
}

TEST_P(LecomTelegram, TwoInARowBothArrive) {
    Put(Case().wire);
    ExpectDelivered(Feed(Case().wire));
    Collect();
    ExpectDelivered(layer->ChReceiveReady());
}

INSTANTIATE_TEST_SUITE_P(Golden, LecomTelegram,
                         ::testing::Combine(::testing::ValuesIn(ReceiveCases()), ::testing::Bool()),
                         [](const auto& info) { return NameOverLine(info); });

TEST_F(LecomReceive, CodeExamplesTravelInTheTwoCharacterForm) {
    struct Example {
        std::uint16_t code;
        char c1, c2;
    };
    for (const Example& e : {Example{0, 0x30, 0x30},
                             {7, 0x30, 0x37},
                             {100, 0x3A, 0x30},
                             {789, 0x7E, 0x39},
                             {790, 0x30, 0x3A},
                             {2345, 0x7C, 0x49}}) {
        SCOPED_TRACE(e.code);
        Make(kMaster);
        const std::string wire = Sent(Msg(e.code, lkRead));
        EXPECT_EQ(wire, std::string({EOT, '0', '2', e.c1, e.c2, ENQ}));
        Make(kSlave);
        ASSERT_EQ(Feed(wire), 0);
        ExpectSameRecord(Record(), ReadRequest(e.code));
    }
}

TEST_F(LecomReceive, ValueExamplesTravelAsTheirText) {
    struct Example {
        tLecomMsg msg;
        std::string field;
    };
    for (const Example& e : {Example{Real(1.5), "1.5"},
                             {Real(100), "100"},
                             {Real(-0.25), "-0.25"},
                             {Real(0), "0"},
                             {Byte(10), "H0A"},
                             {Word(10), "H000A"},
                             {Long(-1), "HFFFFFFFF"},
                             {Long(8, lvOktStr), "O01"},
                             {Long(0, lvOktStr), "O0"},
                             {Str("ABCDEFGHIJKLMNO"), "SABCDEFGHIJKLMNO"},
                             {Str("abc"), "Sabc"}}) {
        SCOPED_TRACE(e.field);
        Make(kMaster);
        const std::string wire = Sent(e.msg);
        std::string body = "07" + e.field + ETX;
        char bcc = 0;
        for (char c : body) bcc = static_cast<char>(bcc ^ c);
        EXPECT_EQ(wire, std::string({EOT, '0', '2', STX}) + body + bcc);
        Make(kSlave);
        ASSERT_EQ(Feed(wire), 0);
        EXPECT_EQ(layer->ChReceiveResult(), 0);
        ExpectSameRecord(Record(), e.msg);
    }
}

TEST_F(LecomReceive, SlaveSkipsARequestForAnotherNodeAndTakesTheNext) {
    Make(kSlave);
    EXPECT_EQ(Feed({EOT, '0', '3', '0', '7', ENQ,                       // read for node 3
                    EOT, '0', '3', STX, '0', '7', 'S', EOT, ETX, 0x00,  // write for node 3
                    EOT, '0', '2', '0', '8', ENQ}),                     // read for node 2
              0);
    ExpectSameRecord(Record(), ReadRequest(8));
    std::uint16_t source = 9, destination = 9;
    layer->ChGetNode(source, destination);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(destination, 2);
    EXPECT_EQ(layer->ChReceiveResult(), 0);
}

TEST_F(LecomReceive, MasterGetNodeIsZero) {
    Make(kMaster);
    EXPECT_EQ(Feed({ACK}), 0);
    std::uint16_t source = 9, destination = 9;
    layer->ChGetNode(source, destination);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(destination, 0);
}

TEST_F(LecomReceive, SubcodeIsZeroInTheTwoCharacterForm) {
    Make(kSlave);
    EXPECT_EQ(Feed(std::string{EOT} + "02!000703" + ENQ), 0);
    EXPECT_EQ(Record().SubCode, 3);
    Collect();
    EXPECT_EQ(Feed({EOT, '0', '2', '0', '7', ENQ}), 0);
    EXPECT_EQ(Record().Code, 7);
    EXPECT_EQ(Record().SubCode, 0);
}

TEST_F(LecomReceive, FramingErrorInTheBodyReturnsToTheWaitingStateOfTheRole) {
    Make(kSlave);
    EXPECT_EQ(Feed({EOT, '0', '2', STX, '0', '7', 'H', '1', ENQ}), 20);
    Make(kMaster);
    EXPECT_EQ(Feed({STX, '0', '7', 'H', '1', ENQ}), 2);
}

TEST_F(LecomReceive, ErrorRecordHoldsWhatWasDecoded) {
    Make(kMaster);
    EXPECT_EQ(Feed({STX, '0', '7', 'S', 'a', 'b', EOT}), 0);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kLecomEotError);
    EXPECT_EQ(Record().Code, 7);
    EXPECT_EQ(Record().Kind, lkWrite);
    EXPECT_EQ(Record().StrVal.View(), "ab");
}

TEST_F(LecomReceive, ValueLimits) {
    struct Limit {
        std::string value;
        std::uint8_t error;
    };
    for (const Limit& limit :
         {Limit{"-1.234567E10", 0}, Limit{"-1.2345678E10", kLecomLenMsgError},
          Limit{"S123456789012345", 0}, Limit{"S1234567890123456", kLecomLenMsgError},
          Limit{"H12", 0}, Limit{"H123", kLecomLenMsgError}, Limit{"H1234", 0},
          Limit{"H123456", kLecomLenMsgError}, Limit{"H12345678", 0}, Limit{"O123456712345671", 0},
          Limit{"1,5", kLecomNumericValueError}}) {
        SCOPED_TRACE(limit.value);
        Make(kMaster);
        std::string body = "07" + limit.value + ETX;
        char bcc = 0;
        for (char c : body) bcc = static_cast<char>(bcc ^ c);
        EXPECT_EQ(Feed(STX + body + bcc), 0);
        EXPECT_EQ(layer->ChReceiveResult(), limit.error ? kLecom | limit.error : 0);
    }
}

TEST_F(LecomReceive, HexWithTopBitSetIsNegative) {
    Make(kMaster);
    EXPECT_EQ(Feed({STX, '0', '7', 'H', '8', '0', '0', '0', '0', '0', '0', '1', ETX, 0x45}), 0);
    EXPECT_EQ(layer->ChReceiveResult(), 0);
    EXPECT_EQ(Record().LongVal, static_cast<std::int32_t>(0x80000001u));
}

TEST_F(LecomReceive, AnswerInsideABrokenReplyArrivesFlagged) {
    Make(kMaster);
    EXPECT_EQ(Feed({STX, '0', '7', 'H', '5', ACK}), 0);
    EXPECT_EQ(layer->ChReceiveResult(), kLecom | kGlobalError);
    ExpectSameRecord(Record(), Control(ACK));
}

// --- parameters and texts -------------------------------------------------------------

using LecomParams = LecomLayer;

TEST_F(LecomParams, RenderedAsTheBenchDefaultsAndTheLayerBelow) {
    Make("NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER");
    std::string text;
    layer->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=LECOM MAS=MASTER LSB=1000 NOD=1 DNO=2 SCD=ON NAM=VIRT");
    EXPECT_EQ(layer->ChResult(), 0);
    EXPECT_TRUE(layer->Master());

    layer->ChSetParam("mas=slave scd=off nod=255 dno=0 lsb=32750");
    EXPECT_EQ(layer->ChResult(), 0);
    layer->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=LECOM MAS=SLAVE LSB=32750 NOD=255 DNO=0 SCD=OFF NAM=VIRT");
    EXPECT_FALSE(layer->Master());
}

TEST_F(LecomParams, BadValueKeepsTheOldSetting) {
    Make(kMaster);
    for (const char* bad : {"MAS=BOSS", "LSB=-1", "LSB=32751", "NOD=256", "NOD=-1", "DNO=x",
                            "SCD=YES", "SCD", "XYZ=1"}) {
        layer->ChSetParam(bad);
        EXPECT_EQ(layer->ChResult(), kLecom | kParamStringError) << bad;
    }
    std::string text;
    layer->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=LECOM MAS=MASTER LSB=1000 NOD=1 DNO=2 SCD=OFF NAM=VIRT");
}

TEST_F(LecomParams, ResultTexts) {
    MakeUnconnected("");
    for (auto [code, text] : {std::pair{kLecom | kLecomBccError, "BCC Error"},
                              {kLecom | kLecomEotError, "EOT Error"},
                              {kLecom | kLecomLenMsgError, "Len Msg Error"},
                              {kLecom | kLecomNumericValueError, "Numeric Value Error"},
                              {kLecom | kNotReceiveReady, "Not Receive Ready"},
                              {kLecom | kNotConnect, "Not Connect"},
                              {kLecom | kParamStringError, "ParamString Error"},
                              {kLecom | kGlobalError, "Global Error"},
                              {kLecom, "Ok"},
                              {kLecom | 0x24, ""},
                              {kVirt | kNotConnect, "Not Connect"},
                              {kNet | kNotConnect, "Unknown Error for this Channel $09E2"}}) {
        EXPECT_EQ(layer->ChResultStr(static_cast<tChnResult>(code)), text) << std::hex << code;
    }
}

TEST_F(LecomParams, RegisteredUnderItsTypeName) {
    ChnPtr made(ChnCollection->CreateByName("LECOM"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<tChnLecom*>(made.get()), nullptr);
    EXPECT_EQ(made->ClassNumber(), kLecom);
    EXPECT_EQ(made->ChReceiveReady(), 1);
}

// --- single-bit errors ----------------------------------------------------------------

struct FlipCase {
    const char* name;
    bool master;
    std::string wire;
    std::string good;  // the telegram that follows
    tLecomMsg goodRecord;
};
void PrintTo(const FlipCase& c, std::ostream* os) {
    *os << c.name;
}

struct LecomBitFlip : LecomLayer, OverBothLines<FlipCase> {};

TEST_P(LecomBitFlip, IsRejectedAndTheNextTelegramArrives) {
    const FlipCase& c = std::get<0>(GetParam());
    for (std::size_t position = 0; position < c.wire.size(); ++position) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << position << " bit " << bit);
            Make(c.master ? kMaster : kSlave, std::get<1>(GetParam()));
            std::string wire = c.wire;
            wire[position] = static_cast<char>(wire[position] ^ (1 << bit));
            Put(wire);
            Put(c.good);
            std::vector<std::pair<tLecomMsg, tChnResult>> delivered;
            while (layer->ChReceiveReady() == 0) {
                delivered.emplace_back(Record(), layer->ChReceiveResult());
                Collect();
            }
            ASSERT_FALSE(delivered.empty());
            EXPECT_EQ(delivered.back().second, 0);
            ExpectSameRecord(delivered.back().first, c.goodRecord);
            for (std::size_t i = 0; i + 1 < delivered.size(); ++i) {
                // A master cannot tell a lone ACK made from a flipped STX from a real one:
                // no check covers a one-byte telegram.
                const bool loneAck = c.master && position == 0 && wire[0] == ACK;
                if (!loneAck) {
                    EXPECT_NE(delivered[i].second, 0) << "delivery " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, LecomBitFlip,
    ::testing::Combine(
        ::testing::Values(
            FlipCase{"ReplyWord",
                     M,
                     {STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40},
                     {STX, '0', '7', 'H', '0', 'A', ETX, 0x3D},
                     Byte(10)},
            FlipCase{"ReplyReal",
                     M,
                     {STX, '0', '7', '1', '.', '5', ETX, 0x2E},
                     {STX, '0', '7', 'H', '0', 'A', ETX, 0x3D},
                     Byte(10)},
            FlipCase{"ErrorReply",
                     M,
                     {STX, '0', '7', '?', ETX, 0x3B},
                     {STX, '0', '7', 'H', '0', 'A', ETX, 0x3D},
                     Byte(10)},
            FlipCase{"Ack", M, {ACK}, {STX, '0', '7', 'H', '0', 'A', ETX, 0x3D}, Byte(10)},
            FlipCase{"Nak", M, {NAK}, {ACK}, Control(ACK)},
            FlipCase{"WriteWord",
                     S,
                     {EOT, '0', '2', STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40},
                     {EOT, '0', '2', '0', '8', ENQ},
                     ReadRequest(8)},
            FlipCase{
                "WriteExtended",
                S,
                {EOT, '0', '2', STX, '!', '0', '0', '0', '7', '0', '3', 'S', 'a', 'b', ETX, 0x76},
                {EOT, '0', '2', STX, '0', '7', 'H', '0', 'A', ETX, 0x3D},
                Byte(10)}),
        ::testing::Bool()),
    [](const auto& info) { return NameOverLine(info); });

}  // namespace
}  // namespace wirelab
