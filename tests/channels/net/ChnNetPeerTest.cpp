// The network port layer against a scripted server on the loopback: the
// negotiation on the wire, data both ways, notifications, and every way a
// server or the network can fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/net/NetLink.h"
#include "channels/prt/ChnPrt.h"
#include "channels/prt/Crc16.h"
#include "tests/support/BreakChecks.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SimLine.h"

namespace wirelab {
namespace {

using namespace telnet;
using test::Bytes;
using test::tClientCommand;

constexpr std::uint8_t kDle = 0x10;

// --- the connect on the wire ------------------------------------------------

using NetPeer = NetPeerFixture;

TEST_F(NetPeer, ConnectAsksForTheOptionsThenSendsTheLineSettings) {
    peer.unanswered = {tComPort::SetStopSize};
    net->ChSetParam(NetKeys(peer.tcp.Port()) + " BD=19200 BIT=7 PAR=E STO=2 DTR=ON RTS=OFF");
    net->ChOpen();
    net->ChConnect();
    ASSERT_EQ(net->ChResult(), 0);
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == 10; }));
    EXPECT_EQ(peer.wire,
              (Bytes{
                  kIac, kWill, kBinary,                            // client sends 8-bit data
                  kIac, kWill, kSga,                               //
                  kIac, kWill, kComPort,                           // client of COM-PORT
                  kIac, kDo,   kBinary,                            // server sends 8-bit data
                  kIac, kDo,   kSga,                               //
                  kIac, kSb,   kComPort, 1,  0,    0,    0x4B, 0,  // SET-BAUDRATE 19200
                  kIac, kSe,                                       //
                  kIac, kSb,   kComPort, 2,  7,    kIac, kSe,      // SET-DATASIZE 7
                  kIac, kSb,   kComPort, 3,  3,    kIac, kSe,      // SET-PARITY even
                  kIac, kSb,   kComPort, 4,  2,    kIac, kSe,      // SET-STOPSIZE 2
                  kIac, kSb,   kComPort, 5,  1,    kIac, kSe,      // SET-CONTROL no flow control
                  kIac, kSb,   kComPort, 5,  9,    kIac, kSe,      // SET-CONTROL DTR off (DTR=ON)
                  kIac, kSb,   kComPort, 5,  11,   kIac, kSe,      // SET-CONTROL RTS on (RTS=OFF)
                  kIac, kSb,   kComPort, 10, 0x1E, kIac, kSe,      // SET-LINESTATE-MASK errors
                  kIac, kSb,   kComPort, 11, kIac, kIac,           // SET-MODEMSTATE-MASK 0xFF
                  kIac, kSe,                                       //
                  kIac, kSb,   kComPort, 12, 3,    kIac, kSe,      // PURGE-DATA both
              }));
    // Waiting for the answer to SET-STOPSIZE.
    EXPECT_EQ(net->ChReady(), static_cast<std::uint16_t>(tChnNet::tPhase::Configuring));
    EXPECT_EQ(net->ChState(), 1);
    peer.SendReply(tComPort::SetStopSize, 2);
    EXPECT_EQ(AwaitConnect(*net, &peer), 0);
    EXPECT_EQ(net->ChState(), 2);
    EXPECT_EQ(net->ChSendReady(), 0);
}

TEST_F(NetPeer, OptionsTheClientDoesNotRunAreRefused) {
    peer.greeting.insert(peer.greeting.end(), {kIac, kWill, kEcho, kIac, kDo, 24});
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(Drive([&] { return peer.refusals.size() == 2; }));
    EXPECT_EQ(peer.refusals, (std::vector<std::uint8_t>{kEcho, 24}));
}

// Data that came before the connect ended is dropped, as the serial port
// purges at connect; what follows the last answer is the connection's own.
TEST_F(NetPeer, DataSentBehindTheLastAnswerIsKept) {
    peer.greeting.insert(peer.greeting.end(), {'o', 'l', 'd'});
    peer.unanswered = {tComPort::SetControl};
    net->ChSetParam(NetKeys(peer.tcp.Port()));
    net->ChOpen();
    net->ChConnect();
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == 10; }));
    Bytes last;
    AppendComPort(last, static_cast<tComPort>(5 + kServerOffset), 1, 1);
    AppendTelnetData(last, Bytes{'n', 'e', 'w'}.data(), 3);
    peer.tcp.Send(last);
    EXPECT_EQ(AwaitConnect(*net, &peer), 0);
    EXPECT_EQ(ReceiveAtLeast(3), (Bytes{'n', 'e', 'w'}));
}

// --- data ---------------------------------------------------------------------

