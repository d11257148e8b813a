// The hardware under a channel on a serial port: modem lines shown and set,
// a device that goes away shown at once, and with reconnect on, the stack
// built again when the same device comes back (by its by-id name under
// another /dev/ttyUSBn), waiting without spinning.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "bench/core/HardwareLink.h"
#include "channels/serial/SerialPort.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

// Channel A on an FTDI adapter of a fake device tree; a fake port stands in
// for its device node.
struct OnAdapter : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        adapter.PlugIn("ttyUSB0");
        Create(0x00);
        va.hw.text = "NAM=COM DEV='" + Node("ttyUSB0") + "' BD=9600 LRB=1000";
        a->SetPortRoots(tree.Roots());
        a->SetLineSignalsView(&view);
    }
    void TearDown() override {
        a.reset();
        BenchFixture::TearDown();
    }

    std::string Node(const std::string& name) const { return adapter.Node(name); }
    FakeSerialPort& Port() const { return *adapter.Port(); }

    bool Connected() {
        return TickUntil([this] { return a->State() == tChannelState::csConnected; });
    }
    void Connect() {
        a->InitChn();
        ASSERT_TRUE(Connected());
    }
    void SetOption(bool tChannelOptions::*option, bool on) {
        tChannelOptions options = a->Options();
        options.*option = on;
        a->SetOptions(options);
    }
    // Connected with reconnect on, the adapter is pulled: the channel comes to rest.
    bool ConnectedThenPulled() {
        SetOption(&tChannelOptions::Reconnect, true);
        a->InitChn();
        if (!Connected()) return false;
        adapter.Unplug("ttyUSB0");
        return TickUntil([this] { return a->State() == tChannelState::csOpen; });
    }

    int Attempts() const { return LinesStartingWith("Reconnect attempt"); }

    FakeTree tree;
    FakeAdapter adapter{tree};
    FakeLineSignals view;
};

// --- modem lines -----------------------------------------------------------------------

TEST_F(OnAdapter, TheLampsFollowTheLinesAndOnlyChangesReachTheView) {
    Connect();
    EXPECT_TRUE(view.live);
    // The keys' defaults: DTR=OFF raises DTR, RTS=ON clears RTS.
    EXPECT_TRUE(view.dtr && Port().Dtr());
    EXPECT_FALSE(view.rts || Port().Rts());
    Tick();
    const int first = view.repaints;
    EXPECT_EQ(view.lines, 0);
    Port().SetModemLines(kModemCTS | kModemDCD);
    Tick();
    EXPECT_EQ(view.lines, kModemCTS | kModemDCD);
    EXPECT_EQ(view.repaints, first + 1);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(view.repaints, first + 1) << "unchanged lines are not repainted";
    Port().SetModemLine(kModemRI, true);
    Tick();
    EXPECT_EQ(view.lines, kModemCTS | kModemDCD | kModemRI);
    EXPECT_TRUE(va.list.lines.empty()) << "changes are logged only when asked for";
}

TEST_F(OnAdapter, WithLoggingOnEachChangeOfAModemLineAddsALine) {
    SetOption(&tChannelOptions::LogModemLines, true);
    Connect();
    Tick();
    Port().SetModemLines(kModemDSR | kModemCTS);
    Tick();
    Port().SetModemLines(kModemDSR | kModemDCD);
    Tick();
    EXPECT_EQ(va.list.lines, (std::vector<std::string>{"Modem lines: CTS on, DSR on",
                                                       "Modem lines: CTS off, DCD on"}));
}

TEST_F(OnAdapter, TheTogglesRaiseAndDropDTRAndRTSOnThePort) {
    Connect();
    EXPECT_TRUE(a->SetControlLine(tControlLine::Rts, true));
    EXPECT_TRUE(Port().Rts());
    EXPECT_TRUE(view.rts);
    EXPECT_TRUE(a->SetControlLine(tControlLine::Dtr, false));
    EXPECT_FALSE(Port().Dtr());
    EXPECT_FALSE(view.dtr);

    Port().Fail(tFakeOp::SetDtr, tPortStatus::Failed);
    EXPECT_FALSE(a->SetControlLine(tControlLine::Dtr, true));
    EXPECT_FALSE(view.dtr) << "the toggle shows the level the line kept";
    EXPECT_TRUE(HasLine("DTR Error in COM \"Global Error\"")) << va.list.lines.size();
}

TEST_F(OnAdapter, WithoutAConnectedPortThereIsNoLineToSet) {
    EXPECT_FALSE(a->SetControlLine(tControlLine::Dtr, true));
    EXPECT_FALSE(view.live);
    Connect();
    a->DoneChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csNotInited; }));
    EXPECT_FALSE(view.live);
}

