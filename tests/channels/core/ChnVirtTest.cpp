#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "channels/core/Chn.h"
#include "channels/prt/ChnPrt.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using BareLayer = RegistryFixture;

TEST_F(BareLayer, OpenConnectCloseStateMachine) {
    TChnVirt layer;
    EXPECT_EQ(layer.ClassNumber(), kVirt);
    layer.ChOpen();
    layer.ChOpen();
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChState(), kStateOpen);
    layer.ChConnect();
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChState(), kStateConnected);
    layer.ChConnect();
    EXPECT_EQ(layer.ChResult(), 0);
    layer.ChOpen();
    EXPECT_EQ(layer.ChResult(), kVirt | kNotClose);  // "Not Close"
    EXPECT_EQ(layer.ChState(), kStateConnected);
    layer.ChClose();
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChState(), kStateClosed);
    layer.ChConnect();
    EXPECT_EQ(layer.ChResult(), kVirt | kNotOpen);  // "Not Open"
}

TEST_F(BareLayer, DisConnectOnlyLeavesTheConnectedState) {
    TChnVirt layer;
    layer.ChOpen();
    layer.ChSetResult(kVirt | 0x77);
    layer.ChDisConnect();
    EXPECT_EQ(layer.ChResult(), kVirt | 0x77);  // the earlier code stays
    EXPECT_EQ(layer.ChState(), kStateOpen);
    layer.ChConnect();
    layer.ChDisConnect();
    EXPECT_EQ(layer.ChState(), kStateOpen);
    EXPECT_EQ(layer.ChReady(), kStateOpen);
}

TEST_F(BareLayer, DataOperationsWithoutLowerLayer) {
    TChnVirt layer;
    const char data[] = "abc";
    layer.ChSend(data, 3);
    EXPECT_EQ(layer.ChSendResult(), kVirt | kNotConnect);
    layer.ChSendFlush();
    EXPECT_EQ(layer.ChSendResult(), kVirt | kNotConnect);
    layer.ChReceiveFlush();
    EXPECT_EQ(layer.ChReceiveResult(), kVirt | kNotConnect);
    EXPECT_EQ(layer.ChSendReady(), 1);
    EXPECT_EQ(layer.ChReceiveReady(), 1);

    layer.ChOpen();
    layer.ChConnect();
    layer.ChSend(data, 3);  // dropped, no error
    EXPECT_EQ(layer.ChSendResult(), 0);
    EXPECT_EQ(layer.ChSendReady(), 1);  // the send-ready word was never cleared
    layer.ChSendFlush();
    layer.ChReceiveFlush();
    EXPECT_EQ(layer.ChSendResult(), 0);
    EXPECT_EQ(layer.ChReceiveResult(), 0);
    for (int connected = 0; connected < 2; ++connected) {
        std::uint16_t length = 99;
        layer.ChReceive(length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(layer.ChReceiveResult(), kVirt | kNextNotExists);
        EXPECT_EQ(layer.ChReceiveChar(), 0);
        EXPECT_EQ(layer.ChReceiveResult(), kVirt | kNextNotExists);
        layer.ChClose();
    }
    std::uint16_t source = 9, destination = 9;
    layer.ChGetNode(source, destination);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(destination, 0);
}

TEST_F(BareLayer, FirstErrorWinsAndReadingClears) {
    TChnVirt layer;
    layer.ChConnect();  // kNotOpen
    layer.ChClose();
    layer.ChOpen();
    layer.ChConnect();
    layer.ChOpen();  // kNotClose, lost
    EXPECT_EQ(layer.ChResult(), kVirt | kNotOpen);
    EXPECT_EQ(layer.ChResult(), 0);
    // The three slots are independent.
    layer.ChSetSendResult(kVirt | 0x01);
    layer.ChSetReceiveResult(kVirt | 0x02);
    layer.ChSetSendResult(kVirt | 0x03);
    layer.ChSetResult(0);
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChSendResult(), kVirt | 0x01);
    EXPECT_EQ(layer.ChReceiveResult(), kVirt | 0x02);
    EXPECT_EQ(layer.ChSendResult(), 0);
}

TEST_F(BareLayer, ResultTextsOfOwnForeignAndUnknownCodes) {
    TChnVirt layer;
    struct Case {
        tChnResult code;
        const char* text;
    } cases[] = {
        {kVirt, "Ok"},
        {kVirt | kNotReceiveReady, "Not Receive Ready"},
        {kVirt | kNotSendReady, "Not Send Ready"},
        {kVirt | kNotClose, "Not Close"},
        {kVirt | kNotOpen, "Not Open"},
        {kVirt | kNotConnect, "Not Connect"},
        {kVirt | kOpenError, "Open Error"},
        {kVirt | kConnectError, "Connect Error"},
        {kVirt | kDisConnectError, "DisConnect Error"},
        {kVirt | kCloseError, "Close Error"},
        {kVirt | kNextInadmissible, "Next Channel is Inadmissible"},
        {kVirt | kNextNotExists, "Next Channel Not Exists"},
        {kVirt | kParamStringError, "ParamString Error"},
        {kVirt | kGlobalError, "Global Error"},
        {kVirt | 0xC1, ""},
        {0x0000, "Unknown Error for this Channel $0000"},
        {kNet | kNotConnect, "Unknown Error for this Channel $09E2"},
        {0xABCD, "Unknown Error for this Channel $ABCD"},
    };
    for (const Case& c : cases) EXPECT_EQ(layer.ChResultStr(c.code), c.text) << std::hex << c.code;
}

