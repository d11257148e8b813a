// The serial port layer over real kernel ttys: pseudo-terminal pairs.

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channels/serial/ChnCom.h"
#include "tests/channels/serial/ChnComFixture.h"
#include "tests/channels/serial/FlowCases.h"
#include "tests/support/PacedLine.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyCable.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using ComPtr = std::unique_ptr<tChnCom, ChnDeleter>;

ComPtr ConnectTo(const PtyPair& pty, const std::string& keys) {
    ComPtr com = MakeLayer<tChnCom>();
    com->ChSetParam("NAM=COM " + pty.DevKey() + " " + keys);
    EXPECT_EQ(com->ChResult(), 0);
    com->ChOpen();
    com->ChConnect();
    EXPECT_EQ(com->ChResult(), 0) << com->ChResultStr(kCom | kConnectError);
    return com;
}

// Sends one message and polls until the layer is idle again.
void SendAll(tChnCom& com, const std::vector<std::uint8_t>& bytes) {
    com.ChSend(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    EXPECT_EQ(com.ChSendResult(), 0);
    EXPECT_TRUE(PollUntil([&] { return com.ChSendReady() == 0; }, kKernelWait));
    EXPECT_EQ(com.ChSendResult(), 0);
}

std::vector<std::uint8_t> ReceiveBlocks(tChnCom& com, std::size_t count) {
    std::vector<std::uint8_t> received;
    std::uint8_t buffer[64] = {};
    com.ChReceiveBuffer(buffer, sizeof buffer);
    PollUntil(
        [&] {
            if (com.ChReceiveReady() == 0) {
                std::uint16_t length = 0;
                com.ChReceive(length);
                received.insert(received.end(), buffer, buffer + length);
            }
            return received.size() >= count;
        },
        kKernelWait);
    EXPECT_EQ(com.ChReceiveResult(), 0);
    return received;
}

struct tLineCase {
    const char* keys;
    std::uint32_t rate;
    bool twoStopBits;
};

std::ostream& operator<<(std::ostream& out, const tLineCase& c) {
    return out << c.keys;
}

class ComOverPty : public RegistryFixture, public ::testing::WithParamInterface<tLineCase> {};

TEST_P(ComOverPty, ConfiguresTheTtyAndMovesBytesBothWays) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, GetParam().keys);
    ASSERT_EQ(com->ChState(), kStateConnected);
    EXPECT_EQ(pty.SlaveRate(), GetParam().rate);
    EXPECT_EQ((pty.SlaveSettings().c_cflag & CSTOPB) != 0, GetParam().twoStopBits);

    const std::vector<std::uint8_t> out{'A', 'T', '\r', '\n', 0x00, 0x11, 0x13, 0x7F, 0xFF};
    SendAll(*com, out);
    EXPECT_EQ(pty.ReadMaster(out.size()), out);

    const std::vector<std::uint8_t> in{'O', 'K', '\r', 0x03, 0x04, 0x1A, 0x80, 0x00};
    pty.WriteMaster(in);
    EXPECT_EQ(ReceiveBlocks(*com, in.size()), in);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ComOverPty,
    ::testing::Values(tLineCase{"BD=9600 BIT=8 PAR=N STO=1", 9600, false},
                      tLineCase{"BD=115200 BIT=7 PAR=E STO=2 LRB=1000", 115200, true},
                      // no termios constant for this rate
                      tLineCase{"BD=250000 BIT=8 PAR=N STO=1 LRB=1", 250000, false}));

using ComPty = RegistryFixture;

TEST_F(ComPty, ATtyHeldByAnotherLayerIsRefused) {
    PtyPair pty;
    ComPtr first = ConnectTo(pty, "");
    auto second = MakeLayer<tChnCom>();
    second->ChSetParam(pty.DevKey());
    second->ChOpen();
    second->ChConnect();
    const tChnResult code = second->ChResult();
    EXPECT_EQ(code, kCom | kConnectError);
    EXPECT_EQ(second->ChResultStr(code), "Connect Error");
    EXPECT_EQ(second->ChState(), kStateOpen);
    // Released by the first, the tty is free again.
    first->ChDisConnect();
    second->ChConnect();
    EXPECT_EQ(second->ChResult(), 0);
}

// Each rate a user may ask for runs the tty at that rate both ways: the rates
// the suites run their devices at, every other rate with a termios constant up
// to the highest BD takes, and rates without one.
class ComPtyRate : public RegistryFixture, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ComPtyRate, RunsBothDirectionsAtTheRateAsked) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, "BD=" + std::to_string(GetParam()));
    ASSERT_EQ(com->ChState(), kStateConnected);
    const tPosixRates held = pty.SlaveRates();
    EXPECT_EQ(held.input, GetParam());
    EXPECT_EQ(held.output, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Suites, ComPtyRate, ::testing::ValuesIn(kLineRates));
