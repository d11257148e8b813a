// Framed packets between node 1 and node 2 over real kernel ttys: each stack's
// serial port layer opens the slave of its own pseudo-terminal pair, and the
// test joins the two masters like a cable.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/PollUntil.h"
#include "tests/support/PrtStack.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using test::Bytes;
using test::PrtSide;

class ChnPrtPty : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        a.emplace("NAM=PRT NOD=1 DNO=2 LSB=1000 | NAM=COM " + ptyA.DevKey() + " BD=115200 LRB=1000",
                  1000);
        b.emplace("NAM=PRT NOD=2 DNO=1 LSB=1000 | NAM=COM " + ptyB.DevKey() + " BD=115200 LRB=1000",
                  1000);
        a->Connect();
        b->Connect();
    }
    void TearDown() override {
        a.reset();
        b.reset();
        RegistryFixture::TearDown();
    }

    // Moves what each side has written so far to the other side.
    void Cable() {
        const Bytes fromA = ptyA.ReadMaster();
        if (!fromA.empty()) ptyB.WriteMaster(fromA);
        const Bytes fromB = ptyB.ReadMaster();
        if (!fromB.empty()) ptyA.WriteMaster(fromB);
    }

    std::optional<Bytes> Await(PrtSide& side) {
        std::optional<Bytes> got;
        PollUntil(
            [&] {
                Cable();
                got = side.Receive();
                return got.has_value();
            },
            kKernelWait);
        return got;
    }

    static void SendAll(PrtSide& side, const Bytes& message) {
        side.Send(message);
        EXPECT_EQ(side.prt->ChSendResult(), 0);
        EXPECT_TRUE(PollUntil([&] { return side.prt->ChSendReady() == 0; }, kKernelWait));
    }

    PtyPair ptyA;
    PtyPair ptyB;
    std::optional<PrtSide> a;
    std::optional<PrtSide> b;
};

TEST_F(ChnPrtPty, Node1AndNode2ExchangeMessagesBothWays) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        Bytes toB(random() % 600);
        Bytes toA(random() % 600);
        // Every third byte DLE, so doubling crosses the line everywhere.
        for (auto& byte : toB) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : 0x10;
        for (auto& byte : toA) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : 0x10;
        SendAll(*a, toB);
        SendAll(*b, toA);
        EXPECT_EQ(Await(*b), toB) << "round " << round;
        EXPECT_EQ(Await(*a), toA) << "round " << round;
        EXPECT_EQ(a->prt->ChReceiveResult(), 0);
        EXPECT_EQ(b->prt->ChReceiveResult(), 0);
    }
}

TEST_F(ChnPrtPty, FrameArrivingByteByByteDecodesAsWhole) {
    const Bytes message{0x10, 0x41, 0x10, 0x10, 0x03};
    SendAll(*a, message);
    Bytes frame;
    PollUntil(
        [&] {
            const Bytes more = ptyA.ReadMaster();
            frame.insert(frame.end(), more.begin(), more.end());
            return frame.size() >= 18;
        },
        kKernelWait);
    ASSERT_EQ(frame.size(), 18u);  // 10 framing bytes, 5 message bytes, 3 doubled DLEs
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        ptyB.WriteMaster(Bytes{frame[i]});
        // Give the kernel time to hand the byte over; no frame may complete.
        for (int poll = 0; poll < 50; ++poll) ASSERT_NE(b->prt->ChReceiveReady(), 0) << i;
    }
    ptyB.WriteMaster(Bytes{frame.back()});
    EXPECT_EQ(Await(*b), message);
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    b->prt->ChGetNode(source, destination);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(destination, 2);
}

}  // namespace
}  // namespace wirelab
