// The channel's tools as a user drives them: the counters, a break on a
// serial line, a file sent as the line takes it, and the macros with their
// repeat; over the simulated line (A sends into MailBox2, which nobody reads)
// and over a serial port the test plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/core/Capture.h"
#include "bench/core/Controller.h"
#include "channels/mbox/ChnMBox.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

struct Tools : BenchFixture {
    void ConnectA(std::uint8_t hierarchy) {
        Create(hierarchy);
        a->InitChn();
        ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    }
    // What A sent into the mailbox nobody reads.
    static std::string Sent() {
        std::string bytes;
        while (MailBox2->DataCount() > 0) bytes += static_cast<char>(MailBox2->Get());
        return bytes;
    }
    void Tick() {
        BenchFixture::Tick();
        clock.Advance(tTimer::kStep);
    }
    FakeClock clock;
};

// --- counters ----------------------------------------------------------------------------

TEST_F(Tools, CountersCountWhatWentBothWaysAndTheLineErrorsOfThePort) {
    FakeSerialPort port("fake-counted");
    Create(0x00);
    va.hw.text = "NAM=COM DEV='fake-counted' LRB=100";
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    va.entry.raw = "ping";
    a->SendChn();
    port.Feed("pong!");
    port.InjectErrors(kLineParity | kLineBreak);
    Tick();
    port.Feed("x");
    port.InjectErrors(kLineOverflow | kLineFraming);
    Tick();
    const tChannelCounters& counted = a->Counters();
    EXPECT_EQ(counted.sentBytes, 4u);
    EXPECT_EQ(counted.receivedBytes, 6u);
    EXPECT_EQ(counted.parityErrors, 1u);
    EXPECT_EQ(counted.breaks, 1u);
    EXPECT_EQ(counted.overruns, 1u);
    EXPECT_EQ(counted.framingErrors, 1u);
    EXPECT_FALSE(a->CountsMessages()) << "raw data has no messages";
    EXPECT_EQ(CountersText(counted, false),
              "RX 6 B \xB7 TX 4 B\noverrun 1 \xB7 parity 1 \xB7 framing 1 \xB7 break 1");
    a->ResetCounters();
    EXPECT_EQ(a->Counters(), tChannelCounters{});
}

TEST_F(Tools, OnAStackOfMessagesTheyAreCountedToo) {
    Create(0x11);
    InitBoth();
    ASSERT_TRUE(BothConnected());
    va.entry.raw = "12";
    a->SendChn();
    a->SendChn();
    ASSERT_TRUE(TickUntil([this] { return b->Counters().receivedMessages == 2; }));
    EXPECT_EQ(b->Counters().receivedBytes, 4u);
    EXPECT_EQ(a->Counters().sentMessages, 2u);
    EXPECT_EQ(CountersText(b->Counters(), b->CountsMessages()).substr(0, 22),
              "RX 4 B in 2 messages \xB7");
    EXPECT_EQ(b->Counters().parityErrors, 0u) << "a code of another layer is no line error";
}

// --- break -----------------------------------------------------------------------------

TEST_F(Tools, ABreakHoldsTheSerialLineForItsTimeAndIsNoted) {
    FakeSerialPort port("fake-break");
    Create(0x00);
    va.hw.text = "NAM=COM DEV='fake-break' LRB=100";
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    EXPECT_TRUE(a->SendBreak(110));
    EXPECT_TRUE(port.BreakOn());
    EXPECT_TRUE(HasLine("BREAK of 110 ms"));
    ASSERT_TRUE(TickUntil([&] { return !port.BreakOn(); }, 3));
    EXPECT_EQ(port.Breaks(), 1);
    EXPECT_FALSE(a->SendBreak(0));
    EXPECT_TRUE(HasLine("BREAK Error in COM \"Global Error\"")) << va.list.lines.back();
}

TEST_F(Tools, ABreakWithoutASerialLineIsRefusedWithALine) {
    ConnectA(0x01);
    EXPECT_FALSE(a->SendBreak(250));
    EXPECT_TRUE(HasLine("BREAK is not sent: the channel has no connected serial port"));
}

// --- a file ----------------------------------------------------------------------------

std::string Pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 7 % 251);
    return bytes;
}

