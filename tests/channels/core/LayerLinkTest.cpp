// Layers linked into a stack by their registered name: a link that would put a
// layer below itself is refused, and a layer shared by two stacks lives until
// the last of them lets go of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "channels/core/Chn.h"
#include "channels/mbox/ChnMBox.h"
#include "tests/support/Codes.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"
#include "tests/support/TestName.h"

namespace wirelab {
namespace {

// Layers from this one down, or -1 when the chain does not end within limit
// layers: a stack with a loop would hang ChGetNumChn instead of failing.
int ChainLength(const TChnVirt& top, int limit = 16) {
    int count = 0;
    for (const TChnVirt* layer = &top; layer != nullptr; layer = layer->Next()) {
        if (++count > limit) return -1;
    }
    return count;
}

struct LoopCase {
    const char* what;
    const char* text;   // given to a fresh TChnVirt
    tChnResult result;  // raised by the layer that asked for the link
    int layers;         // the stack as it stands after the refusal
};

class LinkLoop : public RegistryFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LinkLoop, LinkBelowItselfOrAnUpperLayerIsRefusedAndNothingLinked) {
    const LoopCase& c = GetParam();
    ChnPtr top(new TChnVirt());
    top->ChSetParam(c.text);
    EXPECT_EQ(top->ChResult(), c.result);
    ASSERT_EQ(ChainLength(*top), c.layers);
    // The stack ends: the stack queries and the state machine return.
    EXPECT_EQ(top->ChGetNumChn(), c.layers);
    EXPECT_EQ(top->ChGetLastChn()->Next(), nullptr);
    top->ChOpen();
    EXPECT_EQ(top->ChResult(), 0);
    EXPECT_EQ(top->ChState(), kStateOpen);
    top->ChClose();
    EXPECT_EQ(top->ChState(), kStateClosed);
}

INSTANTIATE_TEST_SUITE_P(
    NamedLayers, LinkLoop,
    ::testing::Values(
        LoopCase{"itself by NAM", "DNA=LOOP | NAM=LOOP", kVirt | kParamStringError, 1},
        LoopCase{"itself by TYP", "DNA=V TYP=V", kVirt | kParamStringError, 1},
        LoopCase{"the layer above", "DNA=TOP | NAM=VIRT | NAM=TOP", kVirt | kParamStringError, 2},
        LoopCase{"the top of three", "DNA=TOP TYP=CHN TYP=PRT NAM=TOP", kPrt | kParamStringError,
                 3},
        LoopCase{"the middle of three", "TYP=CHN DNA=MID TYP=PRT TYP=MID", kPrt | kParamStringError,
                 3}),
    [](const auto& info) { return test::TestName(info.param.what); });

using LinkByName = RegistryFixture;

TEST_F(LinkByName, ALayerOfAnotherStackAboveTheSharedOneIsRefused) {
    // Stack A: TOPA over SHARED. Stack B links SHARED, then asks SHARED to link
    // TOPA below it, which sits above SHARED in stack A.
    ChnPtr a(new tChn());
    a->ChSetParam("DNA=TOPA NAM=VIRT DNA=SHARED");
    ASSERT_EQ(a->ChResult(), 0);
    ChnPtr b(new tChn());
    b->ChSetParam("NAM=CHN NAM=SHARED NAM=TOPA");
    EXPECT_EQ(b->ChResult(), kVirt | kParamStringError);
    EXPECT_EQ(b->Next(), a->Next());
    EXPECT_EQ(a->Next()->Next(), nullptr);
    ASSERT_EQ(ChainLength(*a), 2);
    ASSERT_EQ(ChainLength(*b), 2);
    // A layer that is not above it is linked as before.
    ChnPtr c(new TChnVirt());
    c->ChSetParam("DNA=OTHER");
    b->ChSetParam("NAM=CHN NAM=SHARED NAM=OTHER");
    EXPECT_EQ(b->ChResult(), 0);
    EXPECT_EQ(a->Next()->Next(), c.get());
    EXPECT_EQ(b->ChGetNumChn(), 3);
}

// One MBOX layer registered as SHARED: the owner built it (as the top of its
// stack, or below a tChn), the user linked it by name.
class SharedLayer : public RegistryFixture {
protected:
    void Build(bool ownerOnTop) {
        types = ChnCollection->Count();
        const std::string bottom = line.Params('A', 100) + " DNA=SHARED";
        owner.reset(ownerOnTop ? static_cast<TChnVirt*>(new tChnMBox()) : new tChn());
        owner->ChSetParam(ownerOnTop ? bottom : "NAM=CHN " + bottom);
        ASSERT_EQ(owner->ChResult(), 0);
        user.reset(new tChn());
        user->ChSetParam("NAM=CHN NAM=SHARED");
        ASSERT_EQ(user->ChResult(), 0);
        shared = user->Next();
        ASSERT_EQ(shared, owner->ChGetLastChn());
    }
    void TearDown() override {
        owner.reset();
        user.reset();
        RegistryFixture::TearDown();
    }