// --- gone and back ---------------------------------------------------------------------

TEST_F(OnAdapter, ADeviceThatVanishesIsShownAtOnce) {
    Connect();
    Port().Vanish();
    Tick();
    const std::string gone = Node("ttyUSB0") + " gone";
    EXPECT_EQ(va.label.text, gone);
    EXPECT_EQ(va.label.color, tStateColor::Red);
    EXPECT_FALSE(view.live);
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csOpen; }));
    EXPECT_EQ(va.label.text, gone) << "the state line keeps saying so at rest";
    EXPECT_EQ(va.list.lines, std::vector<std::string>{gone}) << "and no receive errors pile up";
    EXPECT_FALSE(Port().IsOpen()) << "the device is let go, so it can come back";
    EXPECT_EQ(va.send.enabled, false);
}

TEST_F(OnAdapter, WithoutReconnectADeviceThatComesBackIsLeftAlone) {
    Connect();
    adapter.Unplug("ttyUSB0");
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csOpen; }));
    adapter.PlugIn("ttyUSB0");
    a->HardwareMayHaveChanged();
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(a->State(), tChannelState::csOpen);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_EQ(Port().OpenCount(), 0);
}

TEST_F(OnAdapter, WithReconnectTheAdapterIsFoundAgainUnderAnotherName) {
    SetOption(&tChannelOptions::Reconnect, true);
    Connect();
    va.list.lines.push_back("seen before");
    adapter.Unplug("ttyUSB0");
    Tick();
    EXPECT_EQ(va.label.text, Node("ttyUSB0") + " gone, waiting");
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csOpen; }));
    a->HardwareMayHaveChanged();
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(Attempts(), 0) << "nothing is tried while it is away";

    // ttyUSB0 is still held by someone else: it comes back as ttyUSB1.
    adapter.PlugIn("ttyUSB1");
    a->HardwareMayHaveChanged();
    ASSERT_TRUE(Connected());
    EXPECT_EQ(va.label.text, "Channel is Connected");
    EXPECT_TRUE(Port().IsOpen());
    EXPECT_EQ(va.hw.text, "NAM=COM DEV='" + Node("ttyUSB1") + "' BD=9600 LRB=1000")
        << "the edit shows the device built with";
    EXPECT_TRUE(HasLine("seen before")) << "the list is kept";
    EXPECT_TRUE(HasLine(Node("ttyUSB0") + " is back as " + Node("ttyUSB1")));
    EXPECT_TRUE(HasLine("Reconnect attempt 1: " + Node("ttyUSB1")));
    EXPECT_TRUE(HasLine("Reconnected to " + Node("ttyUSB1")));
    EXPECT_TRUE(view.live);
    EXPECT_EQ(a->LinkState(), tLinkState::Watching);
}

TEST_F(OnAdapter, WithoutAHintTheDeviceIsLookedForOnceASecond) {
    ASSERT_TRUE(ConnectedThenPulled());
    adapter.PlugIn("ttyUSB0");
    // One fixture tick is one 55 ms stopwatch step.
    const int ticks = tHardwareLink::kLookIntervalMs / tTimer::kStep + 3;
    EXPECT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }, ticks));
    EXPECT_EQ(Attempts(), 1);
}

TEST_F(OnAdapter, AFailedAttemptWaitsForTheNextChange) {
    ASSERT_TRUE(ConnectedThenPulled());
    adapter.PlugIn("ttyUSB0");
    Port().Fail(tFakeOp::Open, tPortStatus::Busy);  // udev has not let go of it yet
    a->HardwareMayHaveChanged();
    ASSERT_TRUE(TickUntil([this] {
        return Attempts() == 1 && a->ChannelInStabilState() && a->State() == tChannelState::csOpen;
    }));
    EXPECT_TRUE(HasLine("ChConnect Error in COM \"Connect Error\": " + Node("ttyUSB0") +
                        ": in use by another program"));
    EXPECT_EQ(va.label.text, Node("ttyUSB0") + " gone, waiting (1)");
    for (int i = 0; i < 60; ++i) Tick();
    EXPECT_EQ(Attempts(), 1) << "a device present all along is not tried again and again";

    Port().Fail(tFakeOp::Open, tPortStatus::Ok);
    a->HardwareMayHaveChanged();
    ASSERT_TRUE(Connected());
    EXPECT_EQ(Attempts(), 2);
}

TEST_F(OnAdapter, DoneWhileWaitingEndsTheWait) {
    ASSERT_TRUE(ConnectedThenPulled());
    a->DoneChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csNotInited; }));
    adapter.PlugIn("ttyUSB0");
    a->HardwareMayHaveChanged();
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(a->State(), tChannelState::csNotInited);
    EXPECT_EQ(Attempts(), 0);
    EXPECT_EQ(a->LinkState(), tLinkState::Idle);
}

