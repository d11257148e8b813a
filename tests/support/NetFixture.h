#pragma once
// A tChnNet with the registry in place, and the scripted COM-PORT server it
// talks to on the loopback.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channels/net/ChnNet.h"
#include "tests/support/Codes.h"
#include "tests/support/ComPortPeer.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

using NetPtr = std::unique_ptr<tChnNet, ChnDeleter>;

inline std::string NetKeys(std::uint16_t port, const std::string& host = "127.0.0.1") {
    return "NAM=NET HOST='" + host + "' PORT=" + std::to_string(port);
}

// Polls ChState until the connect has ended; the first code it raised, 0 when
// the layer is connected.
inline tChnResult AwaitConnect(TChnVirt& layer, test::ComPortPeer* peer) {
    tChnResult code = layer.ChResult();
    PollUntil(
        [&] {
            if (peer != nullptr) peer->Serve();
            const std::uint16_t state = layer.ChState();
            if (code == 0) code = layer.ChResult();
            return code != 0 || (state == 2 && layer.ChReady() == 2);
        },
        kRealTimeWait);
    return code;
}

// Polls ChState until the general result holds a code (bounded); that code,
// 0 when none came.
inline tChnResult AwaitResult(TChnVirt& layer) {
    tChnResult code = 0;
    PollUntil(
        [&] {
            layer.ChState();
            code = layer.ChResult();
            return code != 0;
        },
        kRealTimeWait);
    return code;
}

struct NetPeerFixture : RegistryFixture {
    test::ComPortPeer peer;
    NetPtr net;

    void SetUp() override {
        RegistryFixture::SetUp();
        ASSERT_TRUE(peer.tcp.Listening());
        net = MakeLayer<tChnNet>();
    }
    void TearDown() override {
        net.reset();
        RegistryFixture::TearDown();
    }

    // Opens and starts the connect with the extra keys; the connect's code.
    tChnResult Connect(const std::string& keys = "") {
        net->ChSetParam(NetKeys(peer.tcp.Port()) + " " + keys);
        EXPECT_EQ(net->ChResult(), 0);
        net->ChOpen();
        net->ChConnect();
        return AwaitConnect(*net, &peer);
    }

    // Serves the peer and polls the layer until done holds (bounded).
    template <class Done>
    bool Drive(Done done, tBound bound = kRealTimeWait) {
        return PollUntil(
            [&] {
                peer.Serve();
                net->ChState();
                return done();
            },
            bound);
    }

    // What the layer receives until count bytes are in (bounded); receive
    // codes stay in the slot.
    test::Bytes ReceiveAtLeast(std::size_t count) {
        test::Bytes got;
        Drive([&] {
            while (net->ChReceiveReady() == 0) got.push_back(net->ChReceiveChar());
            return got.size() >= count;
        });
        return got;
    }
};

}  // namespace wirelab
