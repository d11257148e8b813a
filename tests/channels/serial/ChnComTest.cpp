// The serial port layer over a fake port: connecting, sending, receiving.

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "channels/core/Tokenizer.h"
#include "tests/channels/serial/ChnComFixture.h"
#include "tests/support/BreakChecks.h"
#include "tests/support/Codes.h"

namespace wirelab {
namespace {

using State = tChnCom::tSendState;

void Ticks(int steps) {
    for (int i = 0; i < steps; ++i) tTimer::TickAll();
}

// --- open, connect, disconnect, close ---------------------------------------

using ComLifecycle = ComFixture;

TEST_F(ComLifecycle, ConnectSetsTheLineUpInOrder) {
    Connect("BD=115200 BIT=7 PAR=E STO=2");
    const tLineSettings settings = port.Settings();
    EXPECT_EQ(settings.baud, 115200U);
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.parity, tParity::Even);
    EXPECT_EQ(settings.stopBits, 2);
    EXPECT_EQ(port.InputPurges(), 1);
    EXPECT_EQ(port.OutputPurges(), 1);
    // Defaults: DTR=OFF raises DTR, RTS=ON clears RTS.
    EXPECT_TRUE(port.Dtr());
    EXPECT_FALSE(port.Rts());
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
}

TEST_F(ComLifecycle, RatesReachThePortUnchanged) {
    // 128000 and 256000 included: only one platform needed them encoded.
    for (std::uint32_t rate : {128000U, 256000U, 250000U, 300U}) {
        Connect("BD=" + IntText(static_cast<std::int32_t>(rate)));
        EXPECT_EQ(port.Settings().baud, rate);
        com->ChDisConnect();
        com->ChClose();
    }
}

struct tLevelsCase {
    const char* keys;
    bool dtr;
    bool rts;
};

std::ostream& operator<<(std::ostream& out, const tLevelsCase& c) {
    return out << c.keys;
}

class ComConnectLevels : public ComFixture, public ::testing::WithParamInterface<tLevelsCase> {};

TEST_P(ComConnectLevels, OnClearsTheLineAndOffRaisesIt) {
    Connect(GetParam().keys);
    EXPECT_EQ(port.Dtr(), GetParam().dtr);
    EXPECT_EQ(port.Rts(), GetParam().rts);
}

INSTANTIATE_TEST_SUITE_P(Keys, ComConnectLevels,
                         ::testing::Values(tLevelsCase{"DTR=ON RTS=ON", false, false},
                                           tLevelsCase{"DTR=ON RTS=OFF", false, true},
                                           tLevelsCase{"DTR=OFF RTS=ON", true, false},
                                           tLevelsCase{"DTR=OFF RTS=OFF", true, true},
                                           // Under RTS/CTS flow control RTS says the layer
                                           // takes data; the driver drives it from then on.
                                           tLevelsCase{"DTR=OFF RTS=ON FLO=RTSCTS", true, true},
                                           tLevelsCase{"DTR=OFF RTS=ON FLO=XONXOFF", true, false}));

TEST_F(ComLifecycle, FlowControlReachesThePortOnlyWhenAsked) {
    Connect();
    EXPECT_EQ(port.Settings().flow, tFlowControl::None);
    for (const auto& [keys, flow] : {std::pair{"FLO=RTSCTS", tFlowControl::RtsCts},
                                     std::pair{"FLO=XONXOFF", tFlowControl::XonXoff},
                                     std::pair{"FLO=OFF", tFlowControl::None}}) {
        com->ChDisConnect();
        com->ChClose();
        Connect(keys);
        EXPECT_EQ(port.Settings().flow, flow) << keys;
    }
}

class ComConnectFailure : public ComFixture, public ::testing::WithParamInterface<tFakeOp> {};

TEST_P(ComConnectFailure, GivesConnectErrorAndHoldsNoPort) {
    port.Fail(GetParam(), tPortStatus::Failed);
    com->ChSetParam("DEV='fake-com'");
    com->ChOpen();
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), kCom | kConnectError);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(com->ChState(), kStateOpen);
    EXPECT_EQ(com->ChReady(), kStateOpen);
    port.Fail(GetParam(), tPortStatus::Ok);
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(com->ChState(), kStateConnected);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ComConnectFailure,
                         ::testing::Values(tFakeOp::Open, tFakeOp::Configure, tFakeOp::Purge,
                                           tFakeOp::SetDtr, tFakeOp::SetRts));

