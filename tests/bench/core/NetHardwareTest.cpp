// The hardware under a channel on a network port, against the scripted
// COM-PORT server on the loopback: the last bytes before the peer closes are
// shown, then the server is gone at once with its address; with reconnect on,
// it is tried once a second while it refuses and the stack is built again when
// it accepts; modem lines over RFC 2217, none over a raw link.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "bench/core/NetHardware.h"
#include "channels/net/ChnNet.h"
#include "channels/serial/SerialPort.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PrtStack.h"

namespace wirelab::test {
namespace {

// Channel A on the scripted server. The sockets are real: the controller and
// the server are moved on until something holds (bounded by the wall clock),
// and time passes only where a test steps the stopwatch.
struct OnServer : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        ASSERT_TRUE(peer.tcp.Listening());
        Create(0x02);
        va.hw.text = NetKeys(peer.tcp.Port()) + " LRB=1000";
        a->SetLineSignalsView(&view);
    }
    void TearDown() override {
        a.reset();
        BenchFixture::TearDown();
    }

    std::string Name() const { return "127.0.0.1:" + std::to_string(peer.tcp.Port()); }
    std::string Gone() const { return Name() + " gone: connection closed by peer " + Name(); }

    bool Drive(const std::function<bool()>& done) {
        return PollUntil(
            [&] {
                serve();
                a->MakeChn();
                return done();
            },
            kRealTimeWait);
    }
    bool InState(tChannelState state) {
        return Drive([&] { return a->State() == state; });
    }
    bool Connect() {
        a->InitChn();
        return InState(tChannelState::csConnected);
    }
    // One stopwatch step; then the controller is moved on until it rests.
    void Step() {
        tTimer::TickAll();
        Drive([&] { return a->ChannelInStabilState(); });
    }
    void SetReconnect() {
        tChannelOptions options;
        options.Reconnect = true;
        a->SetOptions(options);
    }

    int Attempts() const { return LinesStartingWith("Reconnect attempt"); }

    ComPortPeer peer;
    std::function<void()> serve = [this] { peer.Serve(); };
    FakeLineSignals view;
};

TEST_F(OnServer, TheLastBytesShowAndThenTheServerIsGoneAtOnceWithItsAddress) {
    ASSERT_TRUE(Connect());
    peer.SendData({'b', 'y', 'e'});
    peer.tcp.Close();
    ASSERT_TRUE(Drive([&] { return a->State() != tChannelState::csConnected; }));
    EXPECT_EQ(va.label.text, Name() + " gone");
    EXPECT_EQ(va.label.color, tStateColor::Red);
    EXPECT_EQ(va.list.lines,
              (std::vector<std::string>{"Receive Error in NET \"Connection closed by peer\"",
                                        " $62 $79 $65", Gone()}));
    EXPECT_FALSE(view.live);
    ASSERT_TRUE(InState(tChannelState::csOpen));
    EXPECT_EQ(va.label.text, Name() + " gone") << "the state line keeps saying so at rest";
    EXPECT_FALSE(va.send.enabled);
}

// A frame from node 2, as its layer writes it.
Bytes FrameFromNode2(const Bytes& message) {
    PrtPair pair;
    pair.b.Send(message);
    PollUntil([&] { return pair.b.prt->ChSendReady() == 0; }, tBound::Steps(100));
    Bytes frame;
    while (pair.line.toA.DataCount() > 0) frame.push_back(pair.line.toA.Get());
    return frame;
}

TEST_F(OnServer, AFrameThatCameJustBeforeTheCloseStillReachesTheList) {
    ChnHierarchy = 0x12;  // ChnPrt over the network
    a->LoadParChn();
    va.hw.text = NetKeys(peer.tcp.Port()) + " LRB=1000";
    ASSERT_TRUE(Connect());
    const Bytes frame = FrameFromNode2({'l', 'a', 's', 't'});
    ASSERT_FALSE(frame.empty());
    peer.SendData(frame);
    peer.tcp.Close();
    ASSERT_TRUE(InState(tChannelState::csOpen));
    EXPECT_EQ(va.list.lines, (std::vector<std::string>{" $6C $61 $73 $74", Gone()}));
}

TEST_F(OnServer, WithoutReconnectAServerThatAcceptsAgainIsLeftAlone) {
    ASSERT_TRUE(Connect());
    peer.Restart();  // closes; the next client would be greeted anew
    ASSERT_TRUE(InState(tChannelState::csOpen));
    EXPECT_EQ(a->LinkState(), tLinkState::Down);
    for (int step = 0; step < 60; ++step) Step();
    EXPECT_EQ(Attempts(), 0);
    EXPECT_FALSE(peer.tcp.Connected()) << "no connect was tried";
    EXPECT_EQ(va.label.text, Name() + " gone");
}

