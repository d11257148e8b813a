// The network port layer against the real thing: ser2net serving one end of a
// pseudo-terminal pair, by RFC 2217 and as raw TCP, on the loopback.

#include <gtest/gtest.h>

#include <termios.h>

#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "channels/serial/ChnCom.h"
#include "tests/channels/lecom/LecomRecords.h"
#include "tests/channels/lecom/LecomSide.h"
#include "tests/channels/serial/FlowCases.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PrtStack.h"
#include "tests/support/PtyCable.h"
#include "tests/support/Ser2net.h"

namespace wirelab {
namespace {

using test::Bytes;

constexpr const char* kNoSer2net =
    "ser2net is not installed (Debian package ser2net; scripts/install-deps installs it)";

// ser2net on the slave of a pty pair; the test plays the device on the master.
struct Ser2netFixture : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        if (test::Ser2net::Program().empty()) GTEST_SKIP() << kNoSer2net;
        server = std::make_unique<test::Ser2net>(device.SlaveName());
        ASSERT_TRUE(server->Running()) << server->Error();
    }
    void TearDown() override {
        server.reset();
        RegistryFixture::TearDown();
    }

    std::string Keys(bool raw) const {
        return raw ? NetKeys(server->RawPort()) + " MODE=RAW"
                   : NetKeys(server->Rfc2217Port()) + " MODE=RFC2217";
    }

    NetPtr Connect(bool raw, const std::string& keys) {
        NetPtr net = MakeLayer<tChnNet>();
        net->ChSetParam(Keys(raw) + " " + keys);
        EXPECT_EQ(net->ChResult(), 0);
        net->ChOpen();
        net->ChConnect();
        EXPECT_EQ(AwaitConnect(*net, nullptr), 0) << net->ChErrorDetail();
        return net;
    }

    PtyPair device;
    std::unique_ptr<test::Ser2net> server;
};

// Every byte value, and runs of the two a Telnet or a tty could eat.
Bytes AwkwardBytes() {
    Bytes bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.insert(bytes.end(), 300, 0xFF);
    bytes.insert(bytes.end(), 300, 0x00);
    for (int i = 0; i < 100; ++i) bytes.insert(bytes.end(), {0xFF, 0x00, 0x0D, 0x0A});
    return bytes;
}

// What reaches the device until count bytes are in (bounded).
Bytes FromDevice(PtyPair& device, std::size_t count) {
    Bytes got;
    PollUntil(
        [&] {
            const Bytes more = device.ReadMaster();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= count;
        },
        kRealTimeWait);
    return got;
}

Bytes ReceiveFrom(tChnNet& net, std::size_t count) {
    Bytes got;
    PollUntil(
        [&] {
            while (net.ChReceiveReady() == 0) got.push_back(net.ChReceiveChar());
            return got.size() >= count;
        },
        kRealTimeWait);
    return got;
}

class Ser2netBytes : public Ser2netFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(Ser2netBytes, CrossBothWaysByteExact) {
    NetPtr net = Connect(GetParam(), "BD=115200 LRB=1000");
    ASSERT_EQ(net->ChState(), 2);
    const Bytes bytes = AwkwardBytes();
    net->ChSend(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    EXPECT_EQ(net->ChSendResult(), 0);
    EXPECT_TRUE(PollUntil([&] { return net->ChSendReady() == 0; }, kRealTimeWait));
    const Bytes atDevice = FromDevice(device, bytes.size());
    EXPECT_EQ(atDevice.size(), bytes.size());
    EXPECT_TRUE(atDevice == bytes) << "the device did not get what was sent";

    device.WriteMaster(bytes);
    const Bytes received = ReceiveFrom(*net, bytes.size());
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "the layer did not get what the device sent";
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Ser2netBytes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Raw" : "Rfc2217"; });

struct tLineCase {
    const char* keys;
    std::uint32_t rate;
    bool twoStopBits;
};

std::ostream& operator<<(std::ostream& out, const tLineCase& c) {
    return out << c.keys;
}

class Ser2netLine : public Ser2netFixture, public ::testing::WithParamInterface<tLineCase> {};

// ser2net applies the settings to the tty it opened, the slave; a pty keeps
// CS8 without parity whatever is asked, so data bits and parity show only in
// the server's answers, which the connect checks.
TEST_P(Ser2netLine, SettingsReachTheTty) {
    NetPtr net = Connect(false, GetParam().keys);
    ASSERT_EQ(net->ChState(), 2);
    EXPECT_EQ(device.SlaveRate(), GetParam().rate);
    const termios settings = device.SlaveSettings();
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, GetParam().twoStopBits);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u) << "flow control is off";
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & PARENB, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Ser2netLine,
                         ::testing::Values(tLineCase{"BD=115200 BIT=8 PAR=N STO=2", 115200, true},
                                           tLineCase{"BD=1200 BIT=7 PAR=E STO=1", 1200, false},
                                           tLineCase{"BD=19200 BIT=5 PAR=O STO=2", 19200, true},
                                           // no termios constant for this rate
                                           tLineCase{"BD=250000 BIT=8 PAR=N STO=1", 250000,
                                                     false}));

