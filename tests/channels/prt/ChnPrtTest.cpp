#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channels/prt/ChnPrt.h"
#include "channels/serial/SerialPort.h"
#include "tests/channels/prt/PrtVectors.h"
#include "tests/support/Codes.h"
#include "tests/support/PrtStack.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

// Source and destination node of the last message a layer received.
using tNodes = std::pair<std::uint16_t, std::uint16_t>;
tNodes NodesOf(TChnVirt& layer) {
    tNodes nodes{0xFFFF, 0xFFFF};
    layer.ChGetNode(nodes.first, nodes.second);
    return nodes;
}

using test::Bytes;
using test::PrtPair;
using test::PrtSide;

constexpr tChnResult kCrcError = kPrt | tChnPrt::kCrcError;
constexpr tChnResult kPreviousSoh = kPrt | tChnPrt::kErrorPreviousSoh;
constexpr tChnResult kEtxError = kPrt | tChnPrt::kErrorEtx;
constexpr tChnResult kMsgLen = kPrt | tChnPrt::kErrorMsgLen;

// --- frames on the wire (DNO 2, NOD 1) --------------------------------------

using Vector = test::PrtVector;
const std::vector<Vector>& kVectors = test::kPrtVectors;

class ChnPrtVector : public RegistryFixture, public ::testing::WithParamInterface<Vector> {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        pair = std::make_unique<PrtPair>();
    }
    void TearDown() override {
        pair.reset();
        RegistryFixture::TearDown();
    }
    std::unique_ptr<PrtPair> pair;
};

TEST_P(ChnPrtVector, IsSentExactly) {
    pair->a.Send(GetParam().message);
    EXPECT_EQ(pair->a.prt->ChSendResult(), 0);
    EXPECT_EQ(pair->WaitingForB(), GetParam().frame);
}

TEST_P(ChnPrtVector, IsReceivedWithItsAddresses) {
    pair->Wire(GetParam().frame);
    EXPECT_EQ(pair->b.Receive(), GetParam().message);
    EXPECT_EQ(NodesOf(*pair->b.prt), (tNodes{1, 2}));
    EXPECT_EQ(pair->b.prt->ChReceiveResult(), 0);
}

TEST_P(ChnPrtVector, FedOneBytePerTickCompletesOnlyWithTheLastByte) {
    const Bytes& frame = GetParam().frame;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        pair->Wire({frame[i]});
        EXPECT_NE(pair->b.prt->ChReceiveReady(), 0) << "after byte " << i;
    }
    pair->Wire({frame.back()});
    EXPECT_EQ(pair->b.Receive(), GetParam().message);
    EXPECT_EQ(pair->b.prt->ChReceiveResult(), 0);
}

TEST_P(ChnPrtVector, SplitAtEveryPositionDecodesAsWhole) {
    const Bytes& frame = GetParam().frame;
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        pair->Wire(Bytes(frame.begin(), frame.begin() + static_cast<long>(cut)));
        EXPECT_EQ(pair->b.Receive(), std::nullopt) << "cut " << cut;
        pair->Wire(Bytes(frame.begin() + static_cast<long>(cut), frame.end()));
        EXPECT_EQ(pair->b.Receive(), GetParam().message) << "cut " << cut;
        EXPECT_EQ(pair->b.prt->ChReceiveResult(), 0) << "cut " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, ChnPrtVector, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// --- two nodes over the simulated line ---------------------------------------

class ChnPrtLine : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        pair = std::make_unique<PrtPair>();
    }
    void TearDown() override {
        pair.reset();
        RegistryFixture::TearDown();
    }
    PrtSide& A() { return pair->a; }
    PrtSide& B() { return pair->b; }
    std::unique_ptr<PrtPair> pair;
};

Bytes Random(std::mt19937& random, std::size_t length) {
    Bytes bytes(length);
    // Half the bytes DLE, so doubling is everywhere.
    for (auto& b : bytes) b = random() % 2 ? 0x10 : static_cast<std::uint8_t>(random());
    return bytes;
}