TEST_F(ComLifecycle, ADeviceHeldByAnotherLayerIsRefused) {
    Connect();
    auto second = MakeLayer<tChnCom>();
    second->ChSetParam("DEV='fake-com'");
    second->ChOpen();
    second->ChConnect();
    EXPECT_EQ(second->ChResult(), kCom | kConnectError);
    EXPECT_EQ(second->ChResultStr(kCom | kConnectError), "Connect Error");
    EXPECT_EQ(port.OpenCount(), 1);
}

TEST_F(ComLifecycle, StateOperationsOutOfTurn) {
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), kCom | kNotOpen);
    Connect();
    com->ChOpen();
    EXPECT_EQ(com->ChResult(), kCom | kNotClose);
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), kCom | kNotOpen);
    EXPECT_EQ(port.OpenCount(), 1);
    EXPECT_EQ(com->ChState(), kStateConnected);
}

TEST_F(ComLifecycle, DisconnectReleasesThePort) {
    Connect();
    com->ChDisConnect();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Dtr());
    EXPECT_EQ(com->ChState(), kStateOpen);
    EXPECT_EQ(com->ChSendReady(), 1);
    EXPECT_EQ(com->ChReceiveReady(), 1);
    // The same device connects again.
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(port.OpenCount(), 2);
}

TEST_F(ComLifecycle, CloseReleasesAPortStillHeld) {
    Connect();
    com->ChClose();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(com->ChState(), kStateClosed);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(ComLifecycle, DestructionReleasesAPortStillHeld) {
    Connect();
    // Deleted without ChFree, so no close runs first.
    delete com.release();
    EXPECT_FALSE(port.IsOpen());
}

struct tNotConnectedCase {
    const char* operation;
    void (*call)(tChnCom&);
    tChnResult (tChnCom::*slot)();
};

std::ostream& operator<<(std::ostream& out, const tNotConnectedCase& c) {
    return out << c.operation;
}

class ComNotConnected : public ComFixture,
                        public ::testing::WithParamInterface<tNotConnectedCase> {};

TEST_P(ComNotConnected, DataOperationsReportNotConnect) {
    com->ChOpen();
    GetParam().call(*com);
    EXPECT_EQ(((*com).*GetParam().slot)(), kCom | kNotConnect) << GetParam().operation;
}

std::uint8_t gByte = 7;

INSTANTIATE_TEST_SUITE_P(
    Operations, ComNotConnected,
    ::testing::Values(tNotConnectedCase{"ChSend", [](tChnCom& c) { c.ChSend(&gByte, 1); },
                                        &tChnCom::ChSendResult},
                      tNotConnectedCase{"ChSendFlush", [](tChnCom& c) { c.ChSendFlush(); },
                                        &tChnCom::ChSendResult},
                      tNotConnectedCase{"ChReceive",
                                        [](tChnCom& c) {
                                            std::uint16_t length = 9;
                                            c.ChReceive(length);
                                            EXPECT_EQ(length, 0);
                                        },
                                        &tChnCom::ChReceiveResult},
                      tNotConnectedCase{"ChReceiveChar",
                                        [](tChnCom& c) { EXPECT_EQ(c.ChReceiveChar(), 0); },
                                        &tChnCom::ChReceiveResult},
                      tNotConnectedCase{"ChReceiveFlush", [](tChnCom& c) { c.ChReceiveFlush(); },
                                        &tChnCom::ChReceiveResult}));

TEST_F(ComLifecycle, ReadinessIsNoWhenNotConnected) {
    com->ChOpen();
    EXPECT_EQ(com->ChSendReady(), 1);
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

// --- sending ----------------------------------------------------------------

using ComSend = ComFixture;

TEST_F(ComSend, NothingHappensForZeroBytes) {
    Connect();
    com->ChSend(&gByte, 0);
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_TRUE(port.TakeWritten().empty());
}

TEST_F(ComSend, MoreThanTheOutputQueueIsRefusedWhole) {
    Connect();
    const std::vector<std::uint8_t> block(4001, 'x');
    com->ChSend(block.data(), 4001);
    EXPECT_EQ(com->ChSendResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_TRUE(port.TakeWritten().empty());
    com->ChSend(block.data(), 4000);
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(port.TakeWritten().size(), 4000U);
}

TEST_F(ComSend, WithoutDelaysTheWriteHappensInsideChSend) {
    Connect();
    const std::string text = "ATZ\r";
    com->ChSend(text.data(), static_cast<std::uint16_t>(text.size()));
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(port.TakeWrittenText(), text);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
}

TEST_F(ComSend, Rs1Rs2AndTheOutputQueueIn55MsSteps) {
    Connect("RS1=200 RS2=100");
    port.HoldOutput(true);
    const std::string text = "hello";
    com->ChSend(text.data(), 5);
    // Tick_in_Rs1Delay: 200 ms need four steps (220 ms).
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(com->ChSendReady(), SendState(State::Rs1Delay)) << step;
        EXPECT_TRUE(port.TakeWritten().empty());
        Ticks(1);
    }
    EXPECT_EQ(com->ChSendReady(), SendState(State::Rs1Delay));
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Draining));
    EXPECT_EQ(port.TakeWrittenText(), text);
    // Tick_in_Draining: time does not end it, only an empty output queue.
    Ticks(10);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Draining));
    port.DrainOutput();
    // Tick_in_Rs2Delay: 100 ms need two steps.
    EXPECT_EQ(com->ChSendReady(), SendState(State::Rs2Delay));
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Rs2Delay));
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(com->ChSendResult(), 0);
}

