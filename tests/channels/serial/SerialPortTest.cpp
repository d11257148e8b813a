#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "channels/serial/SerialPort.h"
#include "channels/serial/SerialPortTermios.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab {
namespace {

std::unique_ptr<tSerialPort> OpenOrFail(const std::string& device) {
    tPortStatus status = tPortStatus::Failed;
    std::unique_ptr<tSerialPort> port = OpenSerialPort(device, status);
    EXPECT_EQ(status, tPortStatus::Ok) << device;
    return port;
}

struct tFramingCase {
    tLineSettings settings;
    tcflag_t stop;
};

std::ostream& operator<<(std::ostream& out, const tFramingCase& c) {
    return out << c.settings.baud;
}

class PosixFraming : public ::testing::TestWithParam<tFramingCase> {};

TEST_P(PosixFraming, ReachesTheKernel) {
    PtyPair pty;
    std::unique_ptr<tSerialPort> port = OpenOrFail(pty.SlaveName());
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->Configure(GetParam().settings), tPortStatus::Ok);
    const termios held = pty.SlaveSettings();
    // Pseudo-terminals force CS8 and no parity whatever is asked.
    EXPECT_EQ(held.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(held.c_cflag & CSTOPB, GetParam().stop);
    EXPECT_EQ(held.c_lflag & (ICANON | ECHO), 0U);
    // Bytes with line errors pass as received: not replaced, dropped or marked.
    EXPECT_EQ(held.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP), 0U);
    EXPECT_EQ(pty.SlaveRate(), GetParam().settings.baud);
    // A tty set up before takes the same settings again.
    EXPECT_EQ(port->Configure(GetParam().settings), tPortStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Pty, PosixFraming,
                         ::testing::Values(tFramingCase{{9600, 8, tParity::None, 1}, 0},
                                           tFramingCase{{115200, 7, tParity::Even, 2}, CSTOPB},
                                           // no termios constant: goes by BOTHER
                                           tFramingCase{{250000, 8, tParity::Odd, 1}, 0},
                                           tFramingCase{{1200, 5, tParity::None, 2}, CSTOPB}));

// The flags asked of a UART, from a tty that another program left set up for a
// terminal. With INPCK a byte with a parity or framing error would be read as NUL,
// with IGNPAR not at all, with PARMRK after 0xFF 0x00 (and every 0xFF doubled).
struct tRawLineCase {
    const char* name;
    tParity parity;
    bool pseudoTerminal;
    tcflag_t framing;  // CSIZE, PARENB and PARODD asked
};

std::ostream& operator<<(std::ostream& out, const tRawLineCase& c) {
    return out << c.name;
}

class PosixRawLine : public ::testing::TestWithParam<tRawLineCase> {};

TEST_P(PosixRawLine, PassesBytesWithLineErrorsAsReceived) {
    termios tty{};
    tty.c_iflag = INPCK | IGNPAR | PARMRK | ISTRIP | IGNBRK | BRKINT | IXON | ICRNL;
    tty.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    tty.c_lflag = ICANON | ECHO | ISIG;
    MakeRawLine(tty, {9600, 8, GetParam().parity, 1}, GetParam().pseudoTerminal);
    EXPECT_EQ(tty.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP), 0U);
    // A break still reads as one NUL, and signals nobody.
    EXPECT_EQ(tty.c_iflag & (IGNBRK | BRKINT | IXON | ICRNL), 0U);
    EXPECT_EQ(tty.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), GetParam().framing);
    EXPECT_EQ(tty.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PosixRawLine,
    ::testing::Values(tRawLineCase{"UartNoParity", tParity::None, false, CS8},
                      tRawLineCase{"UartEvenParity", tParity::Even, false, CS8 | PARENB},
                      tRawLineCase{"UartOddParity", tParity::Odd, false, CS8 | PARENB | PARODD},
                      tRawLineCase{"PseudoTerminalEvenParity", tParity::Even, true, CS8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PosixPort, MovesBytesBothWaysWithoutWaiting) {
    PtyPair pty;
    std::unique_ptr<tSerialPort> port = OpenOrFail(pty.SlaveName());
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->Configure({}), tPortStatus::Ok);

    std::vector<std::uint8_t> buffer(16);
    std::size_t got = 99;
    EXPECT_EQ(port->Read(buffer.data(), buffer.size(), got), tPortStatus::Ok);
    EXPECT_EQ(got, 0U);

    pty.WriteMaster(std::string("\x00\xFFhi", 4));
    tQueueStatus status;
    EXPECT_TRUE(PollUntil(
        [&] { return port->QueryStatus(status) == tPortStatus::Ok && status.inQueue == 4; },
        kKernelWait));
    EXPECT_EQ(status.errors, 0U);
    ASSERT_EQ(port->Read(buffer.data(), buffer.size(), got), tPortStatus::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got),
              (std::vector<std::uint8_t>{0x00, 0xFF, 'h', 'i'}));

    const std::vector<std::uint8_t> block{'\r', '\n', 0x11, 0x13, 0x7F};
    std::size_t written = 0;
    ASSERT_EQ(port->Write(block.data(), block.size(), written), tPortStatus::Ok);
    EXPECT_EQ(written, block.size());
    EXPECT_EQ(pty.ReadMaster(block.size()), block);
}