using Ser2netPty = Ser2netFixture;

// A pty has no modem lines: ser2net notifies none and leaves DTR and RTS
// unanswered; driving them is accepted and the link carries on.
TEST_F(Ser2netPty, ModemLinesAsFarAsAPtyShowsThem) {
    NetPtr net = Connect(false, "DTR=ON RTS=OFF LRB=100");
    const std::pair<std::uint16_t, std::intptr_t> sets[] = {
        {bpModemLines, 3}, {bpModemLines, 0}, {bpDTR, 1}, {bpRTS, 1}, {bpDTR, 0}, {bpRTS, 0}};
    for (const auto& [number, value] : sets) {
        net->ChSetBinParam(kNet, number, value);
        EXPECT_EQ(net->ChResult(), 0);
    }
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0u);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpDCD), 0u);
    EXPECT_EQ(net->ChResult(), 0);
    net->ChSend("after", 5);
    EXPECT_EQ(FromDevice(device, 5), (Bytes{'a', 'f', 't', 'e', 'r'}));
    EXPECT_EQ(net->ChState(), 2);
}

TEST_F(Ser2netPty, FlushesAreAcceptedAndTheLinkGoesOn) {
    NetPtr net = Connect(false, "LRB=100");
    device.WriteMaster("stale");
    EXPECT_TRUE(PollUntil([&] { return net->ChReceiveReady() == 0; }, kRealTimeWait));
    net->ChReceiveFlush();
    EXPECT_EQ(net->ChReceiveResult(), 0);
    net->ChSendFlush();
    EXPECT_EQ(net->ChSendResult(), 0);
    // The server works through the stream in order: once bytes sent after
    // the purges reach the device, the purges are done.
    net->ChSend("sync", 4);
    EXPECT_EQ(FromDevice(device, 4), (Bytes{'s', 'y', 'n', 'c'}));
    device.WriteMaster("fresh");
    const Bytes got = ReceiveFrom(*net, 5);
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(Bytes(got.end() - 5, got.end()), (Bytes{'f', 'r', 'e', 's', 'h'}));
}