TEST_F(BareLayer, ForeignCodeTextComesFromTheLayerBelow) {
    tChn top;
    top.ChSetParam("NAM=CHN NAM=VIRT");
    ASSERT_EQ(top.ChResult(), 0);
    EXPECT_EQ(top.ChResultStr(kVirt | kConnectError), "Connect Error");
    EXPECT_EQ(top.ChResultStr(kChn | kNextNotExists), "Next Channel Not Exists");
    EXPECT_EQ(top.ChResultStr(kMod2 | kConnectError), "Unknown Error for this Channel $07E4");
}

TEST_F(BareLayer, StackDelegatesStateAndCarriesResults) {
    TChnVirt top;
    top.ChSetParam("NAM=VIRT TYP=CHN NAM=VIRT");  // VIRT over CHN over VIRT
    ASSERT_EQ(top.ChResult(), 0);
    ASSERT_EQ(top.ChGetNumChn(), 3);
    top.ChConnect();
    EXPECT_EQ(top.ChResult(), kVirt | kNotOpen);  // raised at the bottom, carried up
    top.ChOpen();
    EXPECT_EQ(top.ChResult(), 0);
    EXPECT_EQ(top.ChState(), kStateOpen);
    EXPECT_EQ(top.Next()->StateWord(), kStateOpen);
    top.ChConnect();
    EXPECT_EQ(top.ChState(), kStateConnected);
    top.ChClose();
    EXPECT_EQ(top.ChState(), kStateClosed);
    EXPECT_EQ(top.ChGetLastChn()->ChGetNumChn(), 1);
    EXPECT_EQ(*top.ChGetLastClass(), typeid(TChnVirt));
}

TEST_F(BareLayer, DestNodeReachesEveryLayer) {
    TChnVirt top;
    top.ChSetParam("NAM=VIRT TYP=CHN TYP=PRT TYP=VIRT");
    ASSERT_EQ(top.ChGetNumChn(), 4);
    top.ChDestNode(5);
    for (const TChnVirt* layer = &top; layer != nullptr; layer = layer->Next()) {
        EXPECT_EQ(layer->DestNode(), 5) << layer->TypeName();
    }
}

TEST_F(BareLayer, NumberedParametersAddressALayerByClass) {
    TChnVirt top;
    top.ChSetParam("NAM=VIRT TYP=CHN");
    top.ChSetBinParam(kVirt | 0x05, 1, 7);  // own class (low byte ignored): none of its own
    EXPECT_EQ(top.ChResult(), kVirt | kGlobalError);
    EXPECT_EQ(top.ChGetBinParam(kChn, 1), 0u);
    EXPECT_EQ(top.ChResult(), kChn | kGlobalError);  // the tChn below answered
    top.ChSetBinParam(kCom, 1, 7);
    EXPECT_EQ(top.ChResult(), kChn | kNextNotExists);  // nobody of class 3 down there
    TChnVirt bare;
    EXPECT_EQ(bare.ChGetBinParam(kCom, 1), 0u);
    EXPECT_EQ(bare.ChResult(), kVirt | kNextNotExists);
}

TEST_F(BareLayer, RegistryQueriesThroughTheLayer) {
    TChnVirt layer;
    EXPECT_EQ(layer.ChClassNum("MBOX"), kMBox);
    EXPECT_EQ(layer.ChClassNum("MBOXTOOLONGNAME"), 0);
    EXPECT_EQ(layer.ChClassName(kMBox | kNotConnect), "MBOX");
    EXPECT_EQ(layer.ChClassRef(kPrt), nullptr);  // type entries hold no layer
    layer.ChSetParam("DNA=LIVE");
    EXPECT_EQ(*layer.ChClassRefOfName("LIVE"), typeid(TChnVirt));
    EXPECT_EQ(layer.ChClassRefOfName("NONE"), nullptr);
}

// A layer whose close never completes: its ready word stays transient.
struct StuckLayer : TChnVirt {
    static constexpr std::uint16_t kClosing = 3;  // its own transient ready word
    int polls = 0;
    std::uint16_t ChReady() override {
        ++polls;
        return kClosing;
    }
    void ChClose() override {}
};

TEST_F(BareLayer, DestructionWaitIsBounded) {
    auto* stuck = new StuckLayer();
    stuck->ChOpen();
    stuck->ChFree();  // returns: the wait for ChReady to reach 0 is bounded
    SUCCEED();
}

TEST_F(BareLayer, DestructionFreesAndClosesTheStackBelow) {
    const std::int32_t types = ChnCollection->Count();
    ChnPtr top(new tChn());
    top->ChSetParam("NAM=CHN NAM=PRT TYP=VIRT DNA=BOTTOM");
    top->ChOpen();
    ASSERT_EQ(top->ChState(), kStateOpen);
    ASSERT_EQ(ChnCollection->Count(), types + 1);
    top.reset();
    // The named bottom layer took its registry entry with it.
    EXPECT_EQ(ChnCollection->Count(), types);
    EXPECT_EQ(ChnCollection->CreateByName("BOTTOM"), nullptr);
}

}  // namespace
}  // namespace wirelab