TEST_F(NetPeer, BytesCrossBothWaysWith0xffAndNulRunsIntact) {
    ASSERT_EQ(Connect("LRB=7"), 0);
    const Bytes out{0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 'A', 0x0D, 0x0A, 0x00, 0xFF};
    net->ChSend(out.data(), static_cast<std::uint16_t>(out.size()));
    EXPECT_EQ(net->ChSendResult(), 0);
    ASSERT_TRUE(Drive([&] { return peer.data.size() >= out.size(); }));
    EXPECT_EQ(peer.data, out);
    EXPECT_EQ(net->ChSendReady(), 0);

    const Bytes in{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x0D, 0x00, 'z', 0xFF};
    peer.SendData(in);
    EXPECT_EQ(ReceiveAtLeast(in.size()), in);
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, ReceiveHandsBlocksIntoTheBufferAndKeepsTheRest) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    peer.SendData(Bytes{1, 2, 3, 4, 5, 0xFF, 7});
    std::uint8_t buffer[4] = {};
    net->ChReceiveBuffer(buffer, sizeof buffer);
    ASSERT_TRUE(Drive([&] { return net->ChReceiveReady() == 0; }));
    Bytes got;
    std::uint16_t length = 0;
    ASSERT_TRUE(Drive([&] {
        net->ChReceive(length);
        got.insert(got.end(), buffer, buffer + length);
        return got.size() >= 7;
    }));
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5, 0xFF, 7}));
    EXPECT_EQ(net->ChReceiveReady(), 1);
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, AnIacAtTheEndOfAReadWaitsForItsPartner) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    peer.tcp.Send(Bytes{'a', 'b', kIac});
    EXPECT_EQ(ReceiveAtLeast(2), (Bytes{'a', 'b'}));
    // Everything the peer sent has been read; the IAC waits in the parser.
    for (int poll = 0; poll < 1000; ++poll) ASSERT_NE(net->ChReceiveReady(), 0);
    peer.tcp.Send(Bytes{kIac, 'c'});
    EXPECT_EQ(ReceiveAtLeast(2), (Bytes{0xFF, 'c'}));
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, ANotificationArrivingByteByByteCountsWhenWhole) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    const Bytes notify{kIac, kSb, kComPort, 107, 0x90, kIac, kSe};
    for (std::size_t i = 0; i + 1 < notify.size(); ++i) {
        peer.tcp.Send(Bytes{notify[i]});
        for (int poll = 0; poll < 200; ++poll)
            ASSERT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0u) << i;
    }
    peer.tcp.Send(Bytes{notify.back()});
    ASSERT_TRUE(Drive([&] { return net->ChGetBinParam(kNet, bpModemLines) == 0x90; }));
    EXPECT_EQ(net->ChResult(), 0);
}

// --- modem lines and line errors --------------------------------------------

TEST_F(NetPeer, TheModemStatusIsTheLastNotifiedOne) {
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0u);
    // DCD, DSR, CTS on; the delta bits below them are not lines.
    peer.SendReply(tComPort::NotifyModemState, 0xB3);
    ASSERT_TRUE(Drive([&] { return net->ChGetBinParam(kNet, bpModemLines) == 0xB0; }));
    const std::pair<std::uint16_t, std::uint32_t> lines[] = {
        {bpCTS, 1}, {bpDSR, 1}, {bpRI, 0}, {bpDCD, 1}};
    for (const auto& [number, value] : lines) EXPECT_EQ(net->ChGetBinParam(kNet, number), value);
    EXPECT_EQ(net->ChResult(), 0);
    peer.SendReply(tComPort::NotifyModemState, 0x48);
    ASSERT_TRUE(Drive([&] { return net->ChGetBinParam(kNet, bpRI) == 1; }));
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0x40u);
    // A set-only number has nothing to read.
    EXPECT_EQ(net->ChGetBinParam(kNet, bpDTR), 0u);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError);
}

struct tLineCase {
    std::uint16_t number;
    std::intptr_t value;
    std::vector<std::uint32_t> controls;  // SET-CONTROL values sent
};

std::ostream& operator<<(std::ostream& out, const tLineCase& c) {
    return out << std::hex << c.number << " " << c.value;
}

class NetLines : public NetPeerFixture, public ::testing::WithParamInterface<tLineCase> {};

TEST_P(NetLines, GoOutAsSetControl) {
    ASSERT_EQ(Connect(), 0);
    const std::size_t before = peer.commands.size();
    net->ChSetBinParam(kNet, GetParam().number, GetParam().value);
    EXPECT_EQ(net->ChResult(), 0);
    const std::size_t count = GetParam().controls.size();
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == before + count; }));
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(peer.commands[before + i],
                  (tClientCommand{tComPort::SetControl, GetParam().controls[i]}));
}

INSTANTIATE_TEST_SUITE_P(Numbers, NetLines,
                         ::testing::Values(tLineCase{bpModemLines, 3, {8, 11}},
                                           tLineCase{bpModemLines, 1, {8, 12}},
                                           tLineCase{bpModemLines, 0xFC, {9, 12}},
                                           tLineCase{bpDTR, 1, {8}}, tLineCase{bpDTR, 2, {9}},
                                           tLineCase{bpRTS, 1, {11}}, tLineCase{bpRTS, 0, {12}}));

struct tFlowCase {
    const char* keys;
    std::vector<std::uint32_t> controls;  // SET-CONTROL values of the connect
};

std::ostream& operator<<(std::ostream& out, const tFlowCase& c) {
    return out << c.keys;
}

class NetFlow : public NetPeerFixture, public ::testing::WithParamInterface<tFlowCase> {};

std::vector<std::uint32_t> ControlValues(const std::vector<tClientCommand>& commands) {
    std::vector<std::uint32_t> values;
    for (const tClientCommand& command : commands)
        if (command.command == tComPort::SetControl) values.push_back(command.value);
    return values;
}

TEST_P(NetFlow, IsAskedOfTheServerBothWays) {
    ASSERT_EQ(Connect(GetParam().keys), 0);
    EXPECT_EQ(ControlValues(peer.commands), GetParam().controls);
}