TEST(PosixPort, ABlockLongerThanTheOutputQueueIsRefusedWhole) {
    PtyPair pty;
    std::unique_ptr<tSerialPort> port = OpenOrFail(pty.SlaveName());
    ASSERT_NE(port, nullptr);
    const std::vector<std::uint8_t> block(kPortQueueSize + 1, 'x');
    std::size_t written = 1;
    ASSERT_EQ(port->Write(block.data(), block.size(), written), tPortStatus::Ok);
    EXPECT_EQ(written, 0U);
    tQueueStatus status;
    ASSERT_EQ(port->QueryStatus(status), tPortStatus::Ok);
    EXPECT_EQ(status.errors, kSendQueueFull);
    EXPECT_TRUE(pty.ReadMaster().empty());
}

TEST(PosixPort, AHeldDeviceIsRefusedAsBusy) {
    PtyPair pty;
    std::unique_ptr<tSerialPort> first = OpenOrFail(pty.SlaveName());
    ASSERT_NE(first, nullptr);
    tPortStatus status = tPortStatus::Ok;
    EXPECT_EQ(OpenSerialPort(pty.SlaveName(), status), nullptr);
    EXPECT_EQ(status, tPortStatus::Busy);
    first.reset();
    EXPECT_NE(OpenOrFail(pty.SlaveName()), nullptr);
}

TEST(PosixPort, AHungUpDeviceReportsGoneOnEveryOperation) {
    PtyPair pty;
    std::unique_ptr<tSerialPort> port = OpenOrFail(pty.SlaveName());
    ASSERT_NE(port, nullptr);
    pty.CloseMaster();
    tQueueStatus status;
    EXPECT_EQ(port->QueryStatus(status), tPortStatus::Gone);
    std::uint8_t byte = 0;
    std::size_t count = 0;
    EXPECT_EQ(port->Read(&byte, 1, count), tPortStatus::Gone);
    EXPECT_EQ(port->Write(&byte, 1, count), tPortStatus::Gone);
    EXPECT_EQ(count, 0U);
}

TEST(PosixPort, NamesThatAreNoTtyAreRefused) {
    tPortStatus status = tPortStatus::Ok;
    EXPECT_EQ(OpenSerialPort("/dev/wirelab-no-such-port", status), nullptr);
    EXPECT_EQ(status, tPortStatus::NotFound);
    // A parameter string names terminals, never other files.
    std::string reason;
    EXPECT_EQ(OpenSerialPort("/tmp", status, reason), nullptr);
    EXPECT_EQ(status, tPortStatus::Unsupported);
    EXPECT_EQ(reason, "/tmp: not a terminal");
    test::TempFile file;
    EXPECT_EQ(OpenSerialPort(file.path, status, reason), nullptr);
    EXPECT_EQ(status, tPortStatus::Unsupported);
    EXPECT_EQ(OpenSerialPort("/dev/null", status), nullptr);
    EXPECT_EQ(status, tPortStatus::Unsupported);
}

