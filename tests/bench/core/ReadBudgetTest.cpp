// The bench keeps up with the line: a tick reads what waits, within a time
// budget per channel, over real ttys fed by the test at a controlled rate.
// A tick stands for 10 ms of line time: the test writes what the line
// carries in 10 ms, waits until the kernel has handed it to the tty, ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PrtStack.h"
#include "tests/support/PtyPair.h"

namespace wirelab::test {
namespace {

// Bytes per 10 ms tick at a rate, ten bits a byte.
constexpr std::size_t BytesPerTick(std::size_t baud) {
    return (baud / 10 + 99) / 100;
}

std::string Joined(const std::vector<tListRow>& rows) {
    std::string bytes;
    for (const tListRow& row : rows) bytes += row.bytes;
    return bytes;
}

struct OverTtys : BenchFixture {
    // Both channels over their own pseudo-terminal with this layer choice (a
    // pseudo-terminal moves bytes as fast as they come, whatever the rate set).
    void Build(std::uint8_t hierarchy) {
        Create(hierarchy);
        va.hw.text = "NAM=COM " + ptyA.DevKey() + " BD=115200 LRB=1000";
        vb.hw.text = "NAM=COM " + ptyB.DevKey() + " BD=115200 LRB=1000";
        InitBoth();
        ASSERT_TRUE(BothConnected());
    }
    // Writes bytes at the far end of a channel and waits until its tty holds them.
    static void Feed(PtyPair& pty, const std::string& bytes, std::size_t waitingBefore = 0) {
        ASSERT_EQ(
            pty.WriteMasterSome(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            bytes.size())
            << "the line backs up: the bench fell behind";
        ASSERT_TRUE(PollUntil([&] { return pty.SlaveWaiting() >= waitingBefore + bytes.size(); },
                              kKernelWait));
    }
    PtyPair ptyA;
    PtyPair ptyB;
};

// The clock stands still, so the budget never ends a tick early on a busy
// machine: what the tick takes is what waits.
TEST_F(OverTtys, RawDataAt921600BaudIsShownWholeTickByTick) {
    Build(0x00);
    FakeClock clock;
    const std::size_t perTick = BytesPerTick(921600);
    ASSERT_EQ(perTick, 922u);
    std::string sent;
    for (int tick = 0; tick < 200; ++tick) {
        std::string chunk(perTick, '\0');
        for (std::size_t i = 0; i < perTick; ++i)
            chunk[i] = static_cast<char>((sent.size() + i) % 251);
        Feed(ptyA, chunk);
        sent += chunk;
        Tick();
        ASSERT_EQ(Joined(va.list.rows).size(), sent.size()) << "tick " << tick;
    }
    EXPECT_EQ(Joined(va.list.rows), sent);
    for (const tListRow& row : va.list.rows) EXPECT_LE(row.bytes.size(), 100u);
}

TEST_F(OverTtys, FramedPacketsOf16BytesAt115200BaudArriveWholeTickByTick) {
    // The frames of node 2 for node 1, as a far-end stack writes them.
    PrtPair far;
    std::vector<std::string> payloads;
    std::vector<std::string> frames;
    for (int i = 0; i < 500; ++i) {
        std::string payload = "frame " + std::to_string(i) + " ";
        payload.resize(16, '.');
        far.b.Send(Bytes(payload.begin(), payload.end()));
        ASSERT_TRUE(PollUntil([&] { return far.b.prt->ChSendReady() == 0; }, kKernelWait));
        std::string frame;
        while (far.line.toA.DataCount() > 0) frame += static_cast<char>(far.line.toA.Get());
        payloads.push_back(payload);
        frames.push_back(frame);
    }
    const std::size_t perTick = BytesPerTick(115200);
    const std::size_t framesPerTick = perTick / frames[0].size() + 1;  // a little above the rate
    ASSERT_GE(framesPerTick, 4u);

    Build(0x10);
    FakeClock clock;
    std::size_t fed = 0;
    while (fed < frames.size()) {
        std::string chunk;
        for (std::size_t i = 0; i < framesPerTick && fed < frames.size(); ++i)
            chunk += frames[fed++];
        Feed(ptyA, chunk);
        Tick();
        ASSERT_EQ(va.list.rows.size(), fed) << "one message a tick falls behind the line";
    }
    for (std::size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(va.list.rows[i].bytes, payloads[i]);
    EXPECT_TRUE(va.list.lines.size() == payloads.size()) << "no error line";
}

// Fills the line to a channel as far as the kernel takes bytes; how many it took.
std::size_t Flood(PtyPair& pty) {
    const std::string flood(4096, 'f');
    std::size_t flooded = 0;
    for (std::size_t taken = 1; taken > 0; flooded += taken)
        taken =
            pty.WriteMasterSome(reinterpret_cast<const std::uint8_t*>(flood.data()), flood.size());
    return flooded;
}

TEST_F(OverTtys, AFloodingChannelLeavesTheOtherItsTicks) {
    Build(0x00);
    FakeClock clock;
    clock.stepPerRead = 100;  // each look at the clock takes 100 us: a budget is soon spent
    std::size_t flooded = 0;
    for (int tick = 0; tick < 50; ++tick) {
        flooded += Flood(ptyA);
        const std::size_t onA = va.list.rows.size();
        Feed(ptyB, "b" + std::to_string(tick % 10));
        Tick();
        ASSERT_EQ(vb.list.rows.size(), static_cast<std::size_t>(tick) + 1) << "B lost its tick";
        EXPECT_EQ(vb.list.rows.back().bytes, "b" + std::to_string(tick % 10));
        EXPECT_LE(va.list.rows.size() - onA, 21u) << "A read past its budget";
    }
    EXPECT_LT(Joined(va.list.rows).size(), flooded) << "A is still flooded";
    EXPECT_GT(Joined(va.list.rows).size(), 50u * 100u) << "A read more than a line a tick";
    ASSERT_TRUE(PollUntil(
        [&] {
            Tick();
            return Joined(va.list.rows).size() == flooded;
        },
        kKernelWait));
}

}  // namespace
}  // namespace wirelab::test
