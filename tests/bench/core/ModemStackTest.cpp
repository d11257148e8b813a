// Both channels as Chn over Prt over Mod2 over Com, each COM port a fake with a
// scripted Hayes modem on it; A dials B over the joined telephone line.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "channels/core/Timer.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/HayesModem.h"
#include "tests/support/PollUntil.h"

namespace wirelab::test {
namespace {

constexpr std::uint8_t kChnPrtMod2Com = 0x80 | 0x10 | 0x04 | 0x00;

// Dialling with the default timings takes a few seconds; a silent line ends
// after two dial waits (QD1) and the hang-up.
constexpr int kConnectTicks = 1000;
constexpr int kFailTicks = 2 * 35000 / tTimer::kStep + 1000;

std::string ComText(const std::string& device) {
    return "NAM=COM DEV='" + device + "' BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
}

struct ModemStacks : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        Create(kChnPrtMod2Com);
        va.hw.text = ComText("bench-modem-a");
        vb.hw.text = ComText("bench-modem-b");
        va.mid.text += " PNN='42'";
        modemA.Join(modemB);
    }

    // One tick of the main window, then the stopwatch step the modems answer in.
    void Step() {
        a->MakeChn();
        b->MakeChn();
        tTimer::TickAll();
        modemA.Poll();
        modemB.Poll();
    }
    bool StepUntil(const std::function<bool()>& done, int limit) {
        return PollUntil(
            done, [this] { Step(); }, tBound::Steps(limit));
    }
    bool BothConnected() {
        return StepUntil(
            [this] {
                return va.label.text == "Channel is Connected" &&
                       vb.label.text == "Channel is Connected";
            },
            kConnectTicks);
    }
    bool BothDone() {
        return StepUntil(
            [this] {
                return a->State() == tChannelState::csNotInited &&
                       b->State() == tChannelState::csNotInited;
            },
            kConnectTicks);
    }

    FakeSerialPort portA{"bench-modem-a"};
    FakeSerialPort portB{"bench-modem-b"};
    tHayesModem modemA{portA};
    tHayesModem modemB{portB};
};

TEST_F(ModemStacks, MasterDialsSlaveMessagesFlowBothWaysAndDoneReleasesThePorts) {
    EXPECT_EQ(a->ChannelParamStr(), "NAM=CHN NAM=PRT NOD=1 DNO=2 LSB=1000 " +
                                        std::string(DefParMod2['A']) + " PNN='42' " +
                                        ComText("bench-modem-a"));
    InitBoth();
    ASSERT_TRUE(BothConnected());
    EXPECT_EQ(a->State(), tChannelState::csConnected);
    EXPECT_EQ(b->State(), tChannelState::csConnected);
    EXPECT_TRUE(modemA.OnLine());
    EXPECT_TRUE(modemB.OnLine());
    EXPECT_EQ(modemA.Dials(), 1);
    EXPECT_EQ(modemB.Dials(), 0);  // the slave only answers
    EXPECT_TRUE(va.send.enabled);
    EXPECT_EQ(va.init.caption, "Init Channel A");

    // Sent at once: B has not looked at its line since its modem took the call,
    // so the block waits behind the modem's RING and CONNECT lines.
    va.entry.raw = "123";
    a->SendChn();
    ASSERT_TRUE(StepUntil([this] { return !vb.list.lines.empty(); }, 200));
    EXPECT_EQ(vb.list.lines, std::vector<std::string>{" $31 $32 $33"});

    vb.entry.raw = "abc";
    b->SendChn();
    ASSERT_TRUE(StepUntil([this] { return !va.list.lines.empty(); }, 200));
    EXPECT_EQ(va.list.lines, std::vector<std::string>{" $61 $62 $63"});
    EXPECT_TRUE(va.messages.shown.empty());
    EXPECT_TRUE(vb.messages.shown.empty());

    a->DoneChn();
    b->DoneChn();
    ASSERT_TRUE(BothDone());
    for (FakeChannelViews* views : {&va, &vb}) {
        EXPECT_EQ(views->label.text, "Channel not Inited");
        EXPECT_EQ(views->init.caption.substr(0, 13), "Init Channel ");
        EXPECT_FALSE(views->send.enabled);
    }
    EXPECT_EQ(a->TopChn(), nullptr);
    EXPECT_EQ(b->TopChn(), nullptr);
    EXPECT_FALSE(portA.IsOpen());
    EXPECT_FALSE(portB.IsOpen());
    EXPECT_FALSE(portA.Dtr());
    EXPECT_FALSE(modemA.OnLine());
    EXPECT_FALSE(modemB.OnLine());
}

TEST_F(ModemStacks, SilentSlaveModemEndsBothChannelsOpenWithTheModemErrors) {
    for (const char* command : {"ATZ", "ATL1M3", "ATS0=1"}) modemB.Script(command, {});
    InitBoth();
    ASSERT_TRUE(StepUntil(
        [this] {
            return a->State() == tChannelState::csOpen && b->State() == tChannelState::csOpen;
        },
        kFailTicks));
    // The call is never taken: the dial times out, is tried once more, and fails.
    EXPECT_EQ(va.list.lines,
              std::vector<std::string>{"ChConnect Error in MOD2 \"Dial Number Error\""});
    EXPECT_EQ(modemA.Dials(), 2);
    // The RING of A's call is no answer: B's second init string stays unanswered.
    EXPECT_EQ(vb.list.lines,
              std::vector<std::string>{"ChConnect Error in MOD2 \"Error in 2.Init AT Cmd\""});
    for (FakeChannelViews* views : {&va, &vb}) {
        EXPECT_EQ(views->label.text, "Channel is Open");
        EXPECT_EQ(views->init.caption.substr(0, 13), "Init Channel ");
        EXPECT_FALSE(views->send.enabled);
    }
    EXPECT_FALSE(modemA.OnLine());

    // At rest: the stacks are left alone, and Done still takes them down.
    for (int tick = 0; tick < 100; ++tick) Step();
    EXPECT_EQ(va.list.lines.size(), 1u);
    EXPECT_EQ(modemA.Dials(), 2);
    a->DoneChn();
    b->DoneChn();
    ASSERT_TRUE(BothDone());
    EXPECT_FALSE(portA.IsOpen());
    EXPECT_FALSE(portB.IsOpen());
}

}  // namespace
}  // namespace wirelab::test