// socat's link=, a udev rule's name: a link anywhere that leads to a terminal.
TEST(PosixPort, ALinkOutsideDevToATerminalOpensIt) {
    PtyPair pty;
    test::TempFile link;
    unlink(link.path.c_str());
    ASSERT_EQ(symlink(pty.SlaveName().c_str(), link.path.c_str()), 0);
    tPortStatus status = tPortStatus::Failed;
    const std::unique_ptr<tSerialPort> port = OpenSerialPort(link.path, status);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(status, tPortStatus::Ok);
    std::size_t written = 0;
    EXPECT_EQ(port->Write(reinterpret_cast<const std::uint8_t*>("ok"), 2, written),
              tPortStatus::Ok);
    EXPECT_EQ(pty.ReadMaster(2), (std::vector<std::uint8_t>{'o', 'k'}));
}

TEST(FakePort, StandsInForItsNameOnlyWhileItLives) {
    PtyPair pty;
    tPortStatus status = tPortStatus::Ok;
    {
        FakeSerialPort fake("fake-a");
        std::unique_ptr<tSerialPort> port = OpenOrFail("fake-a");
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(fake.IsOpen());
        EXPECT_EQ(OpenSerialPort("fake-a", status), nullptr);
        EXPECT_EQ(status, tPortStatus::Busy);
        // Other names still reach the real devices.
        EXPECT_NE(OpenOrFail(pty.SlaveName()), nullptr);
    }
    EXPECT_EQ(OpenSerialPort("fake-a", status), nullptr);
    EXPECT_EQ(status, tPortStatus::NotFound);
}

TEST(FakePort, ReportsInjectedErrorsOnceAndDrainsWhenTold) {
    FakeSerialPort fake("fake-b");
    std::unique_ptr<tSerialPort> port = OpenOrFail("fake-b");
    ASSERT_NE(port, nullptr);
    fake.HoldOutput(true);
    fake.InjectErrors(kLineParity | kSendIoError);
    std::size_t written = 0;
    const std::uint8_t block[] = {'A', 'T', '\r'};
    ASSERT_EQ(port->Write(block, sizeof block, written), tPortStatus::Ok);

    tQueueStatus status;
    ASSERT_EQ(port->QueryStatus(status), tPortStatus::Ok);
    EXPECT_EQ(status.errors, kLineParity | kSendIoError);
    EXPECT_EQ(status.outQueue, 3U);
    fake.DrainOutput();
    ASSERT_EQ(port->QueryStatus(status), tPortStatus::Ok);
    EXPECT_EQ(status.errors, 0U);
    EXPECT_EQ(status.outQueue, 0U);
    EXPECT_EQ(fake.TakeWrittenText(), "AT\r");
}

TEST(FakePort, TellsTheFarEndWhenTheLayerDropsItsLines) {
    FakeSerialPort fake("fake-c");
    std::vector<std::pair<bool, bool>> seen;
    fake.OnControlLines([&](bool dtr, bool rts) { seen.emplace_back(dtr, rts); });
    std::unique_ptr<tSerialPort> port = OpenOrFail("fake-c");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->SetDtr(true), tPortStatus::Ok);
    ASSERT_EQ(port->SetRts(true), tPortStatus::Ok);
    port.reset();
    EXPECT_EQ(seen,
              (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {false, false}}));
}

TEST(FakePort, InputBeyondTheQueueIsLostAndReportedAsOverflow) {
    FakeSerialPort fake("fake-d");
    std::unique_ptr<tSerialPort> port = OpenOrFail("fake-d");
    ASSERT_NE(port, nullptr);
    fake.Feed(std::string(kPortQueueSize + 1, 'x'));
    tQueueStatus status;
    ASSERT_EQ(port->QueryStatus(status), tPortStatus::Ok);
    EXPECT_EQ(status.inQueue, kPortQueueSize);
    EXPECT_EQ(status.errors, kLineOverflow);
}

TEST(FakePort, APortKeptAfterItsFakeIsGoneReportsGone) {
    std::unique_ptr<tSerialPort> port;
    {
        FakeSerialPort fake("fake-e");
        port = OpenOrFail("fake-e");
        ASSERT_NE(port, nullptr);
    }
    tQueueStatus status;
    EXPECT_EQ(port->QueryStatus(status), tPortStatus::Gone);
    EXPECT_EQ(port->SetDtr(true), tPortStatus::Gone);
}

}  // namespace
}  // namespace wirelab