INSTANTIATE_TEST_SUITE_P(Constants, ComPtyRate,
                         ::testing::Values(50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 4800,
                                           57600, 230400));
INSTANTIATE_TEST_SUITE_P(WithoutConstant, ComPtyRate,
                         ::testing::Values(1, 7200, 14400, 28800, 31250, 56000, 76800, 128000,
                                           153600, 250000, 256000, 300000));

// A tty keeps its settings from one connect to the next, a rate set by BOTHER too:
// every connect sets the input rate with the output rate.
TEST_F(ComPty, EachConnectSetsBothRatesWhateverTheOneBeforeLeft) {
    PtyPair pty;
    ComPtr com = MakeLayer<tChnCom>();
    com->ChSetParam("NAM=COM " + pty.DevKey());
    com->ChOpen();
    for (std::uint32_t rate : {9600U, 250000U, 9600U, 115200U, 250000U, 300U}) {
        SCOPED_TRACE(rate);
        com->ChSetParam("BD=" + std::to_string(rate));
        com->ChConnect();
        ASSERT_EQ(com->ChResult(), 0);
        const tPosixRates held = pty.SlaveRates();
        EXPECT_EQ(held.input, rate);
        EXPECT_EQ(held.output, rate);
        com->ChDisConnect();
    }
}

// The far end reads after the layer let go: what was sent must still be there.
TEST_F(ComPty, BytesTheFarEndHasNotReadYetSurviveADisconnectAndAClose) {
    for (const bool close : {false, true}) {
        PtyPair pty;
        ComPtr com = ConnectTo(pty, "BD=9600");
        const std::vector<std::uint8_t> out(300, 0x5A);
        SendAll(*com, out);
        if (close)
            com->ChClose();
        else
            com->ChDisConnect();
        EXPECT_EQ(pty.ReadMaster(out.size()), out) << (close ? "close" : "disconnect");
    }
}

TEST_F(ComPty, AHungUpTtyGivesErrorsAndNeverHangs) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, "LRB=100");
    pty.CloseMaster();

    com->ChSend("x", 1);
    EXPECT_EQ(com->ChSendResult(), kCom | kGlobalError);
    // The send ends at once: nothing waits on a device that is gone.
    EXPECT_EQ(com->ChSendReady(), 0);

    EXPECT_EQ(com->ChReceiveReady(), 1);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChReceiveChar(), 0);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kGlobalError);
    std::uint8_t buffer[8];
    com->ChReceiveBuffer(buffer, sizeof buffer);
    std::uint16_t length = 5;
    com->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(com->ChReceiveResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChGetBinParam(kCom, bpModemLines), 0U);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError);

    com->ChDisConnect();
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(com->ChState(), kStateOpen);
}

class ComFlowOverPty : public RegistryFixture, public ::testing::WithParamInterface<tFlowCase> {};

// The kernel keeps the flags a tty was given; a pseudo-terminal acts on XON
// and XOFF as a UART does, and keeps CRTSCTS though it has no lines to act on.
TEST_P(ComFlowOverPty, TheTtyHoldsTheFlowControlAsked) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, GetParam().keys);
    ASSERT_EQ(com->ChState(), kStateConnected);
    const termios settings = pty.SlaveSettings();
    EXPECT_TRUE(HoldsFlow(settings, GetParam()))
        << "c_cflag " << std::hex << settings.c_cflag << " c_iflag " << settings.c_iflag;
}

INSTANTIATE_TEST_SUITE_P(Keys, ComFlowOverPty, ::testing::ValuesIn(kFlowCases));

// What the far end sends until the marker byte has arrived; by then the tty has
// seen everything written before it.
std::vector<std::uint8_t> ReceiveThrough(tChnCom& com, std::uint8_t marker) {
    std::vector<std::uint8_t> got;
    PollUntil(
        [&] {
            while (com.ChReceiveReady() == 0) got.push_back(com.ChReceiveChar());
            return !got.empty() && got.back() == marker;
        },
        kKernelWait);
    return got;
}

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

