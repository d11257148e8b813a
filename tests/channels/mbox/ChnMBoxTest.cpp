#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "channels/mbox/ChnMBox.h"
#include "tests/support/Codes.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using Layer = std::unique_ptr<tChnMBox, ChnDeleter>;

Layer MakeLayer(const std::string& params) {
    Layer layer(new tChnMBox);
    layer->ChSetParam(params);
    EXPECT_EQ(layer->ChResult(), 0) << params;
    return layer;
}

Layer Connected(const std::string& params) {
    Layer layer = MakeLayer(params);
    layer->ChOpen();
    layer->ChConnect();
    EXPECT_EQ(layer->ChResult(), 0);
    EXPECT_EQ(layer->ChState(), kStateConnected);
    return layer;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> Counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

std::vector<std::uint8_t> ReceiveChars(tChnMBox& layer) {
    std::vector<std::uint8_t> got;
    while (layer.ChReceiveReady() == 0) {
        got.push_back(layer.ChReceiveChar());
        EXPECT_EQ(layer.ChReceiveResult(), 0);
    }
    return got;
}

class ChnMBoxLine : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        a = Connected(line.Params('A'));
        b = Connected(line.Params('B'));
    }

    void Send(tChnMBox& layer, const std::vector<std::uint8_t>& bytes) {
        layer.ChSend(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    }

    test::SimLine line;
    Layer a;
    Layer b;
};