TEST_F(OnServer, WithReconnectARefusingServerIsTriedOnceASecondUntilItAccepts) {
    SetReconnect();
    ASSERT_TRUE(Connect());
    va.list.lines.push_back("seen before");
    peer.tcp.StopListening();
    peer.Restart();
    ASSERT_TRUE(InState(tChannelState::csOpen));
    EXPECT_EQ(va.label.text, Name() + " gone, waiting");
    for (int tick = 0; tick < 500; ++tick) a->MakeChn();
    EXPECT_EQ(Attempts(), 0) << "ticks without time try nothing";

    // 19 steps of 55 ms are the first look past a second.
    for (int step = 0; step < 5 * 19; ++step) Step();
    EXPECT_EQ(Attempts(), 5);
    EXPECT_EQ(va.label.text, Name() + " gone, waiting (5)");
    EXPECT_TRUE(HasLine("Reconnect attempt 5: " + Name()));
    EXPECT_TRUE(HasLine("ChConnect Error in NET \"Connection refused\": connect to " + Name() +
                        " failed: Connection refused"));

    ASSERT_TRUE(peer.tcp.ListenAgain());
    PollUntil([&] { return a->State() == tChannelState::csConnected; }, [&] { Step(); },
              tBound::Steps(19));
    ASSERT_EQ(a->State(), tChannelState::csConnected);
    EXPECT_EQ(va.label.text, "Channel is Connected");
    EXPECT_EQ(Attempts(), 6);
    EXPECT_EQ(va.list.lines.back(), "Reconnected to " + Name());
    EXPECT_TRUE(HasLine("seen before")) << "the list is kept";
    EXPECT_EQ(a->LinkState(), tLinkState::Watching);

    va.entry.raw = "again";
    a->SendChn();
    EXPECT_TRUE(Drive([&] { return peer.data == Bytes{'a', 'g', 'a', 'i', 'n'}; }));
}

TEST_F(OnServer, OverRFC2217TheLampsFollowTheServerAndTheTogglesReachIt) {
    tChannelOptions options;
    options.LogModemLines = true;
    a->SetOptions(options);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(view.live);
    // The keys' defaults: DTR=OFF raises DTR, RTS=ON clears RTS.
    EXPECT_TRUE(view.dtr);
    EXPECT_FALSE(view.rts);
    ASSERT_TRUE(Drive([&] { return view.repaints > 0; })) << "the first look shows the lines";
    peer.SendReply(tComPort::NotifyModemState, kModemCTS | kModemDCD);
    ASSERT_TRUE(Drive([&] { return view.lines == (kModemCTS | kModemDCD); }));
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"Modem lines: CTS on, DCD on"});

    const std::size_t before = peer.commands.size();
    EXPECT_TRUE(a->SetControlLine(tControlLine::Rts, true));
    EXPECT_TRUE(view.rts);
    EXPECT_TRUE(a->SetControlLine(tControlLine::Dtr, false));
    EXPECT_FALSE(view.dtr);
    ASSERT_TRUE(Drive([&] { return peer.commands.size() >= before + 2; }));
    EXPECT_EQ(peer.commands[before], (tClientCommand{tComPort::SetControl, rfc2217::kRtsOn}));
    EXPECT_EQ(peer.commands[before + 1], (tClientCommand{tComPort::SetControl, rfc2217::kDtrOff}));
}

TEST_F(OnServer, ARawLinkHasNoLinesToShowAndItsLossShowsAtOnce) {
    TcpPeer raw;
    serve = [&raw] { raw.Accept(); };
    va.hw.text = NetKeys(raw.Port()) + " MODE=RAW LRB=1000";
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(view.live);
    EXPECT_FALSE(a->SetControlLine(tControlLine::Dtr, true));
    va.list.lines.clear();
    raw.Close();
    ASSERT_TRUE(Drive([&] { return a->State() != tChannelState::csConnected; }));
    const std::string name = "127.0.0.1:" + std::to_string(raw.Port());
    EXPECT_EQ(va.label.text, name + " gone");
    EXPECT_EQ(va.list.lines,
              std::vector<std::string>{name + " gone: connection closed by peer " + name});
}

// --- the server's name ---------------------------------------------------------------------

struct NameCase {
    const char* keys;
    const char* name;
    bool lines;
};

TEST_F(BenchFixture, TheServerIsNamedAsItsKeysNameItAndHasLinesOverRFC2217) {
    const NameCase rows[] = {
        {"HOST='127.0.0.1' PORT=2217", "127.0.0.1:2217", true},
        {"HOST='lab-pc.example' PORT=4001 MODE=RAW", "lab-pc.example:4001", false},
        {"HOST='::1' PORT=2217 MODE=RFC2217", "[::1]:2217", true},
        {"HOST='[::1]' PORT=2217", "[::1]:2217", true},
    };
    for (const NameCase& row : rows) {
        SCOPED_TRACE(row.keys);
        NetPtr net = MakeLayer<tChnNet>();
        net->ChSetParam(std::string("NAM=NET ") + row.keys);
        ASSERT_EQ(net->ChResult(), 0);
        const tNetHardware hardware(*net);
        EXPECT_EQ(hardware.Name(), row.name);
        EXPECT_EQ(hardware.Locate(), row.name);
        EXPECT_TRUE(hardware.FoundByAttempt());
        EXPECT_EQ(hardware.ControlLine(tControlLine::Dtr).has_value(), row.lines);
    }
}

}  // namespace
}  // namespace wirelab::test
