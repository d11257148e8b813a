// What a stack over the network port waits on between ticks: the socket once
// there is one, for reading while the received queue has room and for writing
// while output waits; a poll() on it ends as soon as the server sends.

#include <gtest/gtest.h>

#include <poll.h>

#include <vector>

#include "channels/net/ChnNet.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/SerialPort.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/StackFixture.h"
#include "tests/support/TcpPeer.h"
#include "tests/support/Wake.h"

namespace wirelab {
namespace {

using test::kWakeBound;
using test::WaitFdsOf;
using test::Wake;

struct NetWait : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        ASSERT_TRUE(peer.Listening());
        prt->ChSetParam("NAM=PRT NOD=2 DNO=1 LSB=4100 | " + NetKeys(peer.Port()) +
                        " MODE=RAW LRB=1000");
        prt->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    }
    void Connect() {
        EXPECT_TRUE(WaitFdsOf(*prt).empty());
        prt->ChOpen();
        prt->ChConnect();
        ASSERT_EQ(AwaitConnect(*prt, nullptr), 0) << prt->ChErrorDetail();
        ASSERT_TRUE(PollUntil([&] { return peer.Accept(); }, kRealTimeWait));
    }
    test::TcpPeer peer;
    std::unique_ptr<tChnPrt, ChnDeleter> prt = MakeLayer<tChnPrt>();
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64);
};

TEST_F(NetWait, AFrameFromTheServerIsReadOnTheWakeAndTheSocketGoesWithTheLink) {
    Connect();
    const std::vector<tWaitFd> fds = WaitFdsOf(*prt);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_EQ(fds[0].events, POLLIN);
    EXPECT_EQ(Wake(*prt, 0), 0);
    // The golden frame of the one byte 0x41 from node 1 to node 2.
    ASSERT_TRUE(peer.Send({0x10, 0x01, 0x02, 0x01, 0x01, 0x00, 0x41, 0xE8, 0x1D, 0x10, 0x03}));
    int wakes = 0;
    while (prt->ChReceiveReady() != 0 && wakes < 11) {
        ASSERT_NE(Wake(*prt, kWakeBound) & POLLIN, 0) << "after " << wakes << " wakes";
        ++wakes;
    }
    std::uint16_t length = 0;
    prt->ChReceive(length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 0x41);
    prt->ChClose();
    EXPECT_TRUE(PollUntil([&] { return prt->ChState() == kStateClosed; }, kRealTimeWait));
    EXPECT_TRUE(WaitFdsOf(*prt).empty());
}

// A peer that does not read: what the kernel does not take waits in the
// layer, and the socket is waited on for room until the peer reads.
TEST_F(NetWait, OutputTheSocketDidNotTakeIsWaitedOnUntilThePeerReads) {
    peer.LimitReceiveBuffer(4096);
    Connect();
    const std::vector<std::uint8_t> message(3000, 0x55);
    const auto pollOut = [&] {
        const std::vector<tWaitFd> fds = WaitFdsOf(*prt);
        return fds.size() == 1 && (fds[0].events & POLLOUT) != 0;
    };
    ASSERT_TRUE(PollUntil(
        pollOut,
        [&] {
            if (prt->ChSendReady() != 0) return;
            prt->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
            prt->ChSendResult();
        },
        tBound::Steps(100'000)));
    EXPECT_EQ(Wake(*prt, 0) & POLLOUT, 0);
    ASSERT_TRUE(PollUntil([&] { return !peer.Read().empty(); }, kRealTimeWait));
    ASSERT_TRUE(PollUntil([&] { return (Wake(*prt, 0) & POLLOUT) != 0; }, [&] { peer.Read(); },
                          kRealTimeWait));
}

// Bytes beyond the received queue stay in the socket until the caller reads:
// a full queue is no reason to wake.
TEST_F(NetWait, AFullReceivedQueueIsNotWaitedOn) {
    Connect();
    const std::vector<std::uint8_t> flood(2 * kPortQueueSize, 0x55);
    ASSERT_TRUE(peer.Send(flood));
    TChnVirt& net = *prt->ChGetLastChn();
    ASSERT_TRUE(PollUntil(
        [&] {
            net.ChReceiveReady();
            return WaitFdsOf(*prt).empty();
        },
        kRealTimeWait));
    std::vector<std::uint8_t> taken(kPortQueueSize);
    EXPECT_EQ(net.ChReceiveBlock(taken.data(), static_cast<std::uint16_t>(taken.size())),
              kPortQueueSize);
    ASSERT_EQ(WaitFdsOf(*prt).size(), 1u);
    EXPECT_NE(Wake(*prt, kWakeBound) & POLLIN, 0);
}

}  // namespace
}  // namespace wirelab