TEST_F(ChnMBoxLine, RandomBytesArriveCompleteAndInOrderBothWays) {
    const auto toB = RandomBytes(100000, 1);
    const auto toA = RandomBytes(100000, 2);
    std::vector<std::uint8_t> buffer(1000);
    a->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    std::vector<std::uint8_t> gotB;
    std::vector<std::uint8_t> gotA;
    std::mt19937 random(3);
    std::size_t sentB = 0;
    std::size_t sentA = 0;
    // Blocks of every size up to the room left in the receiving mailbox.
    const auto send = [&](tChnMBox& layer, const std::vector<std::uint8_t>& bytes,
                          std::size_t& sent, const tMailBox& box) {
        std::uniform_int_distribution<std::size_t> size(0, box.FreeCount());
        const std::size_t n = std::min(size(random), bytes.size() - sent);
        layer.ChSend(bytes.data() + sent, static_cast<std::uint16_t>(n));
        EXPECT_EQ(layer.ChSendResult(), 0);
        sent += n;
    };
    // A byte lost on the way would leave the test waiting: the rounds are bounded.
    EXPECT_TRUE(PollUntil([&] { return gotB.size() >= toB.size() && gotA.size() >= toA.size(); },
                          [&] {
                              send(*a, toB, sentB, line.toB);
                              send(*b, toA, sentA, line.toA);
                              // B takes byte by byte, A in blocks.
                              const auto chars = ReceiveChars(*b);
                              gotB.insert(gotB.end(), chars.begin(), chars.end());
                              while (a->ChReceiveReady() == 0) {
                                  std::uint16_t length = 0;
                                  a->ChReceive(length);
                                  EXPECT_EQ(a->ChReceiveResult(), 0);
                                  gotA.insert(gotA.end(), buffer.begin(), buffer.begin() + length);
                              }
                          },
                          tBound::Steps(100'000)));
    EXPECT_EQ(gotB, toB);
    EXPECT_EQ(gotA, toA);
}

TEST_F(ChnMBoxLine, ThousandthByteDisplacesTheOldestAndGivesGlobalError) {
    const auto bytes = Counting(1000);
    a->ChSend(bytes.data(), 999);
    EXPECT_EQ(a->ChSendResult(), 0);
    EXPECT_EQ(line.toB.DataCount(), 999);
    a->ChSend(bytes.data() + 999, 1);
    EXPECT_EQ(a->ChSendResult(), kMBox | 0xFF);
    const std::vector<std::uint8_t> rest(bytes.begin() + 1, bytes.end());
    EXPECT_EQ(ReceiveChars(*b), rest);
}

TEST_F(ChnMBoxLine, AMessageLongerThanTheMailboxIsRefusedWhole) {
    Send(*a, Counting(1000));
    EXPECT_EQ(a->ChSendResult(), kMBox | 0xFF);
    EXPECT_EQ(line.toB.DataCount(), 0) << "no part of it reaches the other side";
    Send(*a, Counting(999));
    EXPECT_EQ(a->ChSendResult(), 0) << "one that fits goes whole";
    EXPECT_EQ(ReceiveChars(*b), Counting(999));
}

TEST_F(ChnMBoxLine, OverflowStopsTheSendAfterTheByteThatOverflowed) {
    const auto bytes = Counting(600);
    Send(*a, bytes);
    Send(*a, bytes);
    EXPECT_EQ(a->ChSendResult(), kMBox | 0xFF);
    // The 400th byte of the second message displaced the oldest of the first.
    std::vector<std::uint8_t> kept(bytes.begin() + 1, bytes.end());
    kept.insert(kept.end(), bytes.begin(), bytes.begin() + 400);
    EXPECT_EQ(ReceiveChars(*b), kept);
}

TEST_F(ChnMBoxLine, OverflowFlaggedBeforeASendIsReportedAfterItsFirstByte) {
    for (int i = 0; i < 1000; ++i) line.toB.Put(static_cast<std::uint8_t>(i));
    ReceiveChars(*b);
    Send(*a, Counting(5));
    EXPECT_EQ(a->ChSendResult(), kMBox | 0xFF);
    EXPECT_EQ(ReceiveChars(*b), Counting(1));
}

TEST_F(ChnMBoxLine, ReceiveTakesNoMoreThanTheLayerBufferAndLeavesTheRestWaiting) {
    Layer small = Connected(line.Params('B', 10));
    std::vector<std::uint8_t> buffer(64, 0xEE);
    small->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    const auto bytes = Counting(25);
    Send(*a, bytes);
    std::vector<std::uint16_t> lengths;
    std::vector<std::uint8_t> got;
    while (small->ChReceiveReady() == 0) {
        std::uint16_t length = 0;
        small->ChReceive(length);
        EXPECT_EQ(small->ChReceiveResult(), 0);
        lengths.push_back(length);
        got.insert(got.end(), buffer.begin(), buffer.begin() + length);
    }
    EXPECT_EQ(lengths, (std::vector<std::uint16_t>{10, 10, 5}));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(buffer[10], 0xEE);
}

TEST_F(ChnMBoxLine, ReceiveTakesNoMoreThanTheCallersBuffer) {
    std::vector<std::uint8_t> buffer(4);
    b->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    Send(*a, Counting(6));
    std::uint16_t length = 0;
    b->ChReceive(length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    b->ChReceive(length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
}

TEST_F(ChnMBoxLine, ReceiveCharOnEmptyLineGivesZeroWithoutUnderflow) {
    EXPECT_EQ(b->ChReceiveReady(), 1);
    EXPECT_EQ(b->ChReceiveResult(), 0);
    EXPECT_EQ(b->ChReceiveChar(), 0);
    EXPECT_EQ(b->ChReceiveResult(), kMBox | 0xC0);
    EXPECT_FALSE(line.toB.TakeUnderflow());
    std::uint16_t length = 7;
    b->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(b->ChReceiveResult(), kMBox | 0xC0);
}

TEST_F(ChnMBoxLine, FlushDropsEverythingWaiting) {
    Send(*a, Counting(50));
    EXPECT_EQ(b->ChReceiveReady(), 0);
    b->ChReceiveFlush();
    EXPECT_EQ(b->ChReceiveResult(), 0);
    EXPECT_EQ(b->ChReceiveReady(), 1);
}

TEST_F(ChnMBoxLine, SendOfNothingSendsNothingAndSucceeds) {
    a->ChSend(nullptr, 0);
    EXPECT_EQ(a->ChSendResult(), 0);
    EXPECT_EQ(line.toB.DataCount(), 0);
    EXPECT_EQ(a->ChSendReady(), 0);
    EXPECT_EQ(a->ChSendResult(), 0);
}

TEST_F(ChnMBoxLine, BytesSentBeforeConnectAreReceivedAfterIt) {
    Layer late = MakeLayer(line.Params('B'));
    Send(*a, Counting(3));
    late->ChOpen();
    late->ChConnect();
    EXPECT_EQ(ReceiveChars(*late), Counting(3));
}

TEST_F(ChnMBoxLine, DestroyedMailboxGivesGlobalErrorNotACrash) {
    auto box = std::make_unique<tMailBox>(10);
    Layer layer = Connected("RMB=" + std::to_string(box->Handle()) +
                            " SMB=" + std::to_string(box->Handle()) + " LRB=10");
    box.reset();
    layer->ChSend("x", 1);
    EXPECT_EQ(layer->ChSendResult(), kMBox | 0xFF);
    EXPECT_EQ(layer->ChReceiveReady(), 1);
    EXPECT_EQ(layer->ChReceiveResult(), kMBox | 0xFF);
    std::string text;
    layer->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=MBOX RMB=0 SMB=0 LRB=10");
}

class ChnMBoxLayer : public RegistryFixture {};

TEST_F(ChnMBoxLayer, ConnectInClosedStateGivesNotOpen) {
    Layer layer = MakeLayer(test::SimLine().Params('A'));
    layer->ChConnect();
    EXPECT_EQ(layer->ChResult(), kMBox | 0xE1);
    EXPECT_EQ(layer->ChState(), kStateClosed);
}

TEST_F(ChnMBoxLayer, ConnectWithOnlyTheReceiveMailboxGivesConnectErrorAndStaysOpen) {
    tMailBox box(10);
    Layer layer = MakeLayer("RMB=" + std::to_string(box.Handle()));
    layer->ChOpen();
    layer->ChConnect();
    EXPECT_EQ(layer->ChResult(), kMBox | 0xE4);
    EXPECT_EQ(layer->ChState(), kStateOpen);
    EXPECT_EQ(layer->ChReady(), kStateOpen);
}

TEST_F(ChnMBoxLayer, ConnectWhenConnectedDoesNothing) {
    Layer layer = Connected(test::SimLine().Params('A'));
    layer->ChConnect();
    EXPECT_EQ(layer->ChResult(), 0);
    EXPECT_EQ(layer->ChState(), kStateConnected);
}

TEST_F(ChnMBoxLayer, OperationsWhileNotConnectedGiveNotConnect) {
    test::SimLine line;
    line.toA.Put(1);
    Layer layer = MakeLayer(line.Params('A'));
    layer->ChOpen();
    const tChnResult kNotConnected = kMBox | 0xE2;
    layer->ChSend("x", 1);
    EXPECT_EQ(layer->ChSendResult(), kNotConnected);
    EXPECT_EQ(line.toB.DataCount(), 0);
    EXPECT_EQ(layer->ChSendReady(), 1);
    EXPECT_EQ(layer->ChSendResult(), kNotConnected);
    EXPECT_EQ(layer->ChReceiveReady(), 1);
    EXPECT_EQ(layer->ChReceiveResult(), kNotConnected);
    EXPECT_EQ(layer->ChReceiveChar(), 0);
    EXPECT_EQ(layer->ChReceiveResult(), kNotConnected);
    std::uint16_t length = 5;
    layer->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(layer->ChReceiveResult(), kNotConnected);
    layer->ChReceiveFlush();
    EXPECT_EQ(layer->ChReceiveResult(), kNotConnected);
    EXPECT_EQ(line.toA.DataCount(), 1);
}

TEST_F(ChnMBoxLayer, ReceiveWithoutLayerBufferGivesGlobalError) {
    test::SimLine line;
    line.toA.Put(1);
    Layer layer = MakeLayer("RMB=" + std::to_string(line.toA.Handle()) +
                            " SMB=" + std::to_string(line.toB.Handle()));
    layer->ChOpen();
    layer->ChConnect();
    std::uint16_t length = 5;
    layer->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(layer->ChReceiveResult(), kMBox | 0xFF);
    EXPECT_EQ(line.toA.DataCount(), 1);
}

TEST_F(ChnMBoxLayer, GetParamRendersHandlesAndBufferSize) {
    test::SimLine line;
    Layer layer = MakeLayer(line.Params('A', 1000));
    std::string text;
    layer->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=MBOX RMB=" + std::to_string(line.toA.Handle()) +
                        " SMB=" + std::to_string(line.toB.Handle()) + " LRB=1000");
    EXPECT_EQ(layer->ChResult(), 0);
    Layer fresh(new tChnMBox);
    fresh->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=MBOX RMB=0 SMB=0 LRB=0");
}

TEST_F(ChnMBoxLayer, GetParamTextSetsUpAnEqualLayer) {
    test::SimLine line;
    Layer layer = MakeLayer(line.Params('B', 77));
    std::string text;
    layer->ChGetParam("", text);
    Layer copy = MakeLayer(text);
    std::string again;
    copy->ChGetParam("", again);
    EXPECT_EQ(again, text);
}

struct BadValue {
    const char* key;
    std::string value;
};

std::ostream& operator<<(std::ostream& out, const BadValue& bad) {
    return out << bad.key << "=" << bad.value;
}

class ChnMBoxBadValue : public RegistryFixture, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ChnMBoxBadValue, IsRefusedWithParamStringErrorAndOldSettingKept) {
    test::SimLine line;
    Layer layer = MakeLayer(line.Params('A', 500));
    std::string before;
    layer->ChGetParam("", before);
    layer->ChSetParam(std::string(GetParam().key) + "=" + GetParam().value);
    EXPECT_EQ(layer->ChResult(), kMBox | 0xFC);
    std::string after;
    layer->ChGetParam("", after);
    EXPECT_EQ(after, before);
}

std::string GoneHandle() {
    const tMailBox box(2);
    return std::to_string(box.Handle());
}

INSTANTIATE_TEST_SUITE_P(Table, ChnMBoxBadValue,
                         ::testing::Values(BadValue{"RMB", "-3"}, BadValue{"RMB", "4000000"},
                                           BadValue{"RMB", "abc"}, BadValue{"RMB", ""},
                                           BadValue{"RMB", GoneHandle()},
                                           BadValue{"SMB", "99999999999"}, BadValue{"SMB", "1x"},
                                           BadValue{"SMB", GoneHandle()}, BadValue{"LRB", "-1"},
                                           BadValue{"LRB", "65536"}, BadValue{"LRB", "ten"},
                                           BadValue{"LRB", ""}));

TEST_F(ChnMBoxLayer, BuiltBelowAnotherLayerByName) {
    test::SimLine line;
    std::unique_ptr<TChnVirt, ChnDeleter> top(new TChnVirt);
    top->ChSetParam("| " + line.Params('A'));
    ASSERT_EQ(top->ChResult(), 0);
    ASSERT_NE(dynamic_cast<tChnMBox*>(top->Next()), nullptr);
    EXPECT_EQ(top->Next()->ClassNumber(), kMBox);
    top->ChOpen();
    top->ChConnect();
    EXPECT_EQ(top->ChState(), kStateConnected);
}

}  // namespace
}  // namespace wirelab