// A device that streams, also while the client is slow to answer the
// server's greeting: what it sends arrives ahead of the answers to the
// settings, more than the layer keeps for the caller.
TEST_F(Ser2netPty, ADeviceThatTalksDuringTheConnectDoesNotStopIt) {
    NetPtr net = MakeLayer<tChnNet>();
    net->ChSetParam(Keys(false) + " BD=115200 LRB=1000");
    net->ChOpen();
    net->ChConnect();
    tChnResult code = net->ChResult();
    const auto negotiating = static_cast<std::uint16_t>(tChnNet::tPhase::Negotiating);
    ASSERT_TRUE(PollUntil([&] { return net->ChReady() >= negotiating; }, kRealTimeWait));
    // ser2net passes the stream on as it comes; the client reads later.
    const Bytes stream(4 * kPortQueueSize, 's');
    std::size_t streamed = 0;
    PollUntil(
        [&] {
            streamed += device.WriteMasterSome(stream.data() + streamed, stream.size() - streamed);
            return streamed == stream.size() && device.SlaveWaiting() == 0;
        },
        kRealTimeWait);
    ASSERT_TRUE(PollUntil(
        [&] {
            device.WriteMasterSome(stream.data(), kPortQueueSize);
            net->ChState();
            if (code == 0) code = net->ChResult();
            return code != 0 || net->ChReady() == 2;
        },
        kRealTimeWait));
    ASSERT_EQ(code, 0) << net->ChErrorDetail();
    // The stream stops; the device's last words follow it as the pty takes them.
    const Bytes mark{'M', 'A', 'R', 'K'};
    std::size_t marked = 0;
    Bytes got;
    EXPECT_TRUE(PollUntil(
        [&] {
            marked += device.WriteMasterSome(mark.data() + marked, mark.size() - marked);
            while (net->ChReceiveReady() == 0) got.push_back(net->ChReceiveChar());
            return got.size() >= 4 && Bytes(got.end() - 4, got.end()) == mark;
        },
        kRealTimeWait));
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

// The device going away ends ser2net's session: the layer says so at once.
TEST_F(Ser2netPty, ADeviceThatHangsUpClosesTheConnection) {
    NetPtr net = Connect(false, "LRB=100");
    device.WriteMaster("last");
    EXPECT_EQ(ReceiveFrom(*net, 4), (Bytes{'l', 'a', 's', 't'}));
    device.CloseMaster();
    const tChnResult code = AwaitResult(*net);
    EXPECT_EQ(code, kNet | tChnNet::kClosedByPeer);
    EXPECT_EQ(net->ChErrorDetail(),
              "connection closed by peer 127.0.0.1:" + std::to_string(server->Rfc2217Port()));
    EXPECT_EQ(net->ChReceiveReady(), 1);
    EXPECT_EQ(net->ChReceiveResult(), kNet | tChnNet::kClosedByPeer);
}

class Ser2netFlow : public Ser2netFixture, public ::testing::WithParamInterface<tFlowCase> {};

// The connect checks ser2net's answer for the output side; the tty it opened
// shows what it made of both.
TEST_P(Ser2netFlow, TheServerSetsTheTtyAsAsked) {
    NetPtr net = Connect(false, GetParam().keys);
    ASSERT_EQ(net->ChState(), 2);
    const auto held = [&] { return HoldsFlow(device.SlaveSettings(), GetParam()); };
    EXPECT_TRUE(PollUntil(held, kRealTimeWait))
        << "c_cflag " << std::hex << device.SlaveSettings().c_cflag << " c_iflag "
        << device.SlaveSettings().c_iflag;
    net->ChSend("flows", 5);
    EXPECT_EQ(FromDevice(device, 5), (Bytes{'f', 'l', 'o', 'w', 's'}));
}

INSTANTIATE_TEST_SUITE_P(Keys, Ser2netFlow, ::testing::ValuesIn(kFlowCases));

// A pseudo-terminal holds no break, and ser2net's answers to it say little, so
// strace shows what ser2net did to the device.
using Ser2netTraced = RegistryFixture;

TEST_F(Ser2netTraced, ABreakReachesTheDeviceAsTiocsbrkThenTioccbrk) {
    if (test::Ser2net::Program().empty()) GTEST_SKIP() << kNoSer2net;
    if (test::Ser2net::Tracer().empty()) GTEST_SKIP() << "strace is not installed";
    PtyPair device;
    test::Ser2net server(device.SlaveName(), true);
    if (!server.Running()) GTEST_SKIP() << "strace cannot run ser2net here: " << server.Error();
    NetPtr net = MakeLayer<tChnNet>();
    net->ChSetParam(NetKeys(server.Rfc2217Port()) + " LRB=100");
    net->ChOpen();
    net->ChConnect();
    ASSERT_EQ(AwaitConnect(*net, nullptr), 0) << net->ChErrorDetail();
    net->ChSend("pre", 3);
    ASSERT_EQ(FromDevice(device, 3), (Bytes{'p', 'r', 'e'}));
    // ser2net clears a break when it opens the device: only what follows counts.
    const std::size_t before = server.IoctlTrace().size();

    net->ChSetBinParam(kNet, bpBreak, 110);
    ASSERT_EQ(net->ChResult(), 0);
    EXPECT_TRUE(PollUntil([&] { return net->ChSendReady() == 0; }, [] { tTimer::TickAll(); },
                          tBound::Stopwatch(110)));
    std::string trace;
    EXPECT_TRUE(PollUntil(
        [&] {
            trace = server.IoctlTrace().substr(before);
            const std::size_t on = trace.find("TIOCSBRK");
            return on != std::string::npos && trace.find("TIOCCBRK", on) != std::string::npos;
        },
        kRealTimeWait))
        << trace;
    net->ChSend("post", 4);
    EXPECT_EQ(FromDevice(device, 4), (Bytes{'p', 'o', 's', 't'}));
}

// --- whole stacks: A over the network, B on the serial port ------------------

// ser2net serves the slave of the cable's first pty; the second end's slave
// belongs to a tChnCom.
struct Ser2netCable : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        if (test::Ser2net::Program().empty()) GTEST_SKIP() << kNoSer2net;
        server = std::make_unique<test::Ser2net>(cable.A().SlaveName());
        ASSERT_TRUE(server->Running()) << server->Error();
    }
    void TearDown() override {
        server.reset();
        RegistryFixture::TearDown();
    }

    std::string NetSide() const { return NetKeys(server->Rfc2217Port()) + " BD=115200 LRB=1000"; }
    std::string ComSide() { return "NAM=COM " + cable.B().DevKey() + " BD=115200 LRB=1000"; }

    NullModemCable cable;
    std::unique_ptr<test::Ser2net> server;
};