TEST_F(OnAdapter, ARepeatedSendStopsWhenTheDeviceGoes) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = 100;
    a->SetOptions(options);
    Connect();
    va.entry.raw = "ping";
    a->SendChn();
    EXPECT_TRUE(a->Repeating());
    Port().Vanish();
    Tick();
    EXPECT_FALSE(a->Repeating());
    EXPECT_TRUE(HasLine("Repeat stopped: " + Node("ttyUSB0") + " gone"));
}

// The simulated line has no hardware to watch.
TEST_F(BenchFixture, AStackOnTheSimulatedLineWatchesNoHardware) {
    Create(0x01);
    tChannelOptions options;
    options.Reconnect = true;
    a->SetOptions(options);
    FakeLineSignals view;
    a->SetLineSignalsView(&view);
    InitBoth();
    ASSERT_TRUE(BothConnected());
    EXPECT_EQ(a->LinkState(), tLinkState::Idle);
    EXPECT_FALSE(view.live);
    EXPECT_FALSE(a->SetControlLine(tControlLine::Dtr, true));
    a.reset();  // before the view it reports to
}

// --- the link alone: how often it looks -----------------------------------------------------

struct CountingHardware : IStackHardware {
    explicit CountingHardware(int& looks, std::string& where) : looks_(looks), where_(where) {}
    const std::string& Name() const override { return name_; }
    bool Answers(TChnVirt&) override { return false; }
    std::string Locate() const override {
        ++looks_;
        return where_;
    }
    std::optional<std::string> Retarget(const std::string&, const std::string&) const override {
        return std::nullopt;
    }
    bool FoundByAttempt() const override { return byAttempt; }
    int& looks_;
    std::string& where_;
    std::string name_ = "fake";
    bool byAttempt = false;
};

// As the window does: ten controller ticks to one stopwatch step.
template <class Each>
void RunMs(int ms, Each each) {
    for (int tick = 0; tick < ms / 10; ++tick) {
        each();
        if (tick % 5 == 4) tTimer::TickAll();
    }
}

TEST(HardwareLink, WaitsForAHintOrLooksOnceASecondAndTriesOncePerReturn) {
    int looks = 0;
    std::string where;
    tHardwareLink link;
    TChnVirt top;
    link.Watch(std::make_unique<CountingHardware>(looks, where));
    ASSERT_EQ(link.State(), tLinkState::Watching);
    EXPECT_FALSE(link.Answers(top));
    EXPECT_EQ(link.State(), tLinkState::Down);

    RunMs(900, [&] { EXPECT_FALSE(link.Returned()); });
    EXPECT_EQ(looks, 0) << "no look within the second";
    RunMs(300, [&] { EXPECT_FALSE(link.Returned()); });
    EXPECT_EQ(looks, 1);
    link.MayHaveChanged();
    EXPECT_FALSE(link.Returned());
    EXPECT_EQ(looks, 2) << "a hint is looked at the next chance";

    where = "/dev/ttyUSB1";
    link.MayHaveChanged();
    EXPECT_EQ(link.Returned(), "/dev/ttyUSB1");
    EXPECT_EQ(link.State(), tLinkState::Attempting);
    EXPECT_EQ(link.Attempts(), 1);
    link.CameToRest();  // the attempt failed
    EXPECT_EQ(link.State(), tLinkState::Down);
    RunMs(3000, [&] { EXPECT_FALSE(link.Returned()); });
    EXPECT_EQ(link.Attempts(), 1) << "present all along: no new attempt without a change";
    link.MayHaveChanged();
    EXPECT_TRUE(link.Returned());
    EXPECT_EQ(link.Attempts(), 2);
    EXPECT_TRUE(link.Watch(nullptr)) << "connecting ends the attempt";
    EXPECT_EQ(link.State(), tLinkState::Idle);
}

