// The block operation of the layers: the same behaviour from each bottom layer
// that has one of its own (mailbox, serial port over a pty pair, network port
// over the scripted server), from a layer that has only the byte operations,
// and through a layer that passes it on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "channels/core/Chn.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/net/ChnNet.h"
#include "channels/serial/ChnCom.h"
#include "tests/channels/serial/ChnComFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/ComPortPeer.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using test::Bytes;

// A connected layer under test, and its far end.
struct tBlockLine {
    virtual ~tBlockLine() = default;
    virtual TChnVirt& Layer() = 0;
    // The far end sends.
    virtual void Feed(const Bytes& bytes) = 0;
    // Gives the far end a turn, for ends that run beside the test.
    virtual void Carry() {}
};

// The far end of the simulated line: the mailbox that side B receives from.
struct tSimLineEnd : tBlockLine {
    void Feed(const Bytes& bytes) override {
        for (std::uint8_t byte : bytes) line.toB.Put(byte);
    }
    test::SimLine line;
};

struct tMBoxLine : tSimLineEnd {
    tMBoxLine() {
        mbox->ChSetParam(line.Params('B'));
        mbox->ChOpen();
        mbox->ChConnect();
    }
    TChnVirt& Layer() override { return *mbox; }

    ChnPtr mbox{new tChnMBox};
};

struct tComLine : tBlockLine {
    tComLine() {
        com->ChSetParam("NAM=COM " + pty.DevKey() + " BD=115200 LRB=100");
        com->ChOpen();
        com->ChConnect();
    }
    TChnVirt& Layer() override { return *com; }
    void Feed(const Bytes& bytes) override { pty.WriteMaster(bytes); }

    PtyPair pty;
    ChnPtr com{new tChnCom};
};

struct tNetLine : tBlockLine {
    tNetLine() {
        net->ChSetParam(NetKeys(peer.tcp.Port()));
        net->ChOpen();
        net->ChConnect();
        EXPECT_EQ(AwaitConnect(*net, &peer), 0);
    }
    TChnVirt& Layer() override { return *net; }
    void Feed(const Bytes& bytes) override { peer.SendData(bytes); }
    void Carry() override { peer.Serve(); }

    test::ComPortPeer peer;
    ChnPtr net{new tChnNet};
};

// A bottom layer with the byte operations only: the base takes its bytes.
struct tBytesOnlyLine : tBlockLine {
    tBytesOnlyLine() {
        line->ChOpen();
        line->ChConnect();
    }
    TChnVirt& Layer() override { return *line; }
    void Feed(const Bytes& bytes) override { line->Feed(std::string(bytes.begin(), bytes.end())); }

    std::unique_ptr<ScriptedLine, ChnDeleter> line{new ScriptedLine};
};

// The top layer passes the block on to the mailbox below it.
struct tChnOverMBox : tSimLineEnd {
    tChnOverMBox() {
        top->ChSetParam("| " + line.Params('B'));
        top->ChOpen();
        top->ChConnect();
    }
    TChnVirt& Layer() override { return *top; }

    ChnPtr top{new tChn};
};

struct tLineKind {
    const char* name;
    std::function<std::unique_ptr<tBlockLine>()> make;
    tChnResult notConnected;    // the code of a block while not connected
    tChnResult nothingWaiting;  // the code of a block with nothing waiting
    bool atOnce;                // what the far end sends is all there at once
};
void PrintTo(const tLineKind& kind, std::ostream* os) {
    *os << kind.name;
}

template <class Line>
std::unique_ptr<tBlockLine> Make() {
    return std::make_unique<Line>();
}

struct ReceiveBlock : RegistryFixture, ::testing::WithParamInterface<tLineKind> {
    void SetUp() override {
        RegistryFixture::SetUp();
        line = GetParam().make();
        ASSERT_EQ(Layer().ChResult(), 0);
        ASSERT_EQ(Layer().ChState(), kStateConnected);
    }
    void TearDown() override {
        line.reset();
        RegistryFixture::TearDown();
    }
    TChnVirt& Layer() { return line->Layer(); }