TEST_F(ComPty, AnXoffFromTheFarEndHoldsTheSenderUntilXon) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, "FLO=XONXOFF LRB=100");
    pty.WriteMaster(std::vector<std::uint8_t>{kXoff, 'M'});
    // The line discipline takes XON and XOFF for itself.
    EXPECT_EQ(ReceiveThrough(*com, 'M'), std::vector<std::uint8_t>{'M'});

    const std::vector<std::uint8_t> out{'h', 'e', 'l', 'd'};
    com->ChSend(out.data(), static_cast<std::uint16_t>(out.size()));
    EXPECT_EQ(com->ChSendResult(), 0);
    for (int poll = 0; poll < 100; ++poll)
        ASSERT_EQ(com->ChSendReady(), SendState(tChnCom::tSendState::Draining)) << poll;
    EXPECT_TRUE(pty.ReadMaster().empty());

    pty.WriteMaster(std::vector<std::uint8_t>{kXon});
    EXPECT_TRUE(PollUntil([&] { return com->ChSendReady() == 0; }, kKernelWait));
    EXPECT_EQ(com->ChSendResult(), 0);
    EXPECT_EQ(pty.ReadMaster(out.size()), out);
}

// Unset, the layer is the 8-bit-clean line it always was.
TEST_F(ComPty, WithoutFlowControlXonAndXoffAreData) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, "LRB=100");
    pty.WriteMaster(std::vector<std::uint8_t>{kXoff, kXon, 'M'});
    EXPECT_EQ(ReceiveThrough(*com, 'M'), (std::vector<std::uint8_t>{kXoff, kXon, 'M'}));
    SendAll(*com, {'f', 'r', 'e', 'e'});
    EXPECT_EQ(pty.ReadMaster(4), (std::vector<std::uint8_t>{'f', 'r', 'e', 'e'}));
}

// A pseudo-terminal has no break to hold; the calls are made and the line goes on.
TEST_F(ComPty, ABreakOnAPtyEndsAndTheLineGoesOn) {
    PtyPair pty;
    ComPtr com = ConnectTo(pty, "");
    com->ChSetBinParam(kCom, bpBreak, 100);
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_NE(com->ChSendReady(), 0);
    EXPECT_TRUE(PollUntil([&] { return com->ChSendReady() == 0; }, [] { tTimer::TickAll(); },
                          tBound::Stopwatch(110)));
    SendAll(*com, {'o', 'k'});
    EXPECT_EQ(pty.ReadMaster(2), (std::vector<std::uint8_t>{'o', 'k'}));
}

// One end of the transfer: sends its message in random pieces and collects
// what the other end sends.
struct tTransferEnd {
    tTransferEnd(ComPtr layer, std::vector<std::uint8_t> message)
        : com(std::move(layer)), toSend(std::move(message)) {}

    ComPtr com;
    std::vector<std::uint8_t> toSend;
    std::size_t sent = 0;
    std::vector<std::uint8_t> received;
    std::uint8_t buffer[700] = {};

    void SendNextPiece(std::mt19937& random) {
        if (sent == toSend.size() || com->ChSendReady() != 0) return;
        const std::size_t piece = std::min<std::size_t>(
            toSend.size() - sent, std::uniform_int_distribution<std::size_t>(1, 4000)(random));
        com->ChSend(toSend.data() + sent, static_cast<std::uint16_t>(piece));
        sent += piece;
    }

    // Byte by byte, then the rest of what waits as a block.
    void Receive() {
        com->ChReceiveBuffer(buffer, sizeof buffer);
        while (com->ChReceiveReady() == 0) {
            received.push_back(com->ChReceiveChar());
            std::uint16_t length = 0;
            com->ChReceive(length);
            received.insert(received.end(), buffer, buffer + length);
        }
    }

    void ExpectNoErrors() {
        EXPECT_EQ(com->ChSendResult(), 0);
        EXPECT_EQ(com->ChReceiveResult(), 0);
    }
};

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

TEST_F(ComPty, RandomBytesCrossANullModemCableCompleteAndInOrder) {
    constexpr std::size_t kCount = 100'000;
    std::mt19937 random(20261220);
    NullModemCable cable;
    tTransferEnd a{ConnectTo(cable.A(), "BD=115200 LRB=1000"), RandomBytes(random, kCount)};
    tTransferEnd b{ConnectTo(cable.B(), "BD=115200 LRB=333"), RandomBytes(random, kCount)};
    ASSERT_EQ(a.com->ChState(), kStateConnected);
    ASSERT_EQ(b.com->ChState(), kStateConnected);

    const bool done = PollUntil(
        [&] {
            a.SendNextPiece(random);
            b.SendNextPiece(random);
            cable.Carry();
            a.Receive();
            b.Receive();
            a.ExpectNoErrors();
            b.ExpectNoErrors();
            return a.received.size() >= kCount && b.received.size() >= kCount;
        },
        tBound::Tries(20'000'000));
    EXPECT_TRUE(done);
    EXPECT_EQ(a.received.size(), kCount);
    EXPECT_EQ(b.received.size(), kCount);
    EXPECT_TRUE(a.received == b.toSend) << "A did not receive what B sent";
    EXPECT_TRUE(b.received == a.toSend) << "B did not receive what A sent";
}

}  // namespace
}  // namespace wirelab
