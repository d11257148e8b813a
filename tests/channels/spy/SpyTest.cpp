#include "channels/spy/Spy.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/channels/spy/SpyFixture.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PrtStack.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimLine.h"

namespace wirelab {
namespace {

using test::Bytes;
using test::SpyRig;
using tKind = tRecordLine::tKind;

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::string ComOn(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=115200 BIT=8 PAR=N STO=1 LRB=1000";
}

// A side or both on the simulated line, the test playing the far ends.
using SpyOverSimLine = RegistryFixture;

// Two framed-packet nodes, each on its own simulated line, the spy between the lines.
struct SpyBetweenNodes : RegistryFixture {
    test::SimLine left;
    test::SimLine right;
    std::unique_ptr<test::PrtSide> nodeX;
    std::unique_ptr<test::PrtSide> nodeY;
    std::unique_ptr<SpyRig> rig;

    void SetUp() override {
        RegistryFixture::SetUp();
        nodeX = std::make_unique<test::PrtSide>(
            "NAM=PRT NOD=1 DNO=2 LSB=1000 | " + left.Params('A'), 1000);
        nodeY = std::make_unique<test::PrtSide>(
            "NAM=PRT NOD=2 DNO=1 LSB=1000 | " + right.Params('B'), 1000);
        nodeX->Connect();
        nodeY->Connect();
        rig = std::make_unique<SpyRig>(left.Params('B'), right.Params('A'));
    }
    void TearDown() override {
        rig.reset();
        nodeX.reset();
        nodeY.reset();
        RegistryFixture::TearDown();
    }
    test::PrtSide& X() { return *nodeX; }
    test::PrtSide& Y() { return *nodeY; }
};

TEST_F(SpyBetweenNodes, FramesPassBothWaysUnchangedAndAreRecordedInOrder) {
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    const Bytes dle{0x10, 0x01, 0x10};
    X().Send(hello);
    Bytes fromX;
    while (left.toB.DataCount() > 0) fromX.push_back(left.toB.Get());
    for (std::uint8_t byte : fromX) left.toB.Put(byte);  // seen, and put back for the spy
    rig->spy.Poll();
    Y().Send(dle);
    rig->spy.Poll();
    EXPECT_EQ(Y().Receive(), hello);
    EXPECT_EQ(X().Receive(), dle);
    EXPECT_EQ(rig->From(tSide::A), fromX);
    ASSERT_EQ(rig->record.size(), 2u);
    EXPECT_EQ(rig->record[0].side, tSide::A);
    EXPECT_EQ(rig->record[1].side, tSide::B);
    EXPECT_LE(rig->record[0].timeUs, rig->record[1].timeUs);
    EXPECT_EQ(rig->spy.Counts(tSide::A).came, fromX.size());
    EXPECT_EQ(rig->spy.Counts(tSide::A).refused, 0u);
}

TEST_F(SpyOverSimLine, TimeStampsCountFromTheFirstLine) {
    test::SimLine left;
    test::SimLine right;
    test::StepClock clock;
    SpyRig rig(left.Params('B'), right.Params('A'), clock);
    rig.spy.Poll();
    EXPECT_TRUE(rig.record.empty()) << "nothing came, nothing is recorded";
    clock.now += 500;
    left.toB.Put('a');
    rig.spy.Poll();
    clock.now += 1234;
    right.toA.Put('b');
    rig.spy.Poll();
    ASSERT_EQ(rig.record.size(), 2u);
    EXPECT_EQ(rig.record[0].timeUs, 0u);
    EXPECT_EQ(rig.record[1].timeUs, 1234u);
    EXPECT_EQ(right.toB.Get(), 'a');
    EXPECT_EQ(left.toA.Get(), 'b');
}

// A pseudo-terminal pair on each side; the test is the device at the far end of both.
struct SpyBetweenPtys : RegistryFixture {
    PtyPair p;  // side A's device
    PtyPair q;  // side B's device
};

// 10^6 random bytes each way at once, written as fast as the far ends take them.
TEST_F(SpyBetweenPtys, ForwardsAMillionRandomBytesEachWayOnceAndInOrder) {
    constexpr std::size_t kCount = 1'000'000;
    SpyRig rig(ComOn(p), ComOn(q));
    const Bytes toB = RandomBytes(kCount, 1);
    const Bytes toA = RandomBytes(kCount, 2);
    std::size_t sentToB = 0;
    std::size_t sentToA = 0;
    Bytes atB;
    Bytes atA;
    const bool done =
        PollUntil([&] { return atB.size() >= kCount && atA.size() >= kCount; },
                  [&] {
                      sentToB += p.WriteMasterSome(toB.data() + sentToB,
                                                   std::min<std::size_t>(kCount - sentToB, 4096));
                      sentToA += q.WriteMasterSome(toA.data() + sentToA,
                                                   std::min<std::size_t>(kCount - sentToA, 4096));
                      rig.spy.Poll();
                      const Bytes b = q.ReadMaster();
                      atB.insert(atB.end(), b.begin(), b.end());
                      const Bytes a = p.ReadMaster();
                      atA.insert(atA.end(), a.begin(), a.end());
                  },
                  tBound::Tries(20'000'000));
    ASSERT_TRUE(done) << atB.size() << " and " << atA.size() << " of " << kCount;
    EXPECT_TRUE(atB == toB) << "A to B: every byte once, in order";
    EXPECT_TRUE(atA == toA) << "B to A: every byte once, in order";
    EXPECT_EQ(rig.spy.Counts(tSide::A).came, kCount);
    EXPECT_EQ(rig.spy.Counts(tSide::B).came, kCount);
    EXPECT_EQ(rig.spy.Counts(tSide::A).refused + rig.spy.Counts(tSide::B).refused, 0u);
    EXPECT_TRUE(rig.From(tSide::A) == toB) << "the record holds what went";
    EXPECT_TRUE(rig.From(tSide::B) == toA);
}

TEST_F(SpyBetweenPtys, WakesAsSoonAsASideHasData) {
    SpyRig rig(ComOn(p), ComOn(q));
    std::vector<tWaitFd> waits;
    rig.spy.WaitFds(waits);
    ASSERT_EQ(waits.size(), 2u) << "both devices";
    std::vector<pollfd> fds;
    fds.reserve(waits.size());
    for (const tWaitFd& wait : waits) fds.push_back({wait.fd, wait.events, 0});
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0) << "nothing to do yet";
    q.WriteMaster(std::string("x"));
    ASSERT_EQ(poll(fds.data(), fds.size(), 10'000), 1);
    EXPECT_EQ(fds[1].revents & POLLIN, POLLIN);
    EXPECT_EQ(rig.spy.Poll(), 1u);
    EXPECT_EQ(p.ReadMaster(1), (Bytes{'x'}));
}

// Side B's far end stops reading: its queue fills, and each block it refuses is
// counted and noted. Every byte that came is either delivered or counted.
TEST_F(SpyBetweenPtys, ABlockTheOtherSideRefusesIsCountedNeverDroppedSilently) {
    SpyRig rig(ComOn(p), ComOn(q));
    const Bytes bytes = RandomBytes(300'000, 3);
    std::size_t sent = 0;
    ASSERT_TRUE(
        PollUntil([&] { return rig.spy.Counts(tSide::A).refusals >= 3 || sent == bytes.size(); },
                  [&] {
                      sent += p.WriteMasterSome(bytes.data() + sent,
                                                std::min<std::size_t>(bytes.size() - sent, 1000));
                      rig.spy.Poll();
                  },
                  kKernelWait));
    ASSERT_GE(rig.spy.Counts(tSide::A).refusals, 3u) << "the far end reads nothing";
    // Now it reads again: everything waiting comes out.
    Bytes delivered;
    std::size_t came = 0;
    PollUntil(
        [&] {
            came = rig.spy.Counts(tSide::A).came;
            return came == sent && delivered.size() + rig.spy.Counts(tSide::A).refused == came;
        },
        [&] {
            rig.spy.Poll();
            const Bytes more = q.ReadMaster();
            delivered.insert(delivered.end(), more.begin(), more.end());
        },
        kKernelWait);
    EXPECT_EQ(delivered.size() + rig.spy.Counts(tSide::A).refused, came);
    // What was delivered is what came, less the refused blocks, as the record says.
    Bytes expected;
    for (std::size_t i = 0; i < rig.record.size(); ++i) {
        const tRecordLine& line = rig.record[i];
        if (line.kind != tKind::Data || line.side != tSide::A) continue;
        const bool refused = i + 1 < rig.record.size() && rig.record[i + 1].kind == tKind::Note &&
                             rig.record[i + 1].side == tSide::B;
        if (!refused) expected.insert(expected.end(), line.bytes.begin(), line.bytes.end());
    }
    EXPECT_TRUE(delivered == expected);
    const std::vector<std::string> notes = rig.Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].substr(0, 11), "B refused 1") << notes[0];
    EXPECT_NE(notes[0].find("Error in COM \"Global Error\""), std::string::npos) << notes[0];
}

TEST_F(SpyOverSimLine, NotesAReceiveErrorOnceWhileItRepeats) {
    FakeSerialPort port("spy-fake-a");
    test::SimLine right;
    SpyRig rig("NAM=COM DEV='spy-fake-a' BD=9600 LRB=1000", right.Params('A'));
    for (int n = 0; n < 3; ++n) {
        port.InjectErrors(kLineParity);
        port.Feed("x");
        rig.spy.Poll();
        rig.spy.Poll();
    }
    EXPECT_EQ(right.toB.DataCount(), 3) << "the bytes still go";
    EXPECT_EQ(rig.spy.Counts(tSide::A).receiveErrors, 3u);
    const std::vector<std::string> notes = rig.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "A receive: Error in COM \"Parity Error \"");
}

}  // namespace
}  // namespace wirelab