struct tDelayCase {
    std::int32_t rs1;
    int steps;  // timer steps before the write
};

std::ostream& operator<<(std::ostream& out, const tDelayCase& c) {
    return out << "RS1=" << c.rs1;
}

class ComRs1Delay : public ComFixture, public ::testing::WithParamInterface<tDelayCase> {};

TEST_P(ComRs1Delay, LastsUntilTheFirstStepAtOrPastIt) {
    Connect("RS1=" + IntText(GetParam().rs1));
    com->ChSend("x", 1);
    for (int step = 0; step < GetParam().steps; ++step) {
        EXPECT_TRUE(port.TakeWritten().empty()) << step;
        EXPECT_EQ(com->ChSendReady(), SendState(State::Rs1Delay));
        Ticks(1);
    }
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(port.TakeWrittenText(), "x");
}

INSTANTIATE_TEST_SUITE_P(Delays, ComRs1Delay,
                         ::testing::Values(tDelayCase{0, 0}, tDelayCase{-100, 0}, tDelayCase{1, 1},
                                           tDelayCase{55, 1}, tDelayCase{56, 2},
                                           tDelayCase{200, 4}));

TEST_F(ComSend, ANewRequestReplacesOneNotYetWritten) {
    Connect("RS1=100");
    com->ChSend("first", 5);
    Ticks(1);
    com->ChSend("second", 6);
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Rs1Delay));
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(port.TakeWrittenText(), "second");
}

TEST_F(ComSend, TransmitErrorsAreReportedOnceAndLineErrorsLeftAlone) {
    Connect();
    port.InjectErrors(kSendIoError | kLineParity);
    com->ChSend("x", 1);
    EXPECT_EQ(com->ChSendResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kLineParity);
}

TEST_F(ComSend, ARefusedWriteGivesGlobalErrorAndTheSendEnds) {
    Connect();
    port.Fail(tFakeOp::Write, tPortStatus::Failed);
    com->ChSend("x", 1);
    EXPECT_EQ(com->ChSendResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
}

TEST_F(ComSend, FlushPurgesTheOutputAndEndsTheSend) {
    Connect();
    port.HoldOutput(true);
    com->ChSend("abc", 3);
    ASSERT_EQ(com->ChSendReady(), SendState(State::Draining));
    com->ChSendFlush();
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(port.OutQueue(), 0U);
    EXPECT_EQ(port.OutputPurges(), 2);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
}

TEST_F(ComSend, AVanishedDeviceGivesErrorsAndNoEndlessSend) {
    Connect();
    port.Vanish();
    com->ChSend("x", 1);
    EXPECT_EQ(com->ChSendResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kGlobalError);
    com->ChDisConnect();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_FALSE(port.IsOpen());
}

// --- break -------------------------------------------------------------------

using ComBreak = ComFixture;

TEST_F(ComBreak, HoldsTheLineForItsTimeIn55MsStepsAndKeepsTheSendSideBusy) {
    Connect();
    com->ChSetBinParam(kCom, bpBreak, 200);
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_TRUE(port.BreakOn());
    EXPECT_EQ(com->ChGetBinParam(kCom, bpBreak), 1U);
    // Tick_in_Break: 200 ms need four steps (220 ms).
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(com->ChSendReady(), SendState(State::Break)) << step;
        EXPECT_TRUE(port.BreakOn()) << step;
        Ticks(1);
    }
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_FALSE(port.BreakOn());
    EXPECT_EQ(port.Breaks(), 1);
    EXPECT_EQ(com->ChGetBinParam(kCom, bpBreak), 0U);
    EXPECT_EQ(com->ChSendResult(), 0);
    com->ChSend("after", 5);
    EXPECT_EQ(port.TakeWrittenText(), "after");
}