INSTANTIATE_TEST_SUITE_P(Keys, NetFlow,
                         ::testing::Values(
                             // Unset: no flow control, DTR raised, RTS cleared, as it always was.
                             tFlowCase{"", {1, 8, 12}}, tFlowCase{"FLO=OFF RTS=OFF", {1, 8, 11}},
                             // Hardware both ways; RTS raised, whatever the RTS key says.
                             tFlowCase{"FLO=RTSCTS RTS=ON", {3, 16, 8, 11}},
                             tFlowCase{"FLO=XONXOFF DTR=ON", {2, 15, 9, 12}}));

TEST_F(NetPeer, AServerThatAnswersAnotherFlowControlIsRefused) {
    peer.answerWith[tComPort::SetControl] = rfc2217::kNoFlowControl;
    EXPECT_EQ(Connect("FLO=RTSCTS"), kNet | tChnNet::kSettingRefused);
    EXPECT_EQ(net->ChErrorDetail().find("SET-CONTROL 3 with 1") != std::string::npos, true)
        << net->ChErrorDetail();
}

// --- break --------------------------------------------------------------------

using NetBreak = NetPeerFixture;

std::uint16_t SendState(tChnNet::tSendState state) {
    return static_cast<std::uint16_t>(state);
}

// Where a subsequence of bytes begins on the wire; npos when it is not there.
std::size_t Find(const Bytes& wire, const Bytes& part) {
    const auto found = std::search(wire.begin(), wire.end(), part.begin(), part.end());
    return found == wire.end() ? std::string::npos : static_cast<std::size_t>(found - wire.begin());
}

TEST_F(NetBreak, GoesOutAsSetControlOnThenOffBehindTheDataBeforeIt) {
    ASSERT_EQ(Connect(), 0);
    net->ChSend("tail", 4);
    net->ChSetBinParam(kNet, bpBreak, 110);
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpBreak), 1u);
    EXPECT_EQ(net->ChSendReady(), SendState(tChnNet::tSendState::Break));
    const Bytes on{kIac, kSb, kComPort, 5, rfc2217::kBreakOn, kIac, kSe};
    const Bytes off{kIac, kSb, kComPort, 5, rfc2217::kBreakOff, kIac, kSe};
    ASSERT_TRUE(Drive([&] { return Find(peer.wire, on) != std::string::npos; }));
    EXPECT_LT(Find(peer.wire, Bytes{'t', 'a', 'i', 'l'}), Find(peer.wire, on));
    // Tick_in_Break: 110 ms need two steps.
    tTimer::TickAll();
    EXPECT_EQ(net->ChSendReady(), SendState(tChnNet::tSendState::Break));
    tTimer::TickAll();
    EXPECT_EQ(net->ChSendReady(), SendState(tChnNet::tSendState::Idle));
    EXPECT_EQ(net->ChGetBinParam(kNet, bpBreak), 0u);
    ASSERT_TRUE(Drive([&] { return Find(peer.wire, off) != std::string::npos; }));
    EXPECT_EQ(net->ChSendResult(), 0);
}

TEST_F(NetBreak, RefusalsSendNothing) {
    net->ChSetBinParam(kNet, bpBreak, 100);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError) << "not connected";
    ASSERT_EQ(Connect(), 0);
    ExpectBreakRefusals(*net, kNet);
    ASSERT_TRUE(Drive([&] { return ControlValues(peer.commands).back() == rfc2217::kBreakOn; }));
    EXPECT_EQ(std::count(peer.commands.begin(), peer.commands.end(),
                         tClientCommand{tComPort::SetControl, rfc2217::kBreakOn}),
              1);
    EXPECT_TRUE(peer.data.empty());
}

TEST_F(NetBreak, ADisconnectEndsItAtTheServer) {
    ASSERT_EQ(Connect(), 0);
    net->ChSetBinParam(kNet, bpBreak, 5000);
    ASSERT_TRUE(Drive([&] { return ControlValues(peer.commands).back() == rfc2217::kBreakOn; }));
    net->ChDisConnect();
    ASSERT_TRUE(Drive([&] { return peer.tcp.ClientClosed(); }));
    EXPECT_EQ(ControlValues(peer.commands).back(), rfc2217::kBreakOff);
}

TEST_F(NetPeer, LineErrorsNotifiedAreReportedOnceOnTheReceiveSide) {
    ASSERT_EQ(Connect(), 0);
    // Parity and framing errors; data ready and the empty transmitter are no errors.
    peer.SendReply(tComPort::NotifyLineState, 0x6D);
    peer.SendData(Bytes{'x'});
    EXPECT_EQ(ReceiveAtLeast(1), Bytes{'x'});
    const tChnResult code = net->ChReceiveResult();
    EXPECT_EQ(code, kNet | kLineParity | kLineFraming);
    EXPECT_EQ(net->ChResultStr(code), "Parity Error Framing Error");
    EXPECT_EQ(net->ChReceiveReady(), 1);
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, FlushesPurgeHereAndAtTheServer) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    peer.SendData(Bytes{'o', 'l', 'd'});
    ASSERT_TRUE(Drive([&] { return net->ChReceiveReady() == 0; }));
    net->ChReceiveFlush();
    EXPECT_EQ(net->ChReceiveResult(), 0);
    EXPECT_EQ(net->ChReceiveReady(), 1);
    net->ChSendFlush();
    EXPECT_EQ(net->ChSendResult(), 0);
    EXPECT_EQ(net->ChSendReady(), 0);
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == 12; }));
    EXPECT_EQ(peer.commands[10], (tClientCommand{tComPort::PurgeData, 1}));
    EXPECT_EQ(peer.commands[11], (tClientCommand{tComPort::PurgeData, 2}));
}

