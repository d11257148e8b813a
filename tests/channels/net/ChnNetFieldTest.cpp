// The network port layer against servers as the field has them: a device that
// talks before and while the link is negotiated, an application that watches
// the modem lines while it waits, a server that has stopped reading, and a
// connection that goes while data waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"

namespace wirelab {
namespace {

using namespace telnet;
using test::Bytes;

using NetField = NetPeerFixture;

// The modem layer over a network port asks for DCD on every tick, and so does
// an application that shows the lamps: the connect must not end by it.
TEST_F(NetField, ModemLinesAskedWhileConnectingAreTheLastNotifiedAndTheConnectGoesOn) {
    // DCD on, notified by the server in the middle of the negotiation.
    peer.greeting.insert(peer.greeting.end(), {kIac, kSb, kComPort, 107, 0x80, kIac, kSe});
    net->ChSetParam(NetKeys(peer.tcp.Port()));
    net->ChOpen();
    net->ChConnect();
    tChnResult code = net->ChResult();
    std::uint32_t dcd = 0;
    ASSERT_TRUE(Drive([&] {
        dcd = net->ChGetBinParam(kNet, bpDCD);
        if (code == 0) code = net->ChResult();
        return code != 0 || net->ChReady() == 2;
    }));
    EXPECT_EQ(code, 0) << net->ChErrorDetail();
    EXPECT_EQ(net->ChState(), 2);
    EXPECT_EQ(dcd, 1u);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0x80u);
    EXPECT_EQ(net->ChResult(), 0);
}

// A device that streams, or data piled up at the server, reaches the client
// ahead of the answers to its settings: more than the layer keeps for the
// caller. It belongs to the time before the connect and is dropped, as the
// serial port purges at connect; what comes once the link is up is kept.
TEST_F(NetField, ADeviceTalkingBeforeAndDuringTheNegotiationDoesNotStopTheConnect) {
    const std::size_t chatter = kPortQueueSize + 1000;
    peer.chatter = Bytes(chatter, 'd');
    net->ChSetParam(NetKeys(peer.tcp.Port()) + " LRB=1000");
    net->ChOpen();
    net->ChConnect();
    ASSERT_EQ(AwaitConnect(*net, &peer), 0) << net->ChErrorDetail();
    ASSERT_EQ(net->ChState(), 2);
    // The link is up at the answer to the last awaited setting; the answers to
    // the five settings after it bring chatter that is the connection's own.
    ASSERT_TRUE(Drive([&] { return peer.commands.size() == 10; }));
    peer.chatter.clear();
    peer.SendData(Bytes{'n', 'e', 'w'});
    Bytes got;
    ASSERT_TRUE(Drive([&] {
        while (net->ChReceiveReady() == 0) got.push_back(net->ChReceiveChar());
        return got.size() >= 3 && Bytes(got.end() - 3, got.end()) == Bytes{'n', 'e', 'w'};
    }));
    EXPECT_EQ(got.size(), 5 * chatter + 3);
    EXPECT_EQ(net->ChReceiveResult(), 0);
}

// A close with unread data makes the kernel reset the connection and drop what
// it still holds to send: bytes the layer had reported as sent.
TEST_F(NetField, DisconnectHandsOnEveryByteReportedSentThoughDeviceDataWaitsUnread) {
    peer.tcp.LimitReceiveBuffer(4096);
    ASSERT_EQ(Connect(), 0);
    peer.SendData(Bytes(1000, 'd'));
    peer.reading = false;
    Bytes sent;
    for (int message = 0; message < 40; ++message) {
        const Bytes part(kPortQueueSize, static_cast<std::uint8_t>('A' + message % 26));
        net->ChSend(part.data(), static_cast<std::uint16_t>(part.size()));
        ASSERT_EQ(net->ChSendResult(), 0);
        if (!PollUntil([&] { return net->ChSendReady() == 0; }, tBound::Tries(1000))) break;
        sent.insert(sent.end(), part.begin(), part.end());
    }
    ASSERT_GT(sent.size(), 4u * kPortQueueSize) << "the kernel took too little to show a loss";

    // The server reads on while the layer lets go, in a thread of the test's own.
    peer.reading = true;
    const std::size_t before = peer.data.size();
    std::thread server([&] {
        PollUntil(
            [&] {
                peer.Serve();
                return peer.tcp.ClientClosed();
            },
            kRealTimeWait);
    });
    net->ChDisConnect();
    server.join();
    EXPECT_EQ(net->ChResult(), 0);
    ASSERT_GE(peer.data.size() - before, sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), peer.data.begin() + before));
}

// Flush means empty, also once the link has gone: nothing flushed comes back.
TEST_F(NetField, AReceiveFlushAfterTheLinkWentEmptiesWhatHadArrived) {
    ASSERT_EQ(Connect("LRB=1000"), 0);
    peer.SendData(Bytes{'s', 't', 'a', 'l', 'e'});
    ASSERT_TRUE(Drive([&] { return net->ChReceiveReady() == 0; }));
    peer.tcp.Close();
    const tChnResult lost = kNet | tChnNet::kClosedByPeer;
    ASSERT_EQ(AwaitResult(*net), lost);

    net->ChReceiveFlush();
    EXPECT_EQ(net->ChReceiveResult(), lost);
    EXPECT_EQ(net->ChReceiveReady(), 1);
    std::uint8_t buffer[16] = {};
    net->ChReceiveBuffer(buffer, sizeof buffer);
    std::uint16_t length = 99;
    net->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(net->ChReceiveResult(), lost);
}

}  // namespace
}  // namespace wirelab
