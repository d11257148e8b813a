// Failing opens and closes, the end of a controller, and the error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bench/core/Controller.h"
#include "channels/lecom/ChnLecom.h"
#include "channels/prt/ChnPrt.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/bench/core/ProbeLayer.h"
#include "tests/support/Codes.h"

namespace wirelab::test {
namespace {

// Channel A is a tChn over a PROBE layer.
struct ProbeFixture : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        ChnCollection->Insert(new tAddProbeLayer());
        probe = ProbeKnobs{};  // the entry's throw-away layer is not counted
        Create(0x80);
        va.hw.text = "NAM=PROBE";
    }

    int LinesBeginning(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(va.list.lines.begin(), va.list.lines.end(),
                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    bool AConnected() {
        return TickUntil([this] { return a->State() == tChannelState::csConnected; });
    }
};

TEST_F(ProbeFixture, OpenFailureInCsOpeningEndsClosedWithOneLine) {
    probe.failOpen = true;
    a->InitChn();
    EXPECT_TRUE(TickUntil([this] { return a->ChannelInStabilState(); }));
    EXPECT_EQ(a->State(), tChannelState::csClosed);
    EXPECT_EQ(a->Goal(), tChannelGoal::cgClosed);
    ASSERT_EQ(va.list.lines.size(), 1u);
    EXPECT_EQ(va.list.lines[0], "ChOpen Error in PROBE \"Open Error\"");
    EXPECT_EQ(va.label.text, "Channel is Closed");
    EXPECT_EQ(va.init.caption, "Init Channel A");

    probe.failOpen = false;
    a->InitChn();  // discards the closed stack and builds again
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_TRUE(AConnected());
}

TEST_F(ProbeFixture, CloseFailureInCsClosingRetriesOncePerTickWithoutRecursion) {
    ASSERT_TRUE((a->InitChn(), AConnected()));
    probe.failClose = true;
    a->DoneChn();
    a->MakeChn();  // open reached: the close fails
    EXPECT_EQ(a->State(), tChannelState::csClosing);
    EXPECT_EQ(LinesBeginning("ChClose "), 1);
    for (int tick = 0; tick < 5; ++tick) a->MakeChn();
    EXPECT_EQ(LinesBeginning("ChClose "), 6);
    EXPECT_EQ(probe.closes, 6);
    EXPECT_EQ(va.list.lines.back(), "ChClose Error in PROBE \"Close Error\"");

    probe.failClose = false;  // the stack recovers: rebuilt and connected again
    EXPECT_TRUE(AConnected());
    EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(ProbeFixture, DestroyInCsConnectedDisconnectsAndClosesTheStack) {
    ASSERT_TRUE((a->InitChn(), AConnected()));
    a.reset();
    EXPECT_EQ(probe.disconnects, 1);
    EXPECT_GE(probe.closes, 1);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(probe.readyAtEnd, kStateClosed);
}

TEST_F(ProbeFixture, DestroyInCsOpeningClosesTheStack) {
    a->InitChn();
    ASSERT_EQ(a->State(), tChannelState::csOpening);
    a.reset();
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(probe.readyAtEnd, kStateClosed);
}

TEST_F(ProbeFixture, DestroyWithACloseThatKeepsFailingStillFreesTheStack) {
    ASSERT_TRUE((a->InitChn(), AConnected()));
    probe.failClose = true;
    a.reset();
    EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(ProbeFixture, DisConnectFailureInCsDisConnectingEndsClosed) {
    ASSERT_TRUE((a->InitChn(), AConnected()));
    probe.failDisConnect = true;
    a->DoneChn();
    EXPECT_TRUE(TickUntil([this] { return a->ChannelInStabilState(); }));
    EXPECT_EQ(a->State(), tChannelState::csClosed);
    EXPECT_EQ(va.list.lines,
              std::vector<std::string>{"ChDisConnect Error in PROBE \"DisConnect Error\""});
}

TEST_F(ProbeFixture, ALateSendErrorInCsConnectedIsShownAndFlushed) {
    ASSERT_TRUE((a->InitChn(), AConnected()));
    probe.busySendTicks = 3;
    a->SendChn();
    for (int tick = 0; tick < 3; ++tick) a->MakeChn();
    EXPECT_EQ(va.bar.position, 3);  // the bar moves while the send is under way
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"ChSend Error in PROBE \"Global Error\""});
    EXPECT_EQ(probe.flushes, 1);
    a->MakeChn();
    EXPECT_EQ(va.list.lines.size(), 1u);
}

// The channel A stack has no mailboxes: its hardware choice is Com.
TEST_F(BenchFixture, ConnectFailureInCsConnectingStopsAtOpen) {
    Create(0x80);
    va.hw.text = "NAM=MBOX";
    a->InitChn();
    EXPECT_TRUE(TickUntil([this] { return a->ChannelInStabilState(); }));
    EXPECT_EQ(a->State(), tChannelState::csOpen);
    EXPECT_EQ(a->Goal(), tChannelGoal::cgOpen);
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"ChConnect Error in MBOX \"Connect Error\""});
    EXPECT_EQ(va.label.text, "Channel is Open");
    EXPECT_EQ(va.init.caption, "Init Channel A");
}