TEST_F(NetPeer, ASuspendedServerGetsCommandsButNoDataUntilItResumes) {
    ASSERT_EQ(Connect(), 0);
    peer.SendReply(tComPort::FlowControlSuspend, 0, 0);
    peer.SendData(Bytes{'s'});
    // The data behind the suspension shows it has been read.
    EXPECT_EQ(ReceiveAtLeast(1), Bytes{'s'});
    net->ChSend("held", 4);
    net->ChSetBinParam(kNet, bpDTR, 0);
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == 11; }));
    EXPECT_TRUE(peer.data.empty());
    EXPECT_EQ(net->ChSendReady(), static_cast<std::uint16_t>(tChnNet::tSendState::Sending));
    peer.SendReply(tComPort::FlowControlResume, 0, 0);
    ASSERT_TRUE(Drive([&] { return net->ChSendReady() == 0 && peer.data.size() == 4; }));
    EXPECT_EQ(peer.data, (Bytes{'h', 'e', 'l', 'd'}));
}

// --- connects that fail -------------------------------------------------------

struct tFailCase {
    const char* name;
    const char* keys;
    std::function<void(test::ComPortPeer&)> script;
    int ticks;  // timer steps the test gives before it expects the end
    std::uint8_t code;
    const char* detail;  // a part of Detail()
};

std::ostream& operator<<(std::ostream& out, const tFailCase& c) {
    return out << c.name;
}

const tFailCase kFails[] = {
    {"BaudRateRefused", "BD=1234",
     [](test::ComPortPeer& p) { p.answerWith[tComPort::SetBaudRate] = 9600; }, 0,
     tChnNet::kSettingRefused, "answered SET-BAUDRATE 1234 with 9600"},
    {"ParityRefused", "PAR=E",
     [](test::ComPortPeer& p) { p.answerWith[tComPort::SetParity] = rfc2217::kParityNone; }, 0,
     tChnNet::kSettingRefused, "answered SET-PARITY 3 with 1"},
    {"FlowControlRefused", "", [](test::ComPortPeer& p) { p.answerWith[tComPort::SetControl] = 3; },
     0, tChnNet::kSettingRefused, "answered SET-CONTROL 1 with 3"},
    {"ComPortRefused", "",
     [](test::ComPortPeer& p) {
         p.greeting = {kIac, kDont, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary};
     },
     0, tChnNet::kOptionRefused, "refuses COM-PORT-OPTION"},
    {"BinaryToTheServerRefused", "",
     [](test::ComPortPeer& p) {
         p.greeting = {kIac, kDo, kComPort, kIac, kDont, kBinary, kIac, kWill, kBinary};
     },
     0, tChnNet::kOptionRefused, "refuses BINARY (client to server)"},
    {"BinaryFromTheServerRefused", "",
     [](test::ComPortPeer& p) {
         p.greeting = {kIac, kDo, kComPort, kIac, kDo, kBinary, kIac, kWont, kBinary};
     },
     0, tChnNet::kOptionRefused, "refuses BINARY (server to client)"},
    {"SilentPeer", "CTO=550", [](test::ComPortPeer& p) { p.greeting.clear(); }, 10,
     tChnNet::kConnectTimeOut, "within 550 ms: waiting for the Telnet options"},
    {"BaudRateNeverAnswered", "CTO=100",
     [](test::ComPortPeer& p) {
         p.unanswered = {tComPort::SetBaudRate, tComPort::SetParity};
     },
     2, tChnNet::kConnectTimeOut, "waiting for the answers to SET-BAUDRATE SET-PARITY"},
    {"BrokenComPortMessage", "",
     [](test::ComPortPeer& p) {
         p.answer = false;
         p.greeting.insert(p.greeting.end(), {kIac, kSb, kComPort, 101, 1, 2, kIac, kSe});
     },
     0, tChnNet::kTelnetError, "a broken COM-PORT message from 127.0.0.1:"},
    {"ClosedDuringTheNegotiation", "",
     [](test::ComPortPeer& p) {
         p.answer = false;
         p.greeting.clear();
     },
     -1, tChnNet::kClosedByPeer, "connection closed by peer 127.0.0.1:"},
};

class NetConnectFails : public NetPeerFixture, public ::testing::WithParamInterface<tFailCase> {};

