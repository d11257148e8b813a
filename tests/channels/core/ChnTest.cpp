#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "channels/core/Chn.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using TopLayer = RegistryFixture;

TEST_F(TopLayer, EveryOperationWithoutLowerLayerReportsItsAbsence) {
    tChn top;
    const std::uint8_t data[2] = {1, 2};
    std::uint8_t buffer[4];
    std::uint16_t length = 7, source = 3, destination = 4;

    top.ChOpen();
    EXPECT_EQ(top.ChResult(), kChn | kNextNotExists);
    EXPECT_EQ(top.ChState(), kStateClosed);
    EXPECT_EQ(top.ChResult(), kChn | kNextNotExists);
    for (auto operation : {&TChnVirt::ChClose, &TChnVirt::ChConnect, &TChnVirt::ChDisConnect}) {
        (top.*operation)();
        EXPECT_EQ(top.ChResult(), kChn | kNextNotExists);
    }
    top.ChDestNode(9);
    EXPECT_EQ(top.ChResult(), kChn | kNextNotExists);
    EXPECT_EQ(top.DestNode(), 9);

    top.ChSend(data, 2);
    EXPECT_EQ(top.ChSendResult(), kChn | kNextNotExists);
    EXPECT_EQ(top.ChSendReady(), 1);
    EXPECT_EQ(top.ChSendResult(), kChn | kNextNotExists);
    top.ChSendFlush();
    EXPECT_EQ(top.ChSendResult(), kChn | kNextNotExists);

    top.ChReceiveBuffer(buffer, sizeof buffer);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    EXPECT_EQ(top.ChReceiveReady(), 1);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    top.ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    EXPECT_EQ(top.ChReceiveChar(), 0);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    top.ChReceiveFlush();
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    top.ChGetNode(source, destination);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
    EXPECT_EQ(source, 3);
    EXPECT_EQ(destination, 4);

    std::string text;
    top.ChGetParam("", text);
    EXPECT_EQ(text, "NAM=CHN");
    EXPECT_EQ(top.ChResult(), 0);
}

// A bottom layer that reports a transient ready word while it connects and
// counts the ticks it gets, like a layer whose connect takes time.
struct SlowLayer : TChnVirt {
    static constexpr std::uint16_t kConnecting = 10;  // its own transient ready word
    int ticks = 0;
    int connectTicks = 0;
    std::uint8_t* buffer = nullptr;
    void ChConnect() override {
        if (ready_ == kStateOpen) ready_ = kConnecting;
    }
    void ChTick() override {
        ++ticks;
        if (ready_ == kConnecting && ++connectTicks == 3) ready_ = state_ = kStateConnected;
    }
    void ChReceiveBuffer(void* b, std::uint16_t size) override {
        buffer = static_cast<std::uint8_t*>(b);
        TChnVirt::ChReceiveBuffer(b, size);
    }
    std::uint16_t ChReceiveReady() override {
        ChSetReceiveResult(kVirt | kNotReceiveReady);
        return 0;
    }
};

struct TopOverSlow : TopLayer {
    void SetUp() override {
        TopLayer::SetUp();
        top = std::make_unique<tChn>();
        slow = new SlowLayer();
        // Link by registering the layer under a name and asking for it.
        slow->ChSetParam("DNA=SLOW");
        top->ChSetParam("NAM=SLOW");
        ASSERT_EQ(top->Next(), slow);
    }
    void TearDown() override {
        top.reset();
        slow->ChFree();  // the test's own use: the layer was shared with top
        TopLayer::TearDown();
    }
    std::unique_ptr<tChn> top;
    SlowLayer* slow = nullptr;
};

TEST_F(TopOverSlow, ReadyReportsTheStableStateWhileTheLayerBelowIsTransient) {
    top->ChOpen();
    EXPECT_EQ(top->ChResult(), 0);
    EXPECT_EQ(top->StateWord(), kStateOpen);
    top->ChConnect();
    EXPECT_EQ(slow->ChReady(), SlowLayer::kConnecting);
    EXPECT_EQ(top->ChReady(), kStateOpen);
    EXPECT_EQ(top->ChState(), kStateConnected);  // two ticks below per ChState
    EXPECT_EQ(top->ChReady(), kStateConnected);
}

TEST_F(TopOverSlow, StateTicksTheLayerBelowTwice) {
    const int before = slow->ticks;
    top->ChState();
    EXPECT_EQ(slow->ticks - before, 2);
}

TEST_F(TopOverSlow, FailedOperationKeepsTheOldWords) {
    top->ChSetResult(kNet | 0x99);
    top->ChOpen();  // succeeds below, but an unread error sits here
    EXPECT_EQ(slow->StateWord(), kStateOpen);
    EXPECT_EQ(top->StateWord(), kStateClosed);
    EXPECT_EQ(top->ChResult(), kNet | 0x99);
    EXPECT_EQ(top->ChState(), kStateOpen);
}

TEST_F(TopOverSlow, ReceiveBufferGoesDownAndReceiveErrorsWaitBelow) {
    std::uint8_t buffer[8];
    top->ChReceiveBuffer(buffer, sizeof buffer);
    EXPECT_EQ(slow->buffer, buffer);
    EXPECT_EQ(top->ChReceiveReady(), 0);
    EXPECT_EQ(top->ChReceiveResult(), 0);  // still waiting in the layer below
    std::uint16_t source = 0, destination = 0;
    top->ChGetNode(source, destination);
    EXPECT_EQ(top->ChReceiveResult(), kVirt | kNotReceiveReady);
}

TEST_F(TopOverSlow, DataAndNodesPassDown) {
    top->ChDestNode(5);
    EXPECT_EQ(slow->DestNode(), 5);
    top->ChOpen();
    top->ChSend("x", 1);
    EXPECT_EQ(top->ChSendResult(), kVirt | kNotConnect);  // from the bottom: not connected
    EXPECT_EQ(top->ChSendReady(), 1);
    EXPECT_EQ(top->ChResultStr(kVirt | kNotConnect), "Not Connect");
    std::string text;
    top->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=CHN NAM=SLOW");
    top->ChSetParam("NIL");  // shared: detached, not freed
    EXPECT_EQ(top->Next(), nullptr);
    EXPECT_EQ(slow->Name(), "SLOW");
}

}  // namespace
}  // namespace wirelab