TEST_F(ChnPrtLine, Node1AndNode2ExchangeMessagesBothWays) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const Bytes toB = Random(random, random() % 300);
        const Bytes toA = Random(random, random() % 300);
        A().Send(toB);
        B().Send(toA);
        EXPECT_EQ(A().prt->ChSendResult(), 0);
        EXPECT_EQ(B().prt->ChSendResult(), 0);
        EXPECT_EQ(B().Receive(), toB);
        EXPECT_EQ(A().Receive(), toA);
        EXPECT_EQ(NodesOf(*A().prt), (tNodes{2, 1}));
    }
}

TEST_F(ChnPrtLine, FramesWaitBelowUntilTheCompleteOneIsCollected) {
    A().Send({1});
    A().Send({2, 2});
    EXPECT_EQ(B().prt->ChReceiveReady(), 0);
    EXPECT_EQ(B().prt->ChReceiveReady(), 0);
    // The second frame is still in the mailbox; the first one is not overwritten.
    EXPECT_EQ(pair->line.toB.DataCount(), 12);
    EXPECT_EQ(B().Receive(), Bytes{1});
    EXPECT_EQ(B().Receive(), (Bytes{2, 2}));
    EXPECT_EQ(B().Receive(), std::nullopt);
}

TEST_F(ChnPrtLine, ReceiveWithoutACompleteFrameGivesNotReceiveReady) {
    pair->Wire({0x10, 0x01, 0x02});
    EXPECT_EQ(B().prt->ChReceiveReady(), 5 - 1);
    std::uint16_t length = 9;
    B().prt->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(B().prt->ChReceiveResult(), kPrt | 0xC0);
}

TEST_F(ChnPrtLine, FlushDropsThePartialFrameAndWhatWaitsBelow) {
    pair->Wire({0x10, 0x01, 0x02, 0x01, 0x03});
    EXPECT_EQ(B().prt->ChReceiveReady(), 6);
    pair->Wire({0x00, 0x61});
    B().prt->ChReceiveFlush();
    EXPECT_EQ(B().prt->ChReceiveResult(), 0);
    EXPECT_EQ(pair->line.toB.DataCount(), 0);
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    A().Send({9});
    EXPECT_EQ(B().Receive(), Bytes{9});
}

TEST_F(ChnPrtLine, FlushWithAnEarlierErrorUnreadStillResetsTheReceiver) {
    pair->Wire({0x10, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00});  // CRC low byte wrong
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    pair->Wire({0x10, 0x01, 0x02});
    EXPECT_EQ(B().prt->ChReceiveReady(), 4);
    B().prt->ChReceiveFlush();
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    EXPECT_EQ(B().prt->ChReceiveResult(), kCrcError);
}

TEST_F(ChnPrtLine, DisconnectLeavesTheReceiverIdleAndConnectHuntsAgain) {
    B().prt->ChDisConnect();
    EXPECT_EQ(B().prt->ChResult(), 0);
    A().Send({5});
    EXPECT_EQ(B().prt->ChReceiveReady(), 1);
    EXPECT_EQ(pair->line.toB.DataCount(), 11);
    B().prt->ChConnect();
    EXPECT_EQ(B().Receive(), Bytes{5});
}

TEST_F(ChnPrtLine, ConnectWithAnEarlierErrorUnreadStillHunts) {
    B().prt->ChDisConnect();
    B().prt->ChSetParam("LSB=1");
    B().prt->ChConnect();
    A().Send({5});
    EXPECT_EQ(B().Receive(), Bytes{5});
    EXPECT_EQ(B().prt->ChResult(), kPrt | 0xFC);
}

TEST_F(ChnPrtLine, GetNodeGivesTheLastFrameReceivedComplete) {
    A().Send({1});
    EXPECT_EQ(B().Receive(), Bytes{1});
    pair->Wire({0x10, 0x01, 0x07, 0x05, 0x01, 0x00, 0x61});  // for another node
    pair->Wire({0x10, 0x01, 0x02, 0x09, 0x01});              // not yet complete
    EXPECT_EQ(B().prt->ChReceiveReady(), 6);
    EXPECT_EQ(NodesOf(*B().prt), (tNodes{1, 2}));
}

TEST_F(ChnPrtLine, SendOfBytesFromNowhereGivesGlobalError) {
    A().prt->ChSend(nullptr, 3);
    EXPECT_EQ(A().prt->ChSendResult(), kPrt | 0xFF);
    EXPECT_EQ(pair->line.toB.DataCount(), 0);
}