    // Blocks of at most capacity, as a caller takes them (readiness first),
    // until count bytes are in; each block must come without a code.
    Bytes Take(std::size_t count, std::uint16_t capacity) {
        Bytes got;
        Bytes block(capacity);
        PollUntil(
            [&] {
                line->Carry();
                if (Layer().ChReceiveReady() == 0) {
                    const std::uint16_t taken = Layer().ChReceiveBlock(block.data(), capacity);
                    EXPECT_LE(taken, capacity);
                    EXPECT_EQ(Layer().ChReceiveResult(), 0);
                    got.insert(got.end(), block.begin(), block.begin() + taken);
                }
                return got.size() >= count;
            },
            kRealTimeWait);
        return got;
    }

    // Until the layer reports something waiting (bounded).
    bool AwaitWaiting() {
        return PollUntil(
            [&] {
                line->Carry();
                return Layer().ChReceiveReady() == 0;
            },
            kRealTimeWait);
    }

    std::unique_ptr<tBlockLine> line;
};

// Every byte value, DLE, 0xFF (doubled by Telnet) and NUL among them, in an order
// that no block size divides.
Bytes Pattern(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

TEST_P(ReceiveBlock, BytesArriveWholeAndInOrderInBlocksOfAnyCapacity) {
    for (const std::uint16_t capacity : {1, 7, 256, 1000}) {
        const Bytes sent = Pattern(900);
        line->Feed(sent);
        EXPECT_EQ(Take(sent.size(), capacity), sent) << "capacity " << capacity;
    }
}

TEST_P(ReceiveBlock, ACapacitySmallerThanWhatWaitsTakesThatManyAndLeavesTheRest) {
    const Bytes sent = Pattern(10);
    line->Feed(sent);
    ASSERT_TRUE(AwaitWaiting());
    Bytes got(4);
    const std::uint16_t taken = Layer().ChReceiveBlock(got.data(), 4);
    // Over a kernel or a network the ten may come in parts.
    if (GetParam().atOnce) {
        EXPECT_EQ(taken, 4);
    }
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, 4);
    EXPECT_EQ(Layer().ChReceiveResult(), 0);
    got.resize(taken);
    const Bytes rest = Take(sent.size() - taken, 100);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, sent);
}

TEST_P(ReceiveBlock, NothingWaitingTakesNothingWithTheCodeOfTheByteOperation) {
    std::uint8_t data[8] = {};
    EXPECT_EQ(Layer().ChReceiveBlock(data, sizeof data), 0);
    EXPECT_EQ(Layer().ChReceiveResult(), GetParam().nothingWaiting);
}

TEST_P(ReceiveBlock, ACapacityOf0TakesNothingOfWhatWaits) {
    line->Feed({1, 2, 3});
    ASSERT_TRUE(AwaitWaiting());
    std::uint8_t data[3] = {};
    EXPECT_EQ(Layer().ChReceiveBlock(data, 0), 0);
    EXPECT_EQ(Layer().ChReceiveResult(), 0);
    EXPECT_EQ(Take(3, 3), (Bytes{1, 2, 3}));
}

