// Capture of a channel to a file, over the simulated line: the bytes or the
// lines of a session, a full disk told once, a path that cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "bench/core/Capture.h"
#include "bench/core/Controller.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

struct Capture : BenchFixture {
    void Connect(std::uint8_t hierarchy) {
        Create(hierarchy);
        vb.entry.raw = "abc";
        InitBoth();
        ASSERT_TRUE(BothConnected());
    }
    // A sends, B answers, each waiting for the other's line.
    void Exchange() {
        const std::size_t onA = va.list.lines.size();
        const std::size_t onB = vb.list.lines.size();
        a->SendChn();
        ASSERT_TRUE(TickUntil([&] { return vb.list.lines.size() > onB; }));
        b->SendChn();
        ASSERT_TRUE(TickUntil([&] { return va.list.lines.size() > onA; }));
    }
    void Finish(tChannel& channel, FakeChannelViews& views) {
        channel.DoneChn();
        ASSERT_TRUE(TickUntil([&] { return views.label.text == "Channel not Inited"; }));
    }
    TempFile file;
};

TEST_F(Capture, RawModeHoldsExactlyTheBytesOfTheSessionAndIsClosedOnDone) {
    Connect(0x01);
    va.entry.raw = std::string("\x00\x10\r\nA", 5);
    vb.entry.raw = "\xC3\xBF\x1B xyz";  // typed as UTF-8: U+00FF goes out as the byte 0xFF
    ASSERT_EQ(a->Display().Capture().Start(file.path, tCaptureMode::Raw, true), "");
    EXPECT_TRUE(a->Display().Capture().Running());
    Exchange();
    Exchange();
    Finish(*a, va);
    EXPECT_FALSE(a->Display().Capture().Running());
    const std::string session = va.entry.raw + "\xFF\x1B xyz";
    EXPECT_EQ(FileText(file.path), session + session);
}

TEST_F(Capture, RawModeWithoutSentDataHoldsWhatCame) {
    Connect(0x11);
    ASSERT_EQ(a->Display().Capture().Start(file.path, tCaptureMode::Raw, false), "");
    Exchange();
    Finish(*a, va);
    EXPECT_EQ(FileText(file.path), "abc");
}

TEST_F(Capture, TextModeHoldsTheLinesAsShown) {
    Connect(0x11);
    DataFormat = 0;
    va.entry.raw = "1\r\n";
    ASSERT_EQ(b->Display().Capture().Start(file.path, tCaptureMode::Text, true), "");
    Exchange();
    DataFormat = 1;
    Exchange();
    Finish(*b, vb);
    EXPECT_EQ(FileText(file.path), "1\\r\\n\nTX abc\n $31 $0D $0A\nTX  $61 $62 $63\n");
    // The sent lines went to the file, not to the list: the echo is off.
    EXPECT_EQ(vb.list.lines, (std::vector<std::string>{R"(1\r\n)", " $31 $0D $0A"}));
}

TEST_F(Capture, ARebuildKeepsCapturing) {
    Connect(0x01);
    ASSERT_EQ(a->Display().Capture().Start(file.path, tCaptureMode::Raw, false), "");
    a->InitChn();
    ASSERT_TRUE(TickUntil([&] { return a->State() == tChannelState::csConnected; }));
    EXPECT_TRUE(a->Display().Capture().Running());
    Exchange();
    a.reset();  // the end of the program closes it too
    EXPECT_EQ(FileText(file.path), "abc");
}

TEST_F(Capture, AFullDiskIsToldOnceAndTheChannelGoesOn) {
    Connect(0x01);
    ASSERT_EQ(a->Display().Capture().Start("/dev/full", tCaptureMode::Raw, false), "");
    Exchange();
    // The writer is a thread of its own: the failure shows once it has tried.
    ASSERT_TRUE(PollUntil(
        [&] {
            Tick();
            return !a->Display().Capture().Running();
        },
        kKernelWait));
    Exchange();
    const std::vector<std::string> expected{
        " $61 $62 $63", "Capture stopped: /dev/full: No space left on device", " $61 $62 $63"};
    EXPECT_EQ(va.list.lines, expected);
    EXPECT_EQ(vb.list.lines.size(), 2u);
}

TEST(CaptureStart, APathThatCannotBeWrittenIsRefusedWithTheReason) {
    tCapture capture;
    EXPECT_EQ(capture.Start("/nonexistent-wirelab/x.txt", tCaptureMode::Text, false),
              "/nonexistent-wirelab/x.txt: No such file or directory");
    EXPECT_EQ(capture.Start("/tmp", tCaptureMode::Raw, false), "/tmp: Is a directory");
    EXPECT_EQ(capture.Start("", tCaptureMode::Raw, false), "no file name");
    EXPECT_FALSE(capture.Running());
    EXPECT_EQ(capture.TakeFailure(), "");
}

// The tick collects and hands over once; a stop writes what is still collected.
TEST(CaptureHandOver, EverythingCollectedIsWrittenInOrderWhetherHandedOverOrStopped) {
    TempFile file;
    tCapture capture;
    ASSERT_EQ(capture.Start(file.path, tCaptureMode::Raw, true), "");
    for (const char* bytes : {"one ", "two "}) capture.Data(tRowKind::Received, bytes);
    capture.HandOver();
    capture.Data(tRowKind::Sent, "three ");
    capture.HandOver();
    capture.Data(tRowKind::Received, "four");
    capture.Stop();
    EXPECT_EQ(FileText(file.path), "one two three four");
}

TEST(SaveTextFile, WritesTheTextOrSaysWhyNot) {
    TempFile file;
    EXPECT_EQ(SaveTextFile(file.path, "a\nb\n"), "");
    EXPECT_EQ(FileText(file.path), "a\nb\n");
    EXPECT_EQ(SaveTextFile("/dev/full", "x"), "/dev/full: No space left on device");
}

TEST(Utf8OfLatin1, WritesEachByteAbove127AsTwo) {
    EXPECT_EQ(Utf8OfLatin1("a\xE9\xFF"), "a\xC3\xA9\xC3\xBF");
}

}  // namespace
}  // namespace wirelab::test