TEST_F(Ser2netCable, FramedPacketsCrossBetweenTheNetworkAndTheSerialPort) {
    test::PrtSide a("NAM=PRT NOD=1 DNO=2 LSB=1000 | " + NetSide(), 1000);
    test::PrtSide b("NAM=PRT NOD=2 DNO=1 LSB=1000 | " + ComSide(), 1000);
    a.prt->ChOpen();
    a.prt->ChConnect();
    ASSERT_EQ(AwaitConnect(*a.prt, nullptr), 0);
    b.Connect();

    auto await = [&](test::PrtSide& side) {
        std::optional<Bytes> got;
        PollUntil(
            [&] {
                cable.Carry();
                a.prt->ChSendReady();
                b.prt->ChSendReady();
                got = side.Receive();
                return got.has_value();
            },
            kRealTimeWait);
        return got;
    };
    std::mt19937 random(2217);
    for (int round = 0; round < 10; ++round) {
        Bytes toB(1 + random() % 700);
        Bytes toA(1 + random() % 700);
        // DLE and 0xFF often, so that both doublings cross the link.
        for (auto& byte : toB) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : 0xFF;
        for (auto& byte : toA) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : 0x10;
        a.Send(toB);
        EXPECT_EQ(a.prt->ChSendResult(), 0);
        EXPECT_EQ(await(b), toB) << "round " << round;
        b.Send(toA);
        EXPECT_EQ(b.prt->ChSendResult(), 0);
        EXPECT_EQ(await(a), toA) << "round " << round;
        EXPECT_EQ(a.prt->ChReceiveResult(), 0);
        EXPECT_EQ(b.prt->ChReceiveResult(), 0);
    }
}

TEST_F(Ser2netCable, ALecomMasterOnTheNetworkReadsAndWritesASlaveOnTheSerialPort) {
    using namespace lecomtest;
    LecomSide master("NAM=LECOM NOD=1 DNO=2 LSB=1000 MAS=MASTER SCD=ON " + NetSide());
    LecomSide slave("NAM=LECOM NOD=2 DNO=1 LSB=1000 MAS=SLAVE SCD=ON " + ComSide());
    ASSERT_EQ(AwaitConnect(*master.top, nullptr), 0);
    ASSERT_EQ(slave.top->ChState(), 2);

    auto arrival = [&](LecomSide& at) {
        std::optional<tLecomMsg> msg;
        PollUntil(
            [&] {
                cable.Carry();
                master.top->ChSendReady();
                slave.top->ChSendReady();
                msg = at.Receive();
                return msg.has_value();
            },
            kRealTimeWait);
        return msg;
    };
    master.Send(Extended(Msg(1000, lkRead), 3));
    auto request = arrival(slave);
    ASSERT_TRUE(request.has_value());
    ExpectSameRecord(*request, Extended(ReadRequest(1000), 3));

    tLecomMsg reply = Extended(Long(-123456), 3);
    reply.Code = 1000;
    slave.Send(reply);
    auto answer = arrival(master);
    ASSERT_TRUE(answer.has_value());
    ExpectSameRecord(*answer, reply);

    const tLecomMsg written = Str("OVER THE NET");
    master.Send(written);
    auto write = arrival(slave);
    ASSERT_TRUE(write.has_value());
    ExpectSameRecord(*write, written);
    slave.Send(Control(ACK));
    auto ack = arrival(master);
    ASSERT_TRUE(ack.has_value());
    ExpectSameRecord(*ack, Control(ACK));
}

}  // namespace
}  // namespace wirelab
