// The steps of the stack service: open, connect, disconnect and close, polled
// and with bounded waits, over a bottom layer whose operations can refuse,
// fail later or take their time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/stack/Stack.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

// What the bottom layer does with each operation.
struct Knobs {
    bool refuseOpen = false;
    bool refuseConnect = false;
    bool failConnectLater = false;  // accepted, then a Connect Error while it is awaited
    bool refuseClose = false;
    int connectTicks = 0;  // state polls before a connect completes; -1: never
    int closes = 0;
    int disconnects = 0;
};

Knobs knobs;

class tKnobLayer final : public TChnVirt {
public:
    tKnobLayer() { SetTypeName("KNOB"); }

    void ChOpen() override {
        if (knobs.refuseOpen) return ChSetResult(Code(kOpenError));
        TChnVirt::ChOpen();
    }
    void ChConnect() override {
        if (knobs.refuseConnect) return ChSetResult(Code(kConnectError));
        if (ready_ != kStateOpen) return ChSetResult(Code(kNotOpen));
        pending_ = knobs.connectTicks;
        ready_ = 0x10;  // a step of its own
        if (pending_ == 0) ChTick();
    }
    void ChDisConnect() override {
        ++knobs.disconnects;
        pending_ = -2;
        TChnVirt::ChDisConnect();
        ready_ = state_ = kStateOpen;
    }
    void ChClose() override {
        ++knobs.closes;
        if (knobs.refuseClose) return ChSetResult(Code(kCloseError));
        pending_ = -2;
        TChnVirt::ChClose();
    }
    void ChTick() override {
        if (ready_ != 0x10 || pending_ == -1) return;
        if (pending_ > 0) {
            --pending_;
            return;
        }
        if (knobs.failConnectLater) {
            ready_ = kStateOpen;
            return ChSetResult(Code(kConnectError));
        }
        ready_ = state_ = kStateConnected;
    }

private:
    int pending_ = -2;
};

// Every event the observer hears, in words.
struct Heard : IStackObserver {
    std::vector<std::string> events;
    void Starting(tStackOp op) override { events.push_back(std::string("start ") + OpWord(op)); }
    void Accepted(tStackOp op) override { events.push_back(std::string("took ") + OpWord(op)); }
    void Failed(tStackOp op, tChnResult, bool refused) override {
        events.push_back(std::string(refused ? "refused " : "failed ") + OpWord(op));
    }
    void Reached(tStackState state) override {
        events.push_back("reached " + std::to_string(static_cast<int>(state)));
    }
};

struct StackSteps : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        knobs = {};
        ChnCollection->Insert(new TAddLayer<tKnobLayer>());
        stack = tLayerStack::Create("KNOB");
        ASSERT_NE(stack, nullptr);
        stack->SetObserver(&heard);
    }
    void TearDown() override {
        stack.reset();
        RegistryFixture::TearDown();
    }

    std::unique_ptr<tLayerStack> stack;
    Heard heard;
    tStepClock clock;
};

TEST_F(StackSteps, UpOpensAndConnectsAndDownTakesItBackToClosed) {
    knobs.connectTicks = 3;
    EXPECT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    EXPECT_EQ(stack->State(), tStackState::Connected);
    EXPECT_EQ(stack->Top().ChState(), kStateConnected);
    EXPECT_EQ(stack->Down(clock, 1000), tWaitEnd::Reached);
    EXPECT_EQ(stack->State(), tStackState::Closed);
    EXPECT_EQ(stack->Top().ChState(), kStateClosed);
    EXPECT_EQ(knobs.disconnects, 1);
    EXPECT_EQ(knobs.closes, 1);
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "start open", "took open", "reached 2", "start connect",
                                "took connect", "reached 4", "start disconnect", "took disconnect",
                                "reached 6", "start close", "took close", "reached 0"}));
}

TEST_F(StackSteps, AConnectThatNeverComesTimesOutAfterExactlyTheTimeGiven) {
    knobs.connectTicks = -1;
    EXPECT_EQ(stack->Up(clock, 550), tWaitEnd::TimedOut);
    EXPECT_EQ(clock.NowMs(), 550);
    EXPECT_EQ(stack->State(), tStackState::Connecting);
    EXPECT_EQ(stack->Down(clock, 1000), tWaitEnd::Reached);
    EXPECT_EQ(stack->Top().ChState(), kStateClosed);
}

TEST_F(StackSteps, ARefusedConnectDisconnectsRestsOpenAndIsTheFailure) {
    knobs.refuseConnect = true;
    EXPECT_EQ(stack->Up(clock, 1000), tWaitEnd::Failed);
    EXPECT_EQ(stack->Failure(), "connect: Error in KNOB \"Connect Error\"");
    EXPECT_EQ(stack->FailureCode(), (ChnCollection->ClassNumOfName("KNOB") | kConnectError));
    // The fall back goes on with the polls: it disconnects and stays open.
    for (int i = 0; i < 5; ++i) stack->Step();
    EXPECT_EQ(stack->State(), tStackState::Open);
    EXPECT_EQ(stack->Goal(), tStackGoal::Open);
    EXPECT_EQ(knobs.disconnects, 1);
}