// --- error texts ------------------------------------------------------------------------

struct ErrorCase {
    std::uint8_t hierarchy;
    tChnResult code;
    const char* text;
};

class ErrorText : public BenchFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorText, ErrorStrNamesTheLayerAndQuotesItsMessage) {
    Create(GetParam().hierarchy);
    a->InitChn();
    EXPECT_EQ(a->ErrorStr(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorText,
    ::testing::Values(
        ErrorCase{0x91, 0x0000, "Ok"},                                                       //
        ErrorCase{0x91, kChn | kNextNotExists, "Error in CHN \"Next Channel Not Exists\""},  //
        ErrorCase{0x91, kPrt | kNotConnect, "Error in PRT \"Not Connect\""},                 //
        ErrorCase{0x91, kPrt | tChnPrt::kErrorMsgLen, "Error in PRT \"Error Msg Len\""},     //
        ErrorCase{0x91, kMBox | kNotReceiveReady, "Error in MBOX \"Not Receive Ready\""},    //
        ErrorCase{0xA1, kLecom | kLecomBccError, "Error in LECOM \"BCC Error\""},            //
        ErrorCase{0xA1, kLecom | kLecomNumericValueError,
                  "Error in LECOM \"Numeric Value Error\""},                        //
        ErrorCase{0x10, kCom | kConnectError, "Error in COM \"Connect Error\""},    //
        ErrorCase{0x15, kMod2 | kConnectError, "Error in MOD2 \"Connect Error\""},  //
        // a code of the layer without a message of its own
        ErrorCase{0x91, kPrt | 0x7F, "Error in PRT $7F"},
        // a class number no registry entry has
        ErrorCase{0x91, 0x7FE1, "Error in  \"Unknown Error for this Channel $7FE1\""}));

TEST_F(ProbeFixture, ErrorStrCutsALongMessageTo40Characters) {
    a->InitChn();
    const auto code =
        static_cast<tChnResult>(ChnCollection->ClassNumOfName("PROBE") | kProbeLongText);
    EXPECT_EQ(a->ErrorStr(code), "Error in PROBE \"A message of the probe that runs past fo\"");
}

TEST_F(BenchFixture, ErrorStrWithoutAStackUsesTheSharedTexts) {
    Create(0x01);
    EXPECT_EQ(a->ErrorStr(kMBox | kNotConnect), "Error in MBOX \"Not Connect\"");
    EXPECT_EQ(a->ErrorStr(kMBox | 0x01), "Error in MBOX $01");
}

}  // namespace
}  // namespace wirelab::test