TEST_P(NetConnectFails, WithItsCodeItsDetailAndTheLayerOpen) {
    const tFailCase& c = GetParam();
    c.script(peer);
    net->ChSetParam(NetKeys(peer.tcp.Port()) + " " + c.keys);
    net->ChOpen();
    net->ChConnect();
    tChnResult code = net->ChResult();
    if (c.ticks < 0) {
        ASSERT_TRUE(Drive([&] { return peer.tcp.Connected(); }));
        peer.tcp.Close();
    }
    // Before the time-out, the connect goes on.
    for (int tick = 1; tick < c.ticks; ++tick) {
        Drive([&] { return false; }, tBound::RealTime(std::chrono::milliseconds(20)));
        EXPECT_EQ(net->ChResult(), 0) << "tick " << tick;
        EXPECT_GT(net->ChReady(), 2) << "tick " << tick;
        tTimer::TickAll();
    }
    if (c.ticks > 0) tTimer::TickAll();
    if (code == 0) code = AwaitConnect(*net, &peer);
    EXPECT_EQ(code, kNet | c.code);
    EXPECT_NE(net->ChErrorDetail().find(c.detail), std::string::npos) << net->ChErrorDetail();
    EXPECT_EQ(net->ChReady(), 1);
    EXPECT_EQ(net->ChState(), 1);
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChSendReady(), 1);

    // The layer connects again once the server behaves.
    test::ComPortPeer good;
    ASSERT_TRUE(good.tcp.Listening());
    net->ChSetParam("PORT=" + std::to_string(good.tcp.Port()) + " BD=9600 PAR=O CTO=5000");
    net->ChConnect();
    EXPECT_EQ(AwaitConnect(*net, &good), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetConnectFails, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetPeer, APortNothingListensOnIsRefusedAtOnce) {
    const test::TcpPeer closed("127.0.0.1", false);
    net->ChSetParam(NetKeys(closed.Port()));
    net->ChOpen();
    net->ChConnect();
    EXPECT_EQ(AwaitConnect(*net, nullptr), kNet | tChnNet::kRefused);
    EXPECT_EQ(net->ChErrorDetail(), "connect to 127.0.0.1:" + std::to_string(closed.Port()) +
                                        " failed: Connection refused");
    EXPECT_EQ(net->ChState(), 1);
}

TEST_F(NetPeer, DisconnectAndCloseEndAConnectUnderWay) {
    peer.greeting.clear();
    net->ChSetParam(NetKeys(peer.tcp.Port()));
    net->ChOpen();
    net->ChConnect();
    ASSERT_TRUE(Drive([&] { return peer.tcp.Connected(); }));
    net->ChDisConnect();
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChState(), 1);
    EXPECT_TRUE(Drive([&] { return peer.tcp.ClientClosed(); }));
    peer.Restart();
    net->ChConnect();
    ASSERT_TRUE(Drive([&] { return peer.tcp.Connected(); }));
    net->ChClose();
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChState(), 0);
    EXPECT_TRUE(Drive([&] { return peer.tcp.ClientClosed(); }));
}

// --- a connection that goes ---------------------------------------------------

class NetLoss : public NetPeerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(NetLoss, IsReportedAtOnceAndWhatCameBeforeItIsReceived) {
    const bool reset = GetParam();
    ASSERT_EQ(Connect("LRB=1000"), 0);
    net->ChSend("ok", 2);
    ASSERT_TRUE(Drive([&] { return peer.data.size() == 2; }));
    // The last words, and a notification cut short by the end.
    peer.tcp.Send(Bytes{'b', 'y', 'e', kIac, kIac, kIac, kSb, kComPort, 107});
    // Taken in by the layer first: a reset lets the kernel drop what is unread.
    ASSERT_TRUE(Drive([&] { return net->ChReceiveReady() == 0; }));
    peer.tcp.Close(reset);

    const tChnResult closed = kNet | tChnNet::kClosedByPeer;
    EXPECT_EQ(ReceiveAtLeast(4), (Bytes{'b', 'y', 'e', 0xFF}));
    EXPECT_EQ(net->ChReceiveResult(), closed);
    EXPECT_EQ(net->ChReceiveReady(), 1);
    EXPECT_EQ(net->ChReceiveResult(), closed);
    EXPECT_EQ(net->ChErrorDetail(),
              "connection closed by peer 127.0.0.1:" + std::to_string(peer.tcp.Port()));
    EXPECT_EQ(net->ChResultStr(closed), "Connection closed by peer");