// A server on the network is back only when a connect succeeds: each look is
// an attempt, once a second and no more often, whatever hints come.
TEST(HardwareLink, TriesHardwareFoundByAttemptAtEveryLookAndOnlyOnceASecond) {
    int looks = 0;
    std::string where = "127.0.0.1:2217";
    tHardwareLink link;
    TChnVirt top;
    auto hardware = std::make_unique<CountingHardware>(looks, where);
    hardware->byAttempt = true;
    link.Watch(std::move(hardware));
    EXPECT_FALSE(link.Answers(top));

    RunMs(900, [&] {
        link.MayHaveChanged();
        EXPECT_FALSE(link.Returned());
    });
    EXPECT_EQ(looks, 0) << "device hints say nothing about a server";
    // 5 s more: a refused attempt comes to rest at once, and the next look
    // follows 19 steps of 55 ms after the one before.
    int attempts = 0;
    RunMs(5000, [&] {
        link.MayHaveChanged();
        const std::optional<std::string> returned = link.Returned();
        if (!returned) return;
        ++attempts;
        EXPECT_EQ(*returned, "127.0.0.1:2217");
        EXPECT_EQ(link.State(), tLinkState::Attempting);
        EXPECT_FALSE(link.Returned()) << "one attempt at a time";
        link.CameToRest();
    });
    EXPECT_EQ(attempts, 6);
    EXPECT_EQ(link.Attempts(), 6);
    EXPECT_EQ(looks, 6);
}

// --- a real tty: the far end of a pseudo-terminal closes --------------------------------------

struct OnPty : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        pty = std::make_unique<PtyPair>();
        Create(0x00);
        va.hw.text = "NAM=COM " + pty->DevKey() + " BD=9600 LRB=1000";
    }
    void TearDown() override {
        a.reset();
        BenchFixture::TearDown();
    }
    std::unique_ptr<PtyPair> pty;
    FakeLineSignals view;  // outlives the controller, which reports to it to the end
};

// A pty has no modem lines: they read as none, and driving DTR or RTS does nothing.
TEST_F(OnPty, HasNoLinesToShowAndTakesTheTogglesWithoutError) {
    a->SetLineSignalsView(&view);
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    Tick();
    EXPECT_TRUE(view.live);
    EXPECT_EQ(view.lines, 0);
    EXPECT_TRUE(a->SetControlLine(tControlLine::Rts, true));
    EXPECT_TRUE(view.rts);
    EXPECT_TRUE(a->SetControlLine(tControlLine::Dtr, false));
    EXPECT_FALSE(view.dtr);
    EXPECT_TRUE(va.list.lines.empty());
    EXPECT_EQ(a->State(), tChannelState::csConnected);
}

TEST_F(OnPty, AClosedFarEndIsShownAtOnce) {
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    const std::string name = pty->SlaveName();
    pty->CloseMaster();
    Tick();
    EXPECT_EQ(va.label.text, name + " gone");
    EXPECT_EQ(va.list.lines, std::vector<std::string>{name + " gone"});
}

// The kernel hands out the lowest free number again, at once and to any
// program: what comes back under it is another program's terminal.
TEST_F(OnPty, WithReconnectAPtyNumberThatComesBackIsLeftAlone) {
    tChannelOptions options;
    options.Reconnect = true;
    a->SetOptions(options);
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    const std::string name = pty->SlaveName();
    pty.reset();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csOpen; }));
    // Most likely the same number; whichever it is, it is not taken.
    pty = std::make_unique<PtyPair>();
    const int ticks = 3 * tHardwareLink::kLookIntervalMs / tTimer::kStep;
    EXPECT_FALSE(TickUntil([this] { return a->State() != tChannelState::csOpen; }, ticks));
    EXPECT_EQ(va.label.text, name + " gone");
    EXPECT_TRUE(HasLine("Not waiting for it: " + name +
                        " is a pseudo-terminal: its number is "
                        "given to the next program at once; name a link to it "
                        "(DEV='/tmp/ttyV0') to have it followed"))
        << testing::PrintToString(va.list.lines);
    EXPECT_EQ(pty->SlaveWaiting(), 0u) << "nothing was written into it";
}

// A link the user named (socat's link=) is the device's name: followed when
// it leads to a terminal again.
TEST_F(OnPty, WithReconnectALinkTheUserNamedIsFollowed) {
    TempFile link;
    unlink(link.path.c_str());
    ASSERT_EQ(symlink(pty->SlaveName().c_str(), link.path.c_str()), 0);
    va.hw.text = "NAM=COM DEV='" + link.path + "' BD=9600 LRB=1000";
    tChannelOptions options;
    options.Reconnect = true;
    a->SetOptions(options);
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    pty.reset();
    unlink(link.path.c_str());
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csOpen; }));
    pty = std::make_unique<PtyPair>();
    ASSERT_EQ(symlink(pty->SlaveName().c_str(), link.path.c_str()), 0);
    const int ticks = tHardwareLink::kLookIntervalMs / tTimer::kStep + 3;
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }, ticks));
    EXPECT_TRUE(HasLine("Reconnected to " + link.path)) << testing::PrintToString(va.list.lines);
    a->SendChn();
    EXPECT_EQ(pty->ReadMaster(3), (std::vector<std::uint8_t>{'1', '2', '3'}));
}

}  // namespace
}  // namespace wirelab::test