TEST_F(ChnPrtLine, OperationsWhileNotConnectedGiveNotConnect) {
    B().prt->ChDisConnect();
    B().Send({1});
    EXPECT_EQ(B().prt->ChSendResult(), kPrt | 0xE2);
    EXPECT_EQ(pair->line.toA.DataCount(), 0);
    std::uint16_t length = 3;
    B().prt->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(B().prt->ChReceiveResult(), kPrt | 0xE2);
}

TEST_F(ChnPrtLine, MessageAsLongAsTheReceiveBufferIsTakenOneMoreIsRefused) {
    PrtPair small(50);
    small.a.Send(Bytes(50, 0x33));
    EXPECT_EQ(small.b.Receive(), Bytes(50, 0x33));
    small.a.Send(Bytes(51, 0x44));
    small.a.Send({7});
    // The refusal ends the tick; the next one skips the refused bytes.
    EXPECT_EQ(small.b.prt->ChReceiveReady(), 2);
    EXPECT_EQ(small.b.prt->ChReceiveResult(), kMsgLen);
    EXPECT_EQ(small.b.Receive(), Bytes{7});
    EXPECT_EQ(small.b.prt->ChReceiveResult(), 0);
}

TEST_F(ChnPrtLine, WithoutAReceiveBufferOnlyEmptyMessagesAreTaken) {
    B().prt->ChReceiveBuffer(nullptr, 0);
    A().Send({1});
    A().Send({});
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    EXPECT_EQ(B().prt->ChReceiveResult(), kMsgLen);
    EXPECT_EQ(B().prt->ChReceiveReady(), 0);
    std::uint16_t length = 9;
    B().prt->ChReceive(length);
    EXPECT_EQ(length, 0);
}

TEST_F(ChnPrtLine, SmallerBufferGivenInTheMiddleOfAFrameIsNotOverrun) {
    Bytes frame;
    A().Send(Bytes(20, 0x55));
    frame = pair->WaitingForB();
    pair->Wire(Bytes(frame.begin(), frame.begin() + 10));
    EXPECT_EQ(B().prt->ChReceiveReady(), 7);
    Bytes small(3);
    B().prt->ChReceiveBuffer(small.data(), 3);
    pair->Wire(Bytes(frame.begin() + 10, frame.end()));
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    EXPECT_EQ(B().prt->ChReceiveResult(), kMsgLen);
}

TEST_F(ChnPrtLine, SmallerBufferGivenBeforeTheCrcIsNotReadPast) {
    A().Send(Bytes(20, 0x55));
    const Bytes frame = pair->WaitingForB();
    pair->Wire(Bytes(frame.begin(), frame.begin() + 26));  // all message bytes, no CRC
    EXPECT_EQ(B().prt->ChReceiveReady(), 8);
    Bytes small(3);
    B().prt->ChReceiveBuffer(small.data(), 3);
    pair->Wire(Bytes(frame.begin() + 26, frame.end()));
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    EXPECT_EQ(B().prt->ChReceiveResult(), kMsgLen);
}

// The caller gives a receive buffer anew while a frame of 20 bytes arrives: the frame
// is delivered only where the caller looks now, whole; otherwise it is dropped.
// AwayAndBack gives another and then a fresh one at the old address, as a
// caller whose new buffer the allocator puts where the old one was.
enum class tNewBuffer { Same, Other, AwayAndBack, Smaller, None };

struct SwapCase {
    const char* name;
    std::size_t wired;    // frame bytes that arrived before; the whole frame: not collected
    std::uint16_t state;  // receive state then
    tNewBuffer buffer;    // what the caller gives
    bool delivered;
};

std::ostream& operator<<(std::ostream& out, const SwapCase& c) {
    return out << c.name;
}

class PrtBufferSwap : public ChnPrtLine, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(PrtBufferSwap, FrameIsDeliveredOnlyWhereTheCallerLooks) {
    const SwapCase& c = GetParam();
    const Bytes message(20, 0x55);
    A().Send(message);
    const Bytes frame = pair->WaitingForB();
    ASSERT_EQ(frame.size(), 30U);  // no DLE to double
    pair->Wire(Bytes(frame.begin(), frame.begin() + static_cast<long>(c.wired)));
    EXPECT_EQ(B().prt->ChReceiveReady(), c.state);