// The break follows the bytes sent before it, as tcsendbreak does: a break
// that cut them would damage the last character.
TEST_F(ComBreak, WaitsForTheMessageBeforeItToLeave) {
    Connect("RS2=100");
    port.HoldOutput(true);
    com->ChSend("tail", 4);
    com->ChSetBinParam(kCom, bpBreak, 55);
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(com->ChGetBinParam(kCom, bpBreak), 1U);
    Ticks(3);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Draining));
    EXPECT_FALSE(port.BreakOn());
    port.DrainOutput();
    EXPECT_EQ(com->ChSendReady(), SendState(State::Rs2Delay));
    EXPECT_FALSE(port.BreakOn());
    Ticks(2);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Break));
    EXPECT_TRUE(port.BreakOn());
    Ticks(1);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_FALSE(port.BreakOn());
    EXPECT_EQ(port.TakeWrittenText(), "tail");
}

TEST_F(ComBreak, RefusalsLeaveTheLineAlone) {
    com->ChSetBinParam(kCom, bpBreak, 100);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError) << "not connected";
    Connect();
    port.Fail(tFakeOp::SetBreak, tPortStatus::Failed);
    com->ChSetBinParam(kCom, bpBreak, 100);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError) << "the driver refused";
    EXPECT_EQ(com->ChGetBinParam(kCom, bpBreak), 0U);
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    EXPECT_EQ(port.Breaks(), 0);
    port.Fail(tFakeOp::SetBreak, tPortStatus::Ok);

    ExpectBreakRefusals(*com, kCom);
    EXPECT_TRUE(port.TakeWritten().empty());
    EXPECT_EQ(port.Breaks(), 1);
}

TEST_F(ComBreak, FlushAndDisconnectEndIt) {
    Connect();
    com->ChSetBinParam(kCom, bpBreak, 5000);
    ASSERT_TRUE(port.BreakOn());
    com->ChSendFlush();
    EXPECT_FALSE(port.BreakOn());
    EXPECT_EQ(com->ChSendReady(), SendState(State::Idle));
    com->ChSetBinParam(kCom, bpBreak, 5000);
    ASSERT_TRUE(port.BreakOn());
    // The fake keeps the level it was last given, as a UART does.
    com->ChDisConnect();
    EXPECT_FALSE(port.BreakOn()) << "the port was let go in a break";
}

// --- receiving --------------------------------------------------------------

using ComReceive = ComFixture;