    net->ChSend("x", 1);
    EXPECT_EQ(net->ChSendResult(), closed);
    EXPECT_EQ(net->ChSendReady(), 0);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpDCD), 0u);
    EXPECT_EQ(net->ChResult(), closed);
    // Nothing waits on a connection that is gone.
    EXPECT_EQ(net->ChState(), 2);

    net->ChDisConnect();
    EXPECT_EQ(net->ChState(), 1);
    // Disconnected, the layer reports what any layer without a line does.
    net->ChSetBinParam(kNet, bpDTR, 1);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError);
    peer.Restart();
    net->ChConnect();
    EXPECT_EQ(AwaitConnect(*net, &peer), 0);
    net->ChSend("again", 5);
    EXPECT_EQ(net->ChSendResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, NetLoss, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reset" : "OrderlyClose"; });

TEST_F(NetPeer, TheGeneralResultLearnsOfALossFromTheStatePoll) {
    ASSERT_EQ(Connect(), 0);
    peer.tcp.Close();
    const tChnResult code = AwaitResult(*net);
    EXPECT_EQ(code, kNet | tChnNet::kClosedByPeer);
}

// A frame of the framed packet protocol from node 1 to node 2.
Bytes PrtFrame(const Bytes& message) {
    Bytes body{0x02, 0x01, static_cast<std::uint8_t>(message.size()),
               static_cast<std::uint8_t>(message.size() >> 8)};
    body.insert(body.end(), message.begin(), message.end());
    Bytes checked{0x01};
    checked.insert(checked.end(), body.begin(), body.end());
    const std::uint16_t crc = tCrc16::Of(checked.data(), checked.size());
    body.push_back(static_cast<std::uint8_t>(crc));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    Bytes frame{kDle, 0x01};
    for (std::uint8_t byte : body) {
        frame.push_back(byte);
        if (byte == kDle) frame.push_back(kDle);
    }
    frame.insert(frame.end(), {kDle, 0x03});
    return frame;
}

TEST_F(NetPeer, APeerClosingInTheMiddleOfAFrameLeavesTheFramesBeforeIt) {
    std::unique_ptr<tChnPrt, ChnDeleter> prt(new tChnPrt);
    prt->ChSetParam("NAM=PRT NOD=2 DNO=1 LSB=1000 | " + NetKeys(peer.tcp.Port()) + " LRB=1000");
    ASSERT_EQ(prt->ChResult(), 0);
    Bytes buffer(100);
    prt->ChReceiveBuffer(buffer.data(), 100);
    prt->ChOpen();
    prt->ChConnect();
    ASSERT_EQ(AwaitConnect(*prt, &peer), 0);

    const Bytes first{'1', 0x10, 0xFF, '3'};
    Bytes wire = PrtFrame(first);
    const Bytes second = PrtFrame(Bytes{'l', 'o', 's', 't'});
    wire.insert(wire.end(), second.begin(), second.begin() + 6);
    peer.SendData(wire);
    peer.tcp.Close();

    std::uint16_t length = 0;
    ASSERT_TRUE(PollUntil([&] { return prt->ChReceiveReady() == 0; }, kRealTimeWait));
    prt->ChReceive(length);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), first);
    // The state poll carries the loss up at once; the receive side of the
    // layer below holds it too (the framed packet layer does not pass
    // receive codes from below on).
    const tChnResult code = AwaitResult(*prt);
    EXPECT_EQ(code, kNet | tChnNet::kClosedByPeer);
    EXPECT_EQ(prt->ChResultStr(code), "Connection closed by peer");
    EXPECT_NE(prt->ChReceiveReady(), 0);
    EXPECT_EQ(prt->ChGetLastChn()->ChReceiveResult(), kNet | tChnNet::kClosedByPeer);
}

// --- garbage, floods -----------------------------------------------------------

TEST_F(NetPeer, GarbageAndBrokenSequencesCostNoDataAndAreReported) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    peer.tcp.Send(Bytes{
        'x', kIac, 7,  // IAC and a byte that is no command
        'y', kIac, kSb,   kComPort, 101, 1,    2,    kIac,
        kSe,                   // SET-BAUDRATE answer, two bytes short
        'z', kIac, kWill, 99,  // an option nobody asked for
        'w', kIac, kSb,   99,       1,   2,    3,    kIac,
        kSe,                                                // talk about a refused option
        'v', kIac, kSb,   kComPort, 107, 0x80, kIac, 0x01,  // IAC inside, no SE
        'u',
    });
    EXPECT_EQ(ReceiveAtLeast(6), (Bytes{'x', 'y', 'z', 'w', 'v', 'u'}));
    EXPECT_EQ(net->ChReceiveResult(), kNet | tChnNet::kTelnetError);
    EXPECT_NE(net->ChErrorDetail().find("from 127.0.0.1:"), std::string::npos)
        << net->ChErrorDetail();
    EXPECT_EQ(net->ChReceiveResult(), 0);
    ASSERT_TRUE(Drive([&] { return peer.refusals.size() == 1; }));
    EXPECT_EQ(peer.refusals.front(), 99);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpDCD), 0u);  // the broken notification did not count
    EXPECT_EQ(net->ChState(), 2);
    net->ChSend("fine", 4);
    ASSERT_TRUE(Drive([&] { return peer.data.size() == 4; }));
}