    Bytes other(B().buffer.size(), 0);
    Bytes* looked = &B().buffer;
    switch (c.buffer) {
        case tNewBuffer::Same:
            B().prt->ChReceiveBuffer(B().buffer.data(), 1000);
            break;
        case tNewBuffer::Other:
            B().prt->ChReceiveBuffer(other.data(), 1000);
            looked = &other;
            break;
        case tNewBuffer::AwayAndBack:
            B().prt->ChReceiveBuffer(other.data(), 1000);
            std::fill(B().buffer.begin(), B().buffer.end(), 0);
            B().prt->ChReceiveBuffer(B().buffer.data(), 1000);
            break;
        case tNewBuffer::Smaller:
            B().prt->ChReceiveBuffer(B().buffer.data(), 19);
            break;
        case tNewBuffer::None:
            B().prt->ChReceiveBuffer(nullptr, 0);
            break;
    }
    pair->Wire(Bytes(frame.begin() + static_cast<long>(c.wired), frame.end()));
    B().prt->ChReceiveReady();
    std::uint16_t length = 999;
    B().prt->ChReceive(length);
    if (c.delivered) {
        EXPECT_EQ(B().prt->ChReceiveResult(), 0);
        ASSERT_EQ(length, message.size());
        EXPECT_EQ(Bytes(looked->begin(), looked->begin() + length), message);
    } else {
        EXPECT_EQ(length, 0);
        EXPECT_EQ(B().prt->ChReceiveResult(), kMsgLen);
    }
    // The receiver hunts on: the next frame arrives in the buffer given now.
    B().prt->ChReceiveBuffer(B().buffer.data(), 1000);
    A().Send({7});
    EXPECT_EQ(B().Receive(), Bytes{7});
    EXPECT_EQ(B().prt->ChReceiveResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    MidFrame, PrtBufferSwap,
    ::testing::Values(SwapCase{"SameBufferAgainInTheData", 16, 7, tNewBuffer::Same, true},
                      SwapCase{"OtherBufferBeforeTheFrame", 0, 2, tNewBuffer::Other, true},
                      SwapCase{"OtherBufferInTheData", 16, 7, tNewBuffer::Other, false},
                      SwapCase{"OtherBufferAfterTheCrc", 28, 10, tNewBuffer::Other, false},
                      SwapCase{"OtherBufferWhenComplete", 30, 0, tNewBuffer::Other, false},
                      SwapCase{"AwayAndBackInTheData", 16, 7, tNewBuffer::AwayAndBack, false},
                      SwapCase{"AwayAndBackAfterTheCrc", 28, 10, tNewBuffer::AwayAndBack, false},
                      SwapCase{"AwayAndBackWhenComplete", 30, 0, tNewBuffer::AwayAndBack, false},
                      SwapCase{"NoBufferAfterTheCrcLowByte", 27, 9, tNewBuffer::None, false},
                      SwapCase{"NoBufferWhenComplete", 30, 0, tNewBuffer::None, false},
                      SwapCase{"SmallerBufferAfterTheCrc", 28, 10, tNewBuffer::Smaller, false},
                      SwapCase{"SmallerBufferWhenComplete", 30, 0, tNewBuffer::Smaller, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChnPrtLine, EverySingleBitFlipIsRejectedAndTheNextGoodFrameArrives) {
    const Vector& sample = kVectors[4];  // a doubled DLE in message and CRC
    for (std::size_t bit = 0; bit < sample.frame.size() * 8; ++bit) {
        Bytes bad = sample.frame;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        pair->Wire(bad);
        pair->Wire(kVectors[2].frame);
        std::vector<Bytes> got;
        for (int tick = 0; tick < 4; ++tick) {
            if (auto message = B().Receive()) got.push_back(*message);
        }
        EXPECT_EQ(got, std::vector<Bytes>{kVectors[2].message}) << "bit " << bit;
        B().prt->ChReceiveResult();
        EXPECT_EQ(pair->line.toB.DataCount(), 0);
    }
}

// --- receive states ----------------------------------------------------------

TEST_F(ChnPrtLine, StartInDataGivesErrorPreviousSohAndTakesTheNewFrame) {
    pair->Wire({0x10, 0x01, 0x02, 0x01, 0x03, 0x00, 0x61});
    pair->Wire(kVectors[1].frame);
    EXPECT_EQ(B().Receive(), kVectors[1].message);
    EXPECT_EQ(B().prt->ChReceiveResult(), kPreviousSoh);
}

TEST_F(ChnPrtLine, StartInDestinationGivesErrorPreviousSohAndEndsTheTick) {
    pair->Wire({0x10, 0x01});
    pair->Wire(kVectors[0].frame);
    EXPECT_EQ(B().prt->ChReceiveReady(), 3);
    EXPECT_EQ(B().prt->ChReceiveResult(), kPreviousSoh);
    EXPECT_EQ(B().Receive(), kVectors[0].message);
}

TEST_F(ChnPrtLine, ControlOtherThanEtxInEndGivesErrorEtx) {
    Bytes frame = kVectors[2].frame;
    frame.back() = 0x04;
    pair->Wire(frame);
    pair->Wire({0x99});
    EXPECT_EQ(B().prt->ChReceiveReady(), 2);
    EXPECT_EQ(B().prt->ChReceiveResult(), kEtxError);
    // The tick ended there: the byte after waits below.
    EXPECT_EQ(pair->line.toB.DataCount(), 1);
}

TEST_F(ChnPrtLine, DataInEndDropsTheFrameWithoutACode) {
    Bytes frame = kVectors[2].frame;
    frame[frame.size() - 2] = 0x11;
    pair->Wire(frame);
    pair->Wire(kVectors[1].frame);
    EXPECT_EQ(B().Receive(), kVectors[1].message);
    EXPECT_EQ(B().prt->ChReceiveResult(), 0);
}

struct CrcCase {
    const char* name;
    std::size_t index;  // the CRC byte spoiled
};

class ChnPrtCrc : public ChnPrtLine, public ::testing::WithParamInterface<CrcCase> {};

TEST_P(ChnPrtCrc, WrongByteGivesCrcErrorAndTheNextFrameArrives) {
    Bytes frame = kVectors[2].frame;
    frame[GetParam().index] ^= 0x01;
    pair->Wire(frame);
    pair->Wire(kVectors[1].frame);
    EXPECT_EQ(B().Receive(), kVectors[1].message);
    EXPECT_EQ(B().prt->ChReceiveResult(), kCrcError);
}

INSTANTIATE_TEST_SUITE_P(States, ChnPrtCrc,
                         ::testing::Values(CrcCase{"InCrcLow", 9}, CrcCase{"InCrcHigh", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChnPrtLine, ControlInLengthDropsTheFrameAndHunts) {
    pair->Wire({0x10, 0x01, 0x02, 0x01, 0x10, 0x05});
    pair->Wire(kVectors[0].frame);
    EXPECT_EQ(B().Receive(), kVectors[0].message);
    EXPECT_EQ(B().prt->ChReceiveResult(), 0);
}

// --- address filter ----------------------------------------------------------

struct FilterCase {
    int nod;
    std::uint8_t destination;
    bool taken;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) {
    return out << "NOD " << c.nod << " destination " << int(c.destination);
}

class ChnPrtFilter : public RegistryFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ChnPrtFilter, TakesFramesForItselfAndNode0AndSkipsOthersSilently) {
    PrtPair pair;
    pair.a.prt->ChSetParam("DNO=" + std::to_string(GetParam().destination));
    pair.b.prt->ChSetParam("NOD=" + std::to_string(GetParam().nod));
    pair.a.Send({0x61});
    pair.a.prt->ChSetParam("DNO=0");
    pair.a.Send({0x62});
    if (GetParam().taken) {
        EXPECT_EQ(pair.b.Receive(), Bytes{0x61});
    }
    EXPECT_EQ(pair.b.Receive(), Bytes{0x62});
    EXPECT_EQ(pair.b.prt->ChReceiveResult(), 0);
    EXPECT_EQ(NodesOf(*pair.b.prt), (tNodes{1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Nodes, ChnPrtFilter,
                         ::testing::Values(FilterCase{0, 7, true}, FilterCase{0, 255, true},
                                           FilterCase{5, 5, true}, FilterCase{5, 0, true},
                                           FilterCase{5, 6, false}, FilterCase{5, 2, false}));

// --- sending limits ----------------------------------------------------------

// None of these CRCs holds a DLE, except where the name says so.
struct SendCase {
    const char* name;
    Bytes message;
    tChnResult result;
    std::size_t wire;  // bytes that reach the mailbox
};

std::ostream& operator<<(std::ostream& out, const SendCase& c) {
    return out << c.name;
}

class ChnPrtSendBuffer : public RegistryFixture, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ChnPrtSendBuffer, Of17BytesTakesFramesOfUpTo15) {
    PrtPair pair;
    pair.a.prt->ChSetParam("LSB=17");
    pair.a.Send(GetParam().message);
    EXPECT_EQ(pair.a.prt->ChSendResult(), GetParam().result);
    EXPECT_EQ(pair.WaitingForB().size(), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(
    Lsb17, ChnPrtSendBuffer,
    ::testing::Values(SendCase{"FiveBytes", Bytes(5, 0x20), 0, 15},
                      SendCase{"SixBytes", Bytes(6, 0x20), kPrt | 0xFF, 0},
                      SendCase{"FiveBytesOneDle", {0x20, 0x20, 0x10, 0x20, 0x20}, kPrt | 0xFF, 0},
                      SendCase{"FourBytesOneDle", {0x21, 0x10, 0x20, 0x20}, 0, 15},
                      SendCase{"FourBytesDleInCrc", {0x20, 0x10, 0x20, 0x20}, kPrt | 0xFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChnPrtLine, SendBeforeAnyLsbGivesGlobalError) {
    PrtSide bare("NOD=1 DNO=2 | " + pair->line.Params('A'), 10);
    bare.Connect();
    bare.Send({1});
    EXPECT_EQ(bare.prt->ChSendResult(), kPrt | 0xFF);
}

TEST_F(ChnPrtLine, LongestMessageInTheLargestSendBufferIsRefusedNotOverrun) {
    PrtPair wide(1000, 65535);
    wide.a.prt->ChSetParam("LSB=32750");
    wide.a.Send(Bytes(32738, 0x20));
    EXPECT_EQ(wide.a.prt->ChSendResult(), 0);
    EXPECT_EQ(wide.WaitingForB().size(), 32748);
    wide.a.Send(Bytes(65535, 0x10));
    EXPECT_EQ(wide.a.prt->ChSendResult(), kPrt | 0xFF);
    EXPECT_EQ(wide.WaitingForB().size(), 0);
}

// --- parameters and texts ----------------------------------------------------

TEST_F(ChnPrtLine, GetParamRendersOwnKeysThenTheLayerBelow) {
    std::string text;
    A().prt->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=PRT LSB=1000 NOD=1 DNO=2 " + pair->line.Params('A'));
    EXPECT_EQ(A().prt->ChResult(), 0);
}

struct BadKey {
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const BadKey& k) {
    return out << k.text;
}

class ChnPrtBadValue : public RegistryFixture, public ::testing::WithParamInterface<BadKey> {};

TEST_P(ChnPrtBadValue, IsRefusedWithParamStringErrorAndOldSettingKept) {
    std::unique_ptr<tChnPrt, ChnDeleter> prt(new tChnPrt);
    prt->ChSetParam("LSB=100 NOD=3 DNO=4");
    ASSERT_EQ(prt->ChResult(), 0);
    prt->ChSetParam(GetParam().text);
    EXPECT_EQ(prt->ChResult(), kPrt | 0xFC);
    std::string text;
    prt->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=PRT LSB=100 NOD=3 DNO=4");
}

INSTANTIATE_TEST_SUITE_P(Table, ChnPrtBadValue,
                         ::testing::Values(BadKey{"LSB=16"}, BadKey{"LSB=32751"}, BadKey{"LSB=1"},
                                           BadKey{"LSB=x"}, BadKey{"LSB="}, BadKey{"NOD=256"},
                                           BadKey{"NOD=-1"}, BadKey{"NOD=one"}, BadKey{"DNO=256"},
                                           BadKey{"DNO=-5"}, BadKey{"DNO="}, BadKey{"XYZ=1"}));

TEST_F(ChnPrtLine, ResultTextsOfOwnCodesSharedCodesAndCodesFromBelow) {
    const std::vector<std::pair<tChnResult, std::string>> texts = {
        {kCrcError, "CRC Error"},
        {kPreviousSoh, "Error Previous SOH"},
        {kEtxError, "Error ETX"},
        {kMsgLen, "Error Msg Len"},
        {kPrt | 0x24, ""},
        {kPrt | 0xFF, "Global Error"},
        {kPrt | 0xC0, "Not Receive Ready"},
        {kMBox | kNotConnect, "Not Connect"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(A().prt->ChResultStr(code), text) << code;
}

// --- errors from below and re-entry: a scripted lower layer ------------------

// A bottom layer that delivers scripted bytes, each with the receive result
// the layer reports after it.
class ScriptedLine : public TChnVirt {
public:
    struct Item {
        std::uint8_t byte;
        tChnResult result;
    };

    ScriptedLine() { SetTypeName("SCRIPT"); }

    std::uint16_t ChReceiveReady() override {
        if (onReady) onReady();
        return items.empty() ? 1 : 0;
    }
    std::uint8_t ChReceiveChar() override {
        const Item item = items.front();
        items.pop_front();
        ChSetReceiveResult(item.result);
        return item.byte;
    }

    void Add(const Bytes& bytes) {
        for (std::uint8_t b : bytes) items.push_back({b, 0});
    }
    void AddError() { items.push_back({0x10, kCom | kLineParity}); }

    std::deque<Item> items;
    std::function<void()> onReady;
};

class ChnPrtScripted : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        ChnCollection->Insert(new TAddLayer<ScriptedLine>);
        prt.reset(new tChnPrt);
        prt->ChSetParam("NOD=2 LSB=100 | NAM=SCRIPT");
        ASSERT_EQ(prt->ChResult(), 0);
        line = dynamic_cast<ScriptedLine*>(prt->Next());
        ASSERT_NE(line, nullptr);
        prt->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
        prt->ChOpen();
        prt->ChConnect();
        ASSERT_EQ(prt->ChState(), kStateConnected);
    }
    void TearDown() override {
        prt.reset();
        RegistryFixture::TearDown();
    }

    Bytes Collect() {
        std::uint16_t length = 0;
        prt->ChReceive(length);
        return Bytes(buffer.begin(), buffer.begin() + length);
    }

    std::unique_ptr<tChnPrt, ChnDeleter> prt;
    ScriptedLine* line = nullptr;  // owned by prt
    Bytes buffer = Bytes(100);
};

TEST_F(ChnPrtScripted, ErrorInDataDropsTheFrameWithoutACode) {
    const Bytes& frame = kVectors[2].frame;
    line->Add(Bytes(frame.begin(), frame.begin() + 7));
    line->AddError();
    line->Add(Bytes(frame.begin() + 7, frame.end()));
    line->Add(kVectors[1].frame);
    EXPECT_EQ(prt->ChReceiveReady(), 0);
    EXPECT_EQ(prt->ChReceiveResult(), 0);
    EXPECT_EQ(Collect(), kVectors[1].message);
}

TEST_F(ChnPrtScripted, ErrorWhileADleIsPendingEndsThePairAndTheFrame) {
    const Bytes& frame = kVectors[3].frame;  // message 0x10, doubled
    line->Add(Bytes(frame.begin(), frame.begin() + 7));
    EXPECT_EQ(prt->ChReceiveReady(), 7);
    line->AddError();
    // Had the pair survived, this DLE would complete it as a data byte.
    line->Add(Bytes(frame.begin() + 7, frame.end()));
    line->Add(kVectors[1].frame);
    EXPECT_EQ(prt->ChReceiveReady(), 0);
    EXPECT_EQ(Collect(), kVectors[1].message);
}

TEST_F(ChnPrtScripted, ErrorInHuntEndsTheTickAndIsNotReported) {
    line->AddError();
    line->Add(kVectors[0].frame);
    EXPECT_EQ(prt->ChReceiveReady(), 2);
    EXPECT_EQ(prt->ChReceiveReady(), 0);
    EXPECT_EQ(prt->ChReceiveResult(), 0);
}

TEST_F(ChnPrtScripted, NestedTickFromBelowReturnsAtOnce) {
    int nested = 0;
    line->Add(kVectors[2].frame);
    line->onReady = [&] {
        ++nested;
        const std::size_t before = line->items.size();
        prt->ChReceiveTick();
        EXPECT_EQ(line->items.size(), before);
    };
    EXPECT_EQ(prt->ChReceiveReady(), 0);
    EXPECT_GT(nested, 0);
    line->onReady = nullptr;
    EXPECT_EQ(Collect(), kVectors[2].message);
}

}  // namespace
}  // namespace wirelab