TEST_P(ReceiveBlock, NotConnectedTakesNothingWithTheCodeOfTheByteOperation) {
    Layer().ChDisConnect();
    ASSERT_EQ(Layer().ChResult(), 0);
    Layer().ChReceiveResult();
    line->Feed({1, 2, 3});
    std::uint8_t data[8] = {};
    EXPECT_EQ(Layer().ChReceiveBlock(data, sizeof data), 0);
    EXPECT_EQ(Layer().ChReceiveResult(), GetParam().notConnected);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, ReceiveBlock,
    ::testing::Values(
        tLineKind{"MBox", Make<tMBoxLine>, kMBox | kNotConnect, kMBox | kNotReceiveReady, true},
        tLineKind{"ComOverPty", Make<tComLine>, kCom | kNotConnect, 0, false},
        tLineKind{"NetOverScriptedPeer", Make<tNetLine>, kNet | kNotConnect, 0, false},
        // What the byte operations give: a layer that is not ready, no code.
        tLineKind{"BytesOnly", Make<tBytesOnlyLine>, 0, 0, true},
        tLineKind{"ChnOverMBox", Make<tChnOverMBox>, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the code of a block is the code of its last byte --------------------------------

using BlockCodes = RegistryFixture;

TEST_F(BlockCodes, AByteWithACodeFromTheByteOperationsEndsTheBlock) {
    tBytesOnlyLine line;
    line.line->Feed("ab");
    line.line->FeedError('x');
    line.line->Feed("cd");
    std::uint8_t data[8] = {};
    ASSERT_EQ(line.Layer().ChReceiveBlock(data, sizeof data), 3);
    EXPECT_EQ(std::string(data, data + 3), "abx");
    EXPECT_EQ(line.Layer().ChReceiveResult(), kVirt | kGlobalError);
    ASSERT_EQ(line.Layer().ChReceiveBlock(data, sizeof data), 2);
    EXPECT_EQ(std::string(data, data + 2), "cd");
    EXPECT_EQ(line.Layer().ChReceiveResult(), 0);
}

// A code already in the slot, left there by the readiness query or an earlier
// call, belongs to the next byte, as it would with ChReceiveChar.
struct tEarlierCodeCase {
    const char* name;
    // Leaves a code in the layer's receive slot and three bytes waiting.
    std::function<void(tBlockLine& line)> prepare;
    std::function<std::unique_ptr<tBlockLine>()> make;
    tChnResult code;
};
void PrintTo(const tEarlierCodeCase& c, std::ostream* os) {
    *os << c.name;
}

// The serial port over a fake device, which reports line errors.
struct tFakeComLine : tBlockLine {
    tFakeComLine() {
        com->ChSetParam("NAM=COM DEV='fake-block' LRB=100");
        com->ChOpen();
        com->ChConnect();
    }
    TChnVirt& Layer() override { return *com; }
    void Feed(const Bytes& bytes) override { port.Feed(std::span(bytes)); }

    FakeSerialPort port{"fake-block"};
    ChnPtr com{new tChnCom};
};

struct EarlierCode : RegistryFixture, ::testing::WithParamInterface<tEarlierCodeCase> {};

TEST_P(EarlierCode, IsTheCodeOfABlockOfOneByte) {
    const auto line = GetParam().make();
    ASSERT_EQ(line->Layer().ChState(), kStateConnected);
    GetParam().prepare(*line);
    std::uint8_t data[8] = {};
    ASSERT_EQ(line->Layer().ChReceiveBlock(data, sizeof data), 1);
    EXPECT_EQ(data[0], 'a');
    EXPECT_EQ(line->Layer().ChReceiveResult(), GetParam().code);
    Bytes rest;
    PollUntil(
        [&] {
            line->Carry();
            const std::uint16_t taken = line->Layer().ChReceiveBlock(data, sizeof data);
            rest.insert(rest.end(), data, data + taken);
            return rest.size() >= 2;
        },
        kRealTimeWait);
    EXPECT_EQ(rest, (Bytes{'b', 'c'}));
    EXPECT_EQ(line->Layer().ChReceiveResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, EarlierCode,
    ::testing::Values(tEarlierCodeCase{"MBoxNotReceiveReadyUnread",
                                       [](tBlockLine& line) {
                                           line.Layer().ChReceiveChar();  // nothing waits yet
                                           line.Feed({'a', 'b', 'c'});
                                       },
                                       Make<tMBoxLine>, kMBox | kNotReceiveReady},
                      tEarlierCodeCase{"ComParityErrorOfTheStatusQuery",
                                       [](tBlockLine& line) {
                                           auto& fake = static_cast<tFakeComLine&>(line);
                                           fake.port.InjectErrors(kLineParity);
                                           line.Feed({'a', 'b', 'c'});
                                           EXPECT_EQ(line.Layer().ChReceiveReady(), 0);
                                       },
                                       Make<tFakeComLine>, kCom | kLineParity},
                      tEarlierCodeCase{"NetLineErrorNotified",
                                       [](tBlockLine& line) {
                                           auto& net = static_cast<tNetLine&>(line);
                                           net.peer.SendReply(tComPort::NotifyLineState, 0x04);
                                           line.Feed({'a', 'b', 'c'});
                                           // The notice and the bytes arrive together or the notice
                                           // first.
                                           PollUntil(
                                               [&] {
                                                   line.Carry();
                                                   return line.Layer().ChReceiveReady() == 0;
                                               },
                                               kRealTimeWait);
                                       },
                                       Make<tNetLine>, kNet | kLineParity},
                      tEarlierCodeCase{"BytesOnlyErrorBeforeTheBytes",
                                       [](tBlockLine& line) {
                                           auto& scripted = static_cast<tBytesOnlyLine&>(line);
                                           scripted.line->ChSetReceiveResult(kVirt |
                                                                             kNotReceiveReady);
                                           line.Feed({'a', 'b', 'c'});
                                       },
                                       Make<tBytesOnlyLine>, kVirt | kNotReceiveReady}),
    [](const auto& info) { return std::string(info.param.name); });

// --- layers in between ----------------------------------------------------------------

// A layer that lets bytes through only while open, through its byte operations
// alone, as the modem layer does outside a connection.
struct tGate : TChnVirt {
    bool open = false;
    std::uint16_t ChReceiveReady() override { return open ? TChnVirt::ChReceiveReady() : 1; }
    std::uint8_t ChReceiveChar() override { return open ? TChnVirt::ChReceiveChar() : 0; }
};

TEST_F(BlockCodes, ALayerThatFiltersItsByteOperationsFiltersBlocksToo) {
    test::SimLine sim;
    std::unique_ptr<tGate, ChnDeleter> gate(new tGate);
    gate->ChSetParam("| " + sim.Params('B'));
    gate->ChOpen();
    gate->ChConnect();
    ASSERT_EQ(gate->ChState(), kStateConnected);
    for (std::uint8_t byte : {'a', 'b'}) sim.toB.Put(byte);
    std::uint8_t data[4] = {};
    EXPECT_EQ(gate->ChReceiveBlock(data, sizeof data), 0);
    EXPECT_EQ(sim.toB.DataCount(), 2);
    gate->open = true;
    EXPECT_EQ(gate->ChReceiveBlock(data, sizeof data), 2);
    EXPECT_EQ(std::string(data, data + 2), "ab");
    EXPECT_EQ(gate->ChReceiveResult(), 0);
}

TEST_F(BlockCodes, TheTopLayerWithoutALayerBelowReportsItsAbsence) {
    tChn top;
    std::uint8_t data[4] = {};
    EXPECT_EQ(top.ChReceiveBlock(data, sizeof data), 0);
    EXPECT_EQ(top.ChReceiveResult(), kChn | kNextNotExists);
}

// --- the serial port reads ahead for small blocks ---------------------------------

using ComBlock = ComFixture;

TEST_F(ComBlock, ABlockSmallerThanTheLayerBufferReadsAheadWhatWaits) {
    Connect("LRB=100");
    port.Feed("0123456789");
    ASSERT_EQ(com->ChReceiveReady(), 0);
    std::uint8_t data[100] = {};
    ASSERT_EQ(com->ChReceiveBlock(data, 4), 4);
    EXPECT_EQ(port.Unread(), 0u);  // one platform read for all ten
    EXPECT_EQ(com->ChReceiveBlock(data + 4, 96), 6);
    EXPECT_EQ(std::string(data, data + 10), "0123456789");
    EXPECT_EQ(com->ChReceiveResult(), 0);
}

TEST_F(ComBlock, WithoutALayerBufferABlockReadsOnlyWhatItTakes) {
    Connect("LRB=0");
    port.Feed("0123456789");
    ASSERT_EQ(com->ChReceiveReady(), 0);
    std::uint8_t data[100] = {};
    ASSERT_EQ(com->ChReceiveBlock(data, 4), 4);
    EXPECT_EQ(port.Unread(), 6u);
    EXPECT_EQ(com->ChReceiveBlock(data + 4, 96), 6);
    EXPECT_EQ(std::string(data, data + 10), "0123456789");
}

}  // namespace
}  // namespace wirelab