    // Connects unless connected, then one byte each way through the shared
    // bottom. Freeing an owner on top leaves the layer connected; an owner's
    // tChn closes the stack below it, the shared layer included.
    void Exchange(TChnVirt& stack) {
        if (stack.ChState() != kStateConnected) {
            stack.ChOpen();
            stack.ChConnect();
        }
        ASSERT_EQ(stack.ChResult(), 0);
        ASSERT_EQ(stack.ChState(), kStateConnected);
        const std::uint16_t sentBefore = line.toB.DataCount();
        stack.ChSend("x", 1);
        EXPECT_EQ(stack.ChSendResult(), 0);
        EXPECT_EQ(line.toB.DataCount(), sentBefore + 1);
        line.toA.Put('y');
        EXPECT_EQ(stack.ChReceiveReady(), 0);
        EXPECT_EQ(stack.ChReceiveChar(), 'y');
        EXPECT_EQ(stack.ChReceiveResult(), 0);
    }

    bool Registered() const { return ChnCollection->InstanceOfName("SHARED") == shared; }

    test::SimLine line;
    std::int32_t types = 0;  // the entries before SHARED is registered
    ChnPtr owner;
    ChnPtr user;
    TChnVirt* shared = nullptr;
};

struct FreeOrder {
    bool ownerOnTop;
    bool ownerFreedFirst;
};

class SharedLayerFreed : public SharedLayer, public ::testing::WithParamInterface<FreeOrder> {};

TEST_P(SharedLayerFreed, TheOtherStackKeepsWorkingAndTheLastReleaseUnregisters) {
    Build(GetParam().ownerOnTop);
    ChnPtr& first = GetParam().ownerFreedFirst ? owner : user;
    ChnPtr& second = GetParam().ownerFreedFirst ? user : owner;
    Exchange(*first);
    first.reset();
    EXPECT_TRUE(Registered());
    EXPECT_EQ(second->ChGetLastChn(), shared);
    Exchange(*second);
    // Still registered, so a third stack can link it too.
    ChnPtr third(new TChnVirt());
    third->ChSetParam("NAM=SHARED");
    ASSERT_EQ(third->ChResult(), 0);
    EXPECT_EQ(third->Next(), shared);
    second.reset();
    EXPECT_TRUE(Registered());
    EXPECT_EQ(ChnCollection->ClassNumOfName("SHARED"), kMBox);
    third.reset();  // the last user: the layer and its entry go
    EXPECT_EQ(ChnCollection->InstanceOfName("SHARED"), nullptr);
    EXPECT_EQ(ChnCollection->Count(), types);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SharedLayerFreed,
                         ::testing::Values(FreeOrder{true, true}, FreeOrder{true, false},
                                           FreeOrder{false, true}, FreeOrder{false, false}),
                         [](const auto& info) {
                             return std::string(info.param.ownerOnTop ? "MBoxOnTop" : "MBoxBelow") +
                                    (info.param.ownerFreedFirst ? "OwnerFreedFirst"
                                                                : "UserFreedFirst");
                         });

TEST_F(SharedLayer, NilOfTheUserLeavesTheLayerToItsOwner) {
    Build(false);
    user->ChSetParam("NIL");
    EXPECT_EQ(user->ChResult(), 0);
    EXPECT_EQ(user->Next(), nullptr);
    EXPECT_TRUE(Registered());
    Exchange(*owner);
    owner->ChSetParam("DON");  // the last user: freed now
    EXPECT_EQ(owner->Next(), nullptr);
    EXPECT_EQ(ChnCollection->InstanceOfName("SHARED"), nullptr);
}

TEST_F(SharedLayer, DonOfTheOwnerLeavesTheLayerToItsUserWhoseNilFreesIt) {
    Build(false);
    owner->ChSetParam("DON");
    EXPECT_EQ(owner->ChResult(), 0);
    EXPECT_EQ(owner->Next(), nullptr);
    EXPECT_TRUE(Registered());
    Exchange(*user);
    user->ChSetParam("NIL");  // nothing else holds it: nothing is left behind
    EXPECT_EQ(user->Next(), nullptr);
    EXPECT_EQ(ChnCollection->InstanceOfName("SHARED"), nullptr);
    EXPECT_EQ(ChnCollection->Count(), types);
}

}  // namespace
}  // namespace wirelab
