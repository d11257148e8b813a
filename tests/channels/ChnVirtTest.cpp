#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "channels/Chn.h"
#include "channels/ChnPrt.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using BareLayer = RegistryFixture;

TEST_F(BareLayer, OpenConnectCloseStateMachine) {
    TChnVirt layer;
    EXPECT_EQ(layer.ClassNumber(), 0x0100);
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
    EXPECT_EQ(layer.ChResult(), 0x01E0);  // "Not Close"
    EXPECT_EQ(layer.ChState(), kStateConnected);
    layer.ChClose();
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChState(), kStateClosed);
    layer.ChConnect();
    EXPECT_EQ(layer.ChResult(), 0x01E1);  // "Not Open"
}

TEST_F(BareLayer, DisConnectOnlyLeavesTheConnectedState) {
    TChnVirt layer;
    layer.ChOpen();
    layer.ChSetResult(0x0177);
    layer.ChDisConnect();
    EXPECT_EQ(layer.ChResult(), 0x0177);  // the earlier code stays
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
    EXPECT_EQ(layer.ChSendResult(), 0x01E2);
    layer.ChSendFlush();
    EXPECT_EQ(layer.ChSendResult(), 0x01E2);
    layer.ChReceiveFlush();
    EXPECT_EQ(layer.ChReceiveResult(), 0x01E2);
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
        EXPECT_EQ(layer.ChReceiveResult(), 0x01FB);
        EXPECT_EQ(layer.ChReceiveChar(), 0);
        EXPECT_EQ(layer.ChReceiveResult(), 0x01FB);
        layer.ChClose();
    }
    std::uint16_t source = 9, destination = 9;
    layer.ChGetNode(source, destination);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(destination, 0);
}

TEST_F(BareLayer, FirstErrorWinsAndReadingClears) {
    TChnVirt layer;
    layer.ChConnect();  // 0x01E1
    layer.ChClose();
    layer.ChOpen();
    layer.ChConnect();
    layer.ChOpen();  // 0x01E0, lost
    EXPECT_EQ(layer.ChResult(), 0x01E1);
    EXPECT_EQ(layer.ChResult(), 0);
    // The three slots are independent.
    layer.ChSetSendResult(0x0101);
    layer.ChSetReceiveResult(0x0102);
    layer.ChSetSendResult(0x0103);
    layer.ChSetResult(0);
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.ChSendResult(), 0x0101);
    EXPECT_EQ(layer.ChReceiveResult(), 0x0102);
    EXPECT_EQ(layer.ChSendResult(), 0);
}

TEST_F(BareLayer, ResultTextsOfOwnForeignAndUnknownCodes) {
    TChnVirt layer;
    struct Case {
        tChnResult code;
        const char* text;
    } cases[] = {
        {0x0100, "Ok"},
        {0x01C0, "Not Receive Ready"},
        {0x01D0, "Not Send Ready"},
        {0x01E0, "Not Close"},
        {0x01E1, "Not Open"},
        {0x01E2, "Not Connect"},
        {0x01E3, "Open Error"},
        {0x01E4, "Connect Error"},
        {0x01E5, "DisConnect Error"},
        {0x01E6, "Close Error"},
        {0x01FA, "Next Channel is Inadmissible"},
        {0x01FB, "Next Channel Not Exists"},
        {0x01FC, "ParamString Error"},
        {0x01FF, "Global Error"},
        {0x01C1, ""},
        {0x0000, "Unknown Error for this Channel $0000"},
        {0x09E2, "Unknown Error for this Channel $09E2"},
        {0xABCD, "Unknown Error for this Channel $ABCD"},
    };
    for (const Case& c : cases) EXPECT_EQ(layer.ChResultStr(c.code), c.text) << std::hex << c.code;
}

TEST_F(BareLayer, ForeignCodeTextComesFromTheLayerBelow) {
    tChn top;
    top.ChSetParam("NAM=CHN NAM=VIRT");
    ASSERT_EQ(top.ChResult(), 0);
    EXPECT_EQ(top.ChResultStr(0x01E4), "Connect Error");
    EXPECT_EQ(top.ChResultStr(0x04FB), "Next Channel Not Exists");
    EXPECT_EQ(top.ChResultStr(0x07E4), "Unknown Error for this Channel $07E4");
}

TEST_F(BareLayer, StackDelegatesStateAndCarriesResults) {
    TChnVirt top;
    top.ChSetParam("NAM=VIRT TYP=CHN NAM=VIRT");  // VIRT over CHN over VIRT
    ASSERT_EQ(top.ChResult(), 0);
    ASSERT_EQ(top.ChGetNumChn(), 3);
    top.ChConnect();
    EXPECT_EQ(top.ChResult(), 0x01E1);  // raised at the bottom, carried up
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
    top.ChSetBinParam(0x0105, 1, 7);  // own class (low byte ignored): none of its own
    EXPECT_EQ(top.ChResult(), 0x01FF);
    EXPECT_EQ(top.ChGetBinParam(0x0400, 1), 0u);
    EXPECT_EQ(top.ChResult(), 0x04FF);  // the tChn below answered
    top.ChSetBinParam(0x0300, 1, 7);
    EXPECT_EQ(top.ChResult(), 0x04FB);  // nobody of class 3 down there
    TChnVirt bare;
    EXPECT_EQ(bare.ChGetBinParam(0x0300, 1), 0u);
    EXPECT_EQ(bare.ChResult(), 0x01FB);
}

TEST_F(BareLayer, RegistryQueriesThroughTheLayer) {
    TChnVirt layer;
    EXPECT_EQ(layer.ChClassNum("MBOX"), 0x0600);
    EXPECT_EQ(layer.ChClassNum("MBOXTOOLONGNAME"), 0);
    EXPECT_EQ(layer.ChClassName(0x06E2), "MBOX");
    EXPECT_EQ(layer.ChClassRef(0x0200), nullptr);  // type entries hold no layer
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