TEST_F(StackSteps, AConnectThatFailsWhileAwaitedIsTheFailureToo) {
    knobs.failConnectLater = true;
    knobs.connectTicks = 2;
    EXPECT_EQ(stack->Up(clock, 1000), tWaitEnd::Failed);
    EXPECT_EQ(stack->Failure(), "connect: Error in KNOB \"Connect Error\"");
    EXPECT_NE(std::find(heard.events.begin(), heard.events.end(), "failed connect"),
              heard.events.end());
}

TEST_F(StackSteps, ARefusedOpenClosesTheStack) {
    knobs.refuseOpen = true;
    stack->Drive(tStackGoal::Connected);
    EXPECT_EQ(stack->Failure(), "open: Error in KNOB \"Open Error\"");
    EXPECT_EQ(stack->Goal(), tStackGoal::Closed);
    EXPECT_EQ(knobs.closes, 1);
    EXPECT_TRUE(stack->Step());
    EXPECT_EQ(stack->State(), tStackState::Closed);
    EXPECT_TRUE(stack->Settled());
}

TEST_F(StackSteps, ARefusedCloseIsNotAskedAgainUntilTheStackReportsClosed) {
    ASSERT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    knobs.refuseClose = true;
    stack->Drive(tStackGoal::Closed);
    for (int i = 0; i < 10; ++i) stack->Step();
    EXPECT_EQ(knobs.closes, 1);
    EXPECT_EQ(stack->State(), tStackState::Closing);
    knobs.refuseClose = false;
    EXPECT_EQ(stack->Down(clock, 1000), tWaitEnd::TimedOut);
    // Released at the end of the wait: closed at once.
    EXPECT_EQ(stack->Top().ChState(), kStateClosed);
}

TEST_F(StackSteps, GoingUpWhileGoingDownFinishesTheWayDownFirst) {
    knobs.connectTicks = 0;
    ASSERT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    stack->Drive(tStackGoal::Closed);
    EXPECT_EQ(stack->State(), tStackState::DisConnecting);
    stack->Drive(tStackGoal::Connected);
    EXPECT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    EXPECT_EQ(knobs.closes, 1);
}

TEST_F(StackSteps, GoingDownWhileGoingUpLeavesTheWayUpAtOnce) {
    knobs.connectTicks = -1;
    stack->Drive(tStackGoal::Connected);
    for (int i = 0; i < 3; ++i) stack->Step();
    ASSERT_EQ(stack->State(), tStackState::Connecting);
    stack->Drive(tStackGoal::Closed);
    EXPECT_EQ(stack->State(), tStackState::Closing);
    EXPECT_TRUE(stack->Step());
    EXPECT_TRUE(stack->Settled());
}

TEST_F(StackSteps, ARestartForgetsWhatWasAwaitedAndActsOnTheStateTheTopReportsNow) {
    ASSERT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    stack->Restart(tStackGoal::Closed);
    EXPECT_EQ(stack->State(), tStackState::DisConnecting);
    // The layer is open already; the disconnect is not awaited any more.
    stack->Restart(tStackGoal::Closed);
    EXPECT_EQ(stack->State(), tStackState::Closing);
    EXPECT_EQ(knobs.disconnects, 1);
    EXPECT_EQ(knobs.closes, 1);
}

// A clock whose user asked to stop after a few polls.
struct StoppingClock : IStackClock {
    int polls = 0;
    void Pass() override { ++polls; }
    std::int64_t NowMs() const override { return 0; }
    bool Stopped() const override { return polls >= 3; }
};

TEST_F(StackSteps, AWaitEndsWhenTheClockIsStopped) {
    knobs.connectTicks = -1;
    StoppingClock stopping;
    EXPECT_EQ(stack->Up(stopping, 1000), tWaitEnd::Stopped);
    EXPECT_EQ(stopping.polls, 3);
}

TEST_F(StackSteps, StacksDrivenTogetherWaitForTheSlowest) {
    knobs.connectTicks = 4;
    auto other = tLayerStack::Create("KNOB");
    tLayerStack* both[] = {stack.get(), other.get()};
    EXPECT_EQ(DriveAll(both, tStackGoal::Connected, clock, 1000), tWaitEnd::Reached);
    EXPECT_TRUE(stack->Settled());
    EXPECT_TRUE(other->Settled());
}

TEST_F(StackSteps, ReleaseClosesAtOnce) {
    ASSERT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
    stack->Release();
    EXPECT_EQ(stack->Top().ChState(), kStateClosed);
    EXPECT_EQ(stack->State(), tStackState::Closed);
    EXPECT_EQ(knobs.disconnects, 1);
}

}  // namespace
}  // namespace wirelab