TEST_F(ComReceive, AParityErrorIsReportedOnceThenCleared) {
    Connect();
    port.InjectErrors(kLineParity);
    EXPECT_EQ(com->ChReceiveReady(), 1);
    const tChnResult code = com->ChReceiveResult();
    EXPECT_EQ(code, kCom | kLineParity);
    EXPECT_EQ(com->ChResultStr(code), "Parity Error ");
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

TEST_F(ComReceive, LineErrorsCollectedTogetherAreReportedTogether) {
    Connect("LRB=10");
    port.Feed("a");
    port.InjectErrors(kLineOverrun | kLineFraming | kLineBreak);
    EXPECT_EQ(com->ChReceiveReady(), 0);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kLineOverrun | kLineFraming | kLineBreak);
    EXPECT_EQ(com->ChReceiveChar(), 'a');
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

struct tTextCase {
    tChnResult code;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const tTextCase& c) {
    return out << c.code;
}

class ComResultText : public ComFixture, public ::testing::WithParamInterface<tTextCase> {};

TEST_P(ComResultText, IsBuiltFromTheLineErrorBits) {
    EXPECT_EQ(com->ChResultStr(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ComResultText,
    ::testing::Values(tTextCase{kCom | kLineOverrun, "OverRun "},
                      tTextCase{kCom | kLineParity, "Parity Error "},
                      tTextCase{kCom | kLineOverrun | kLineParity, "OverRun Parity Error "},
                      tTextCase{kCom | kLineFraming, "Framing Error"},
                      tTextCase{kCom | kLineBreak, "Break Interrupt "},
                      tTextCase{kCom | kLineFraming | kLineBreak, "Framing Error Break Interrupt "},
                      // cut to 40 characters, a blank between the texts
                      tTextCase{kCom | kLineOverrun | kLineParity | kLineFraming | kLineBreak,
                                "OverRun Parity Error Framing Error Break"},
                      // input overflow alone has no text
                      tTextCase{kCom | kLineOverflow, ""}, tTextCase{kCom, "Ok"},
                      tTextCase{kCom | kGlobalError, "Global Error"},
                      tTextCase{kCom | kNotConnect, "Not Connect"},
                      tTextCase{kPrt | 0x04, "Unknown Error for this Channel $0204"}));

TEST_F(ComReceive, WithALayerBufferOneReadServesManyChars) {
    Connect("LRB=1000");
    port.Feed("abc");
    EXPECT_EQ(com->ChReceiveReady(), 0);
    EXPECT_EQ(com->ChReceiveChar(), 'a');
    EXPECT_EQ(port.Unread(), 0U);
    port.Feed("d");
    EXPECT_EQ(com->ChReceiveChar(), 'b');
    EXPECT_EQ(com->ChReceiveChar(), 'c');
    EXPECT_EQ(com->ChReceiveReady(), 0);
    EXPECT_EQ(com->ChReceiveChar(), 'd');
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

TEST_F(ComReceive, WithoutALayerBufferEveryCharIsOneRead) {
    Connect();
    port.Feed("ab");
    EXPECT_EQ(com->ChReceiveReady(), 0);
    EXPECT_EQ(com->ChReceiveChar(), 'a');
    EXPECT_EQ(port.Unread(), 1U);
    EXPECT_EQ(com->ChReceiveChar(), 'b');
    // Asked with nothing waiting: 0, and the status query runs.
    port.InjectErrors(kLineBreak);
    EXPECT_EQ(com->ChReceiveChar(), 0);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kLineBreak);
}

TEST_F(ComReceive, BlocksComeStraightFromThePortAsFarAsTheyFit) {
    Connect();
    std::uint8_t buffer[4] = {};
    com->ChReceiveBuffer(buffer, sizeof buffer);
    port.Feed("0123456789");
    std::string received;
    for (std::uint16_t expected : {4, 4, 2, 0}) {
        std::uint16_t length = 99;
        com->ChReceive(length);
        EXPECT_EQ(length, expected);
        received.append(reinterpret_cast<char*>(buffer), length);
    }
    EXPECT_EQ(received, "0123456789");
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

TEST_F(ComReceive, MoreReadAheadThanTheReceiveBufferHoldsStaysForLater) {
    Connect("LRB=100");
    std::vector<std::uint8_t> sent(60);
    std::iota(sent.begin(), sent.end(), std::uint8_t{1});
    port.Feed(std::span(sent).first(50));
    ASSERT_EQ(com->ChReceiveReady(), 0);
    ASSERT_EQ(com->ChReceiveChar(), 1);  // reads 50 ahead
    port.Feed(std::span(sent).subspan(50));
    std::uint8_t buffer[16] = {};
    com->ChReceiveBuffer(buffer, sizeof buffer);
    std::vector<std::uint8_t> received{1};
    // The first block also takes what came behind the read-ahead bytes.
    for (std::uint16_t expected : {16, 16, 16, 11}) {
        ASSERT_EQ(com->ChReceiveReady(), 0);
        std::uint16_t length = 0;
        com->ChReceive(length);
        EXPECT_EQ(length, expected);
        received.insert(received.end(), buffer, buffer + length);
    }
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(received, sent);
}

TEST_F(ComReceive, WithoutAReceiveBufferABlockIsEmptyAndNothingIsLost) {
    Connect("LRB=10");
    port.Feed("xy");
    ASSERT_EQ(com->ChReceiveChar(), 'x');
    std::uint16_t length = 5;
    com->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(com->ChReceiveChar(), 'y');
}

TEST_F(ComReceive, Lrb0RemovesTheLayerBuffer) {
    Connect("LRB=10");
    com->ChSetParam("LRB=0");
    EXPECT_EQ(com->ChResult(), 0);
    port.Feed("ab");
    EXPECT_EQ(com->ChReceiveChar(), 'a');
    EXPECT_EQ(port.Unread(), 1U);
}

TEST_F(ComReceive, SettingLrbDiscardsBytesReadAhead) {
    Connect("LRB=10");
    port.Feed("abc");
    ASSERT_EQ(com->ChReceiveChar(), 'a');
    com->ChSetParam("LRB=20");
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(Render().find(" LRB=20 ") != std::string::npos, true);
}

TEST_F(ComReceive, FlushDiscardsReadAheadQueuedAndLineErrors) {
    Connect("LRB=10");
    port.Feed("abc");
    ASSERT_EQ(com->ChReceiveChar(), 'a');
    port.Feed("def");
    // The send side collects the overrun and leaves it for the receive side.
    port.InjectErrors(kLineOverrun);
    com->ChSend("z", 1);
    ASSERT_EQ(com->ChSendResult(), 0);
    com->ChReceiveFlush();
    EXPECT_EQ(com->ChReceiveResult(), 0);
    EXPECT_EQ(port.Unread(), 0U);
    EXPECT_EQ(port.InputPurges(), 2);
    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

}  // namespace
}  // namespace wirelab