TEST_F(NetPeer, AFloodFromThePeerArrivesWholeAndInOrder) {
    ASSERT_EQ(Connect("LRB=4000"), 0);
    std::mt19937 random(2217);
    Bytes flood(1 << 20);
    for (auto& byte : flood) byte = random() % 4 == 0 ? 0xFF : static_cast<std::uint8_t>(random());
    Bytes wire;
    AppendTelnetData(wire, flood.data(), flood.size());
    std::size_t sent = 0;
    Bytes got;
    std::uint8_t buffer[1000];
    net->ChReceiveBuffer(buffer, sizeof buffer);
    ASSERT_TRUE(PollUntil(
        [&] {
            sent += peer.tcp.SendSome(wire.data() + sent, wire.size() - sent);
            if (net->ChReceiveReady() == 0) {
                std::uint16_t length = 0;
                net->ChReceive(length);
                got.insert(got.end(), buffer, buffer + length);
            }
            return got.size() >= flood.size();
        },
        tBound::RealTime(std::chrono::seconds(60))));
    EXPECT_TRUE(got == flood);
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, ANegotiationFloodIsAnsweredABoundedPartPerCall) {
    ASSERT_EQ(Connect("LRB=4000"), 0);
    constexpr int kRequests = 30000;
    Bytes flood;
    for (int i = 0; i < kRequests; ++i) flood.insert(flood.end(), {kIac, kDo, 99});
    flood.push_back('Z');
    peer.tcp.Send(flood);
    net->ChReceiveReady();
    // One call reads at most one queue's worth.
    ASSERT_TRUE(Drive([&] { return true; }));
    const std::size_t answered = peer.refusals.size();
    EXPECT_GT(answered, 0u);
    EXPECT_LE(answered, kPortQueueSize / 3 + 1);
    EXPECT_EQ(ReceiveAtLeast(1), Bytes{'Z'});
    ASSERT_TRUE(Drive([&] { return peer.refusals.size() == kRequests; }));
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

TEST_F(NetPeer, APeerThatStopsReadingHoldsTheSenderAndLosesNothing) {
    ASSERT_EQ(Connect(), 0);
    const Bytes message(kPortQueueSize, 0xFF);
    std::size_t accepted = 0;
    bool held = false;
    for (int i = 0; i < 10000 && !held; ++i) {
        if (net->ChSendReady() != 0) {
            held = true;
            break;
        }
        net->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
        ASSERT_EQ(net->ChSendResult(), 0);
        accepted += message.size();
    }
    ASSERT_TRUE(held) << "the network took everything";
    // The queue holds one message: another does not fit.
    net->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
    EXPECT_EQ(net->ChSendResult(), kNet | kGlobalError);
    net->ChSend(message.data(), static_cast<std::uint16_t>(kPortQueueSize + 1));
    EXPECT_EQ(net->ChSendResult(), kNet | kGlobalError);

    ASSERT_TRUE(Drive([&] { return net->ChSendReady() == 0 && peer.data.size() >= accepted; },
                      tBound::RealTime(std::chrono::seconds(60))));
    EXPECT_EQ(peer.data.size(), accepted);
    EXPECT_TRUE(std::all_of(peer.data.begin(), peer.data.end(), [](auto b) { return b == 0xFF; }));
}

// --- raw links, addresses, names ----------------------------------------------

struct tRawCase {
    const char* name;
    const char* listen;
    const char* host;
};

std::ostream& operator<<(std::ostream& out, const tRawCase& c) {
    return out << c.name;
}

class NetRaw : public RegistryFixture, public ::testing::WithParamInterface<tRawCase> {};

TEST_P(NetRaw, MovesBytesUntouchedWithoutNegotiation) {
    test::TcpPeer peer(GetParam().listen);
    if (!peer.Listening()) GTEST_SKIP() << "no loopback address " << GetParam().listen;
    NetPtr net = MakeLayer<tChnNet>();
    net->ChSetParam(NetKeys(peer.Port(), GetParam().host) + " MODE=RAW LRB=100");
    net->ChOpen();
    net->ChConnect();
    ASSERT_EQ(AwaitConnect(*net, nullptr), 0) << net->ChErrorDetail();
    ASSERT_TRUE(PollUntil([&] { return peer.Accept(); }, kRealTimeWait));

    const Bytes out{0xFF, 0xFF, 0x00, 0xFA, 0xF0};
    net->ChSend(out.data(), static_cast<std::uint16_t>(out.size()));
    Bytes got;
    ASSERT_TRUE(PollUntil(
        [&] {
            const Bytes more = peer.Read();
            got.insert(got.end(), more.begin(), more.end());
            net->ChSendReady();
            return got.size() >= out.size();
        },
        kRealTimeWait));
    EXPECT_EQ(got, out);
    const Bytes in{kIac, kDo, kComPort, 0xFF};
    peer.Send(in);
    Bytes received;
    ASSERT_TRUE(PollUntil(
        [&] {
            while (net->ChReceiveReady() == 0) received.push_back(net->ChReceiveChar());
            return received.size() >= in.size();
        },
        kRealTimeWait));
    EXPECT_EQ(received, in);
    EXPECT_TRUE(peer.Read().empty()) << "a raw link answers nothing";

    // A raw link has no modem lines.
    net->ChSetBinParam(kNet, bpModemLines, 3);
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0u);
    EXPECT_EQ(net->ChResult(), 0);
    // Nor a way to carry a break: the user learns that it was not sent.
    net->ChSetBinParam(kNet, bpBreak, 100);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError);
    EXPECT_EQ(net->ChErrorDetail(), "a raw link carries no break");
    EXPECT_EQ(net->ChSendReady(), 0);
    EXPECT_TRUE(peer.Read().empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, NetRaw,
                         ::testing::Values(tRawCase{"IPv4", "127.0.0.1", "127.0.0.1"},
                                           tRawCase{"IPv6", "::1", "::1"},
                                           tRawCase{"IPv6InBrackets", "::1", "[::1]"},
                                           // looked up on a worker thread
                                           tRawCase{"Name", "127.0.0.1", "localhost"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the platform swapped: lookups that never end or find nothing -------------

// What the far end of a fake link has sent, and what each read asked for.
struct tServed {
    Bytes pending;
    std::vector<std::size_t> reads;  // the capacity of each read
};

// A link in the state given; an established one serves what is pending and
// takes every byte written.
class FakeLink : public tNetLink {
public:
    FakeLink(tNetStatus status, tServed& served) : status_(status), served_(served) {}
    tNetStatus PollConnect() override { return status_; }
    tNetStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        served_.reads.push_back(capacity);
        got = 0;
        if (status_ != tNetStatus::Ok) return tNetStatus::Failed;
        got = std::min(capacity, served_.pending.size());
        std::copy_n(served_.pending.begin(), got, data);
        served_.pending.erase(served_.pending.begin(),
                              served_.pending.begin() + static_cast<std::ptrdiff_t>(got));
        return tNetStatus::Ok;
    }
    tNetStatus Write(const std::uint8_t*, std::size_t length, std::size_t& written) override {
        written = status_ == tNetStatus::Ok ? length : 0;
        return status_ == tNetStatus::Ok ? tNetStatus::Ok : tNetStatus::Failed;
    }
    std::string Peer() const override { return "fake:1"; }
    std::string Reason() const override { return "fake reason"; }

private:
    tNetStatus status_;
    tServed& served_;
};

struct NetFakeLink : RegistryFixture {
    tNetLinkOpener before;
    std::string host;
    std::uint16_t port = 0;
    tNetStatus status = tNetStatus::Pending;
    tServed served;

    void SetUp() override {
        RegistryFixture::SetUp();
        before = SetNetLinkOpener([this](const std::string& h, std::uint16_t p) {
            host = h;
            port = p;
            return std::make_unique<FakeLink>(status, served);
        });
    }
    void TearDown() override {
        SetNetLinkOpener(before);
        RegistryFixture::TearDown();
    }
};

// The network port is a bottom layer, but a parameter text can put a layer
// below it (NAM= of another type), whose words the base operations copy up.
// The port's own steps go by its own state: a close while the connect waits
// for the network ends the connect, and nothing steps on without a link.
TEST_F(NetFakeLink, ALayerBelowLeavesTheConnectMachineItsOwn) {
    test::SimLine line;
    NetPtr net = MakeLayer<tChnNet>();
    net->ChSetParam("HOST='slow.example' PORT=7000 CTO=200 " + line.Params('A'));
    ASSERT_NE(net->Next(), nullptr);
    net->ChOpen();
    net->ChConnect();
    net->ChState();
    net->ChClose();
    for (int tick = 0; tick < 10; ++tick) {
        net->ChState();
        tTimer::TickAll();
    }
    EXPECT_EQ(net->ChResult(), 0) << net->ChErrorDetail();
    host.clear();
    net->ChOpen();
    net->ChConnect();
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(host, "slow.example") << "the connect did not start again";
}

// One read takes what has arrived, at the default LRB=0 as at any other: a
// read a byte cost a system call a byte.
TEST_F(NetFakeLink, WhatHasArrivedIsReadInBlocksWhateverLrbSays) {
    status = tNetStatus::Ok;
    for (const std::string lrb : {"LRB=0", "LRB=1", "LRB=100"}) {
        SCOPED_TRACE(lrb);
        NetPtr net = MakeLayer<tChnNet>();
        net->ChSetParam("HOST='fake.example' PORT=7000 MODE=RAW " + lrb);
        net->ChOpen();
        net->ChConnect();
        ASSERT_EQ(net->ChState(), 2);
        served.pending = Bytes(1000, 'x');
        served.reads.clear();
        ASSERT_EQ(net->ChReceiveReady(), 0);
        // The block, and the read that finds nothing more.
        EXPECT_LE(served.reads.size(), 2u);
        std::uint8_t block[1000] = {};
        EXPECT_EQ(net->ChReceiveBlock(block, sizeof block), 1000);
        std::string text;
        net->ChGetParam("", text);
        EXPECT_NE(text.find(" " + lrb + " "), std::string::npos) << text;
    }
}

TEST_F(NetFakeLink, ALookupThatNeverEndsIsCutByTheConnectTimeOut) {
    NetPtr net = MakeLayer<tChnNet>();
    net->ChSetParam("HOST='slow.example' PORT=7000 CTO=200");
    net->ChOpen();
    net->ChConnect();
    EXPECT_EQ(host, "slow.example");
    EXPECT_EQ(port, 7000);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(net->ChReady(), static_cast<std::uint16_t>(tChnNet::tPhase::Connecting));
        EXPECT_EQ(net->ChResult(), 0);
        tTimer::TickAll();
    }
    // 4 steps of 55 ms pass 200 ms.
    tTimer::TickAll();
    EXPECT_EQ(net->ChState(), 1);
    EXPECT_EQ(net->ChResult(), kNet | tChnNet::kConnectTimeOut);
    EXPECT_EQ(net->ChErrorDetail(),
              "no answer from fake:1 within 200 ms: waiting for the connection");
}

TEST_F(NetFakeLink, EachFailureOfThePlatformHasItsCode) {
    const std::pair<tNetStatus, std::uint8_t> cases[] = {
        {tNetStatus::NotFound, tChnNet::kHostNotFound},
        {tNetStatus::Refused, tChnNet::kRefused},
        {tNetStatus::Unreachable, tChnNet::kUnreachable},
        {tNetStatus::Failed, kConnectError},
    };
    for (const auto& [failure, code] : cases) {
        status = failure;
        NetPtr net = MakeLayer<tChnNet>();
        net->ChSetParam("HOST='nosuch.example' PORT=7000");
        net->ChOpen();
        net->ChConnect();
        EXPECT_EQ(net->ChResult(), kNet | code);
        EXPECT_EQ(net->ChState(), 1);
        if (code == tChnNet::kHostNotFound)
            EXPECT_EQ(net->ChErrorDetail(), "host not found: nosuch.example");
        else
            EXPECT_EQ(net->ChErrorDetail(), "connect to fake:1 failed: fake reason");
    }
}

}  // namespace
}  // namespace wirelab