TEST_F(Tools, AFileGoesOutWholeABlockATickWithThePauseBetween) {
    ConnectA(0x01);
    TempFile file;
    const std::string bytes = Pattern(600);
    std::ofstream(file.path, std::ios::binary) << bytes;
    ASSERT_EQ(a->SendFile(file.path, 110), "");
    EXPECT_TRUE(a->FileSend().Running());
    std::string arrived;
    std::vector<std::size_t> blocks;
    std::vector<int> ticks;
    for (int tick = 0; tick < 50 && a->FileSend().Running(); ++tick) {
        Tick();
        const std::string more = Sent();
        if (!more.empty()) {
            blocks.push_back(more.size());
            ticks.push_back(tick);
        }
        arrived += more;
    }
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1] - ticks[0], 2);
    EXPECT_EQ(ticks[2] - ticks[1], 2);
    EXPECT_FALSE(a->FileSend().Running());
    EXPECT_EQ(arrived, bytes);
    // 256, 256 and 88 bytes, each block 110 ms (two ticks) after the one before.
    EXPECT_EQ(blocks, (std::vector<std::size_t>{256, 256, 88}));
    EXPECT_EQ(a->Counters().sentBytes, 600u);
    EXPECT_TRUE(HasLine("File sent: " + file.path.substr(5) + ", 600 bytes"))
        << va.list.lines.back();
}

TEST_F(Tools, AFileSendIsCancelledOrRefusedWithItsReason) {
    ConnectA(0x01);
    TempFile file;
    std::ofstream(file.path, std::ios::binary) << Pattern(2000);
    ASSERT_EQ(a->SendFile(file.path, 1000), "");
    EXPECT_EQ(a->SendFile(file.path, 0), "A file is being sent: " + file.path);
    Tick();
    a->CancelFile();
    EXPECT_FALSE(a->FileSend().Running());
    EXPECT_TRUE(HasLine("File send cancelled after 256 of 2000 bytes")) << va.list.lines.back();
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_EQ(Sent().size(), 256u) << "nothing went after the cancel";
    EXPECT_EQ(a->SendFile("/nonexistent-wirelab/file", 0),
              "/nonexistent-wirelab/file: No such file or directory");
    TempFile empty;
    EXPECT_EQ(a->SendFile(empty.path, 0), empty.path + " is empty");
}

TEST_F(Tools, AFileSendStopsWhenTheChannelIsFinished) {
    ConnectA(0x01);
    TempFile file;
    std::ofstream(file.path, std::ios::binary) << Pattern(2000);
    ASSERT_EQ(a->SendFile(file.path, 0), "");
    a->DoneChn();
    EXPECT_FALSE(a->FileSend().Running());
}

// --- macros ------------------------------------------------------------------------------

TEST_F(Tools, AMacroSendsItsEscapesOrHexBytes) {
    ConnectA(0x01);
    tMacros macros = DefaultMacros();
    macros[0] = {"ATZ", "ATZ\\r", false, 0};
    macros[11] = {"DLE STX", "10 02 ff", true, 0};
    a->SetMacros(macros);
    a->SendMacro(0);
    a->SendMacro(11);
    EXPECT_EQ(Sent(), "ATZ\r\x10\x02\xFF");
    EXPECT_EQ(a->Counters().sentMessages, 2u);
    a->SendMacro(5);  // M6 has no text
    ASSERT_EQ(va.messages.shown.size(), 1u);
    EXPECT_EQ(va.messages.shown[0], "Macro 6 sends nothing");
    macros[1] = {"bad", "10 0G", true, 0};
    a->SetMacros(macros);
    a->SendMacro(1);
    ASSERT_EQ(va.messages.shown.size(), 2u);
    EXPECT_EQ(va.messages.shown[1].substr(0, va.messages.shown[1].find('\n')),
              "Malformed hex bytes");
    EXPECT_EQ(Sent(), "");
}

TEST_F(Tools, AMacroWithARepeatGoesOutAgainUntilItIsPressedAgain) {
    ConnectA(0x01);
    tMacros macros = DefaultMacros();
    macros[2] = {"poll", "?", false, 110};
    a->SetMacros(macros);
    a->SendMacro(2);
    EXPECT_EQ(a->RepeatingMacro(), std::optional<std::size_t>(2));
    for (int i = 0; i < 9; ++i) Tick();  // 495 ms: four more
    EXPECT_EQ(Sent(), "?????");
    a->SendMacro(2);
    EXPECT_EQ(a->RepeatingMacro(), std::nullopt);
    for (int i = 0; i < 9; ++i) Tick();
    EXPECT_EQ(Sent(), "") << "stopped";
    EXPECT_TRUE(va.list.lines.empty()) << "stopping is no error";
}

// --- capture names -----------------------------------------------------------------------

TEST(CaptureName, IsTheChannelAndTheLocalDateAndTime) {
    const char* zone = std::getenv("TZ");
    const std::string before = zone != nullptr ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(AutoCaptureName('B', FakeClock::kStartEpochMs, tCaptureMode::Text),
              "wirelab-B-2024-05-17_12-34-56.txt");
    EXPECT_EQ(AutoCaptureName('A', FakeClock::kStartEpochMs + 1000, tCaptureMode::Raw),
              "wirelab-A-2024-05-17_12-34-57.bin");
    if (zone != nullptr)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace wirelab::test
