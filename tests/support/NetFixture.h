#pragma once
// A tChnNet with the registry in place, and the scripted COM-PORT server it
// talks to on the loopback.

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <memory>
#include <string>

#include "channels/ChnNet.h"
#include "tests/support/ComPortPeer.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

inline constexpr tChnResult kNet = 0x0900;

using NetPtr = std::unique_ptr<tChnNet, ChnDeleter>;

inline std::string NetKeys(std::uint16_t port, const std::string& host = "127.0.0.1") {
    return "NAM=NET HOST='" + host + "' PORT=" + std::to_string(port);
}

using std::chrono::milliseconds;

// Waits on real sockets and processes: polls until done holds or bound has
// passed, whatever the speed of the machine.
template <class Done>
bool PollFor(Done done, milliseconds bound = milliseconds(10'000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        sched_yield();
    }
    return done();
}

// Polls ChState until the connect has ended; the first code it raised, 0 when
// the layer is connected.
inline tChnResult AwaitConnect(TChnVirt& layer, test::ComPortPeer* peer) {
    tChnResult code = layer.ChResult();
    PollFor([&] {
        if (peer != nullptr) peer->Serve();
        const std::uint16_t state = layer.ChState();
        if (code == 0) code = layer.ChResult();
        return code != 0 || (state == 2 && layer.ChReady() == 2);
    });
    return code;
}

// Polls ChState until the general result holds a code (bounded); that code,
// 0 when none came.
inline tChnResult AwaitResult(TChnVirt& layer) {
    tChnResult code = 0;
    PollFor([&] {
        layer.ChState();
        code = layer.ChResult();
        return code != 0;
    });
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
    bool Drive(Done done, milliseconds bound = milliseconds(10'000)) {
        return PollFor(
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
