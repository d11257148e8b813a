#include "channels/decode/PrtDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/channels/decode/Decoding.h"
#include "tests/channels/prt/PrtVectors.h"
#include "tests/support/PrtStack.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using test::Bytes;
using test::Joined;
using test::Only;

using PrtDecoding = test::DecodingFixture<tPrtDecoder>;

struct PrtDecodingVector : PrtDecoding, ::testing::WithParamInterface<test::PrtVector> {};

// Whole, a byte at a time and in pieces of 3: one good frame with its fields.
TEST_P(PrtDecodingVector, ReadsTheFrameTheLayerSends) {
    const test::PrtVector& v = GetParam();
    for (std::size_t piece : {0, 1, 3}) {
        const std::vector<tDecoded> items = Decoded(v.frame, piece);
        ASSERT_EQ(items.size(), 1u) << "piece " << piece;
        EXPECT_EQ(items[0].bytes, v.frame);
        const auto* frame = std::get_if<tPrtFrame>(&items[0].what);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->destination, 2);
        EXPECT_EQ(frame->source, 1);
        EXPECT_EQ(frame->length, v.message.size());
        EXPECT_EQ(frame->payload, v.message);
        EXPECT_EQ(frame->crc, tCheck::Good);
        EXPECT_EQ(frame->fault, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, PrtDecodingVector, ::testing::ValuesIn(test::kPrtVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// The layer's sender, random messages and nodes; what it put on the line reads back.
TEST_F(PrtDecoding, AgreesWithTheSenderOnRandomMessages) {
    std::mt19937 random(26);
    test::SimLine line(20000);
    test::PrtSide sender("NAM=PRT NOD=0 DNO=0 LSB=4000 | " + line.Params('A'), 16);
    sender.Connect();
    std::vector<Bytes> sent;
    std::vector<std::pair<int, int>> nodes;
    for (int n = 0; n < 40; ++n) {
        Bytes message(random() % 300);
        // Many DLEs, so that doubling shows in every field.
        for (std::uint8_t& byte : message) byte = random() % 4 == 0 ? 0x10 : random() % 256;
        const int source = static_cast<int>(random() % 256);
        const int destination = n % 5 == 0 ? 0x10 : static_cast<int>(random() % 256);
        sender.prt->ChSetParam("NOD=" + std::to_string(source) +
                               " DNO=" + std::to_string(destination));
        sender.Send(message);
        ASSERT_EQ(sender.prt->ChSendResult(), 0);
        sent.push_back(message);
        nodes.emplace_back(source, destination);
    }
    Bytes wire;
    while (line.toB.DataCount() > 0) wire.push_back(line.toB.Get());
    const std::vector<tDecoded> items = Decoded(wire, 7);
    EXPECT_EQ(Joined(items), wire);
    const std::vector<tPrtFrame> frames = Only<tPrtFrame>(items);
    ASSERT_EQ(frames.size(), sent.size());
    ASSERT_EQ(items.size(), sent.size()) << "no byte outside a frame";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(frames[i].payload, sent[i]) << i;
        EXPECT_EQ(frames[i].source, nodes[i].first) << i;
        EXPECT_EQ(frames[i].destination, nodes[i].second) << i;
        EXPECT_EQ(frames[i].crc, tCheck::Good) << i;
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes& Abc() {
    return test::kPrtVectors[2].frame;  // 10 01 02 01 03 00 61 62 63 9F 4A 10 03
}

// What a broken frame comes out as, and what follows it.
struct BrokenCase {
    const char* name;
    Bytes bytes;
    std::string fault;
    tCheck crc;
    std::size_t frameBytes;  // of the broken frame
    Bytes payload;
};
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

struct PrtDecodingBroken : PrtDecoding, ::testing::WithParamInterface<BrokenCase> {};

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST_P(PrtDecodingBroken, ComesOutWithWhatWasReadAndTheLayersReason) {
    const BrokenCase& c = GetParam();
    for (std::size_t piece : {0, 1}) {
        const std::vector<tDecoded> items = Decoded(c.bytes, piece);
        EXPECT_EQ(Joined(items), c.bytes) << "piece " << piece;
        ASSERT_FALSE(items.empty());
        const auto* frame = std::get_if<tPrtFrame>(&items[0].what);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->fault, c.fault);
        EXPECT_EQ(frame->crc, c.crc);
        EXPECT_EQ(items[0].bytes.size(), c.frameBytes);
        EXPECT_EQ(frame->destination, 2);
        EXPECT_EQ(frame->payload, c.payload);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PrtDecodingBroken,
    ::testing::Values(
        // message byte 'b' damaged: the CRC low byte differs; CRC high and DLE ETX
        // belong to no frame
        BrokenCase{
            "CrcError", WithByte(Abc(), 7, 'B'), "CRC Error", tCheck::Bad, 10, {'a', 'B', 'c'}},
        BrokenCase{"CrcHighError",
                   WithByte(Abc(), 10, 0x4B),
                   "CRC Error",
                   tCheck::Bad,
                   11,
                   {'a', 'b', 'c'}},
        BrokenCase{"NoEtx", WithByte(Abc(), 12, 0x04), "Error ETX", tCheck::None, 13, {}},
        BrokenCase{"PlainByteForDleEtx",
                   WithByte(Abc(), 11, 0x41),
                   "framing broken",
                   tCheck::None,
                   12,
                   {}},
        // the next frame's DLE SOH cuts the first; the next frame is good
        BrokenCase{"PreviousSoh",
                   Concat({Bytes(Abc().begin(), Abc().begin() + 7), Abc()}),
                   "Error Previous SOH",
                   tCheck::None,
                   7,
                   {}},
        BrokenCase{"CutOffAtTheEnd",
                   Bytes(Abc().begin(), Abc().end() - 1),
                   "cut off",
                   tCheck::None,
                   12,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrtDecoding, AfterAPreviousSohTheNewFrameIsRead) {
    const Bytes bytes = Concat({Bytes(Abc().begin(), Abc().begin() + 7), Abc()});
    const std::vector<tPrtFrame> frames = Only<tPrtFrame>(Decoded(bytes));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].payload, Bytes({'a', 'b', 'c'}));
    EXPECT_EQ(frames[1].crc, tCheck::Good);
}

TEST_F(PrtDecoding, BytesOutsideFramesComeOutAsSuch) {
    // A doubled DLE, and a DLE with a byte that is no delimiter.
    const Bytes noise{'x', 0x10, 0x10, 'y', 0x10, 0x41};
    const Bytes bytes = Concat({noise, Abc(), {'z'}});
    const std::vector<tDecoded> items = Decoded(bytes);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<tNoFrame>(items[0].what));
    EXPECT_EQ(items[0].bytes, noise);
    EXPECT_TRUE(std::holds_alternative<tPrtFrame>(items[1].what));
    EXPECT_EQ(items[1].bytes, Abc());
    EXPECT_EQ(items[2].bytes, Bytes{'z'});
}

TEST_F(PrtDecoding, BytesOutsideFramesComeOutWithTheFeedTheyCameIn) {
    tPrtDecoder decoder;
    const Bytes noise{'x', 'y'};
    decoder.Feed(noise, 5);
    std::vector<tDecoded> items = decoder.Take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].bytes, noise);
    EXPECT_EQ(items[0].timeUs, 5u);
    // A DLE at the end waits: it may begin a frame.
    decoder.Feed(Bytes{'z', 0x10}, 6);
    items = decoder.Take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].bytes, Bytes{'z'});
    decoder.Feed(Bytes(Abc().begin() + 1, Abc().end()), 7);
    items = decoder.Take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].bytes, Abc());
    EXPECT_EQ(items[0].timeUs, 6u) << "the time of its first byte";
}

// The messages a layer with NOD=0 receives from the stream.
std::vector<Bytes> Received(const Bytes& stream) {
    test::SimLine line(static_cast<std::uint16_t>(stream.size() + 1));
    test::PrtSide receiver("NAM=PRT NOD=0 | " + line.Params('B'), 1000);
    receiver.Connect();
    for (std::uint8_t byte : stream) line.toB.Put(byte);
    std::vector<Bytes> messages;
    // A tick ends with a frame, with an error, or with nothing left: one per byte is
    // enough for all.
    for (std::size_t tick = 0; tick <= stream.size(); ++tick) {
        if (auto message = receiver.Receive()) messages.push_back(*message);
    }
    return messages;
}

// Random streams of frames, damaged frames and noise: every byte comes out once, in
// order, whatever the pieces.
TEST_F(PrtDecoding, EveryByteComesOutOnceInOrder) {
    std::mt19937 random(2601);
    for (int round = 0; round < 20; ++round) {
        Bytes stream;
        for (int part = 0; part < 30; ++part) {
            const test::PrtVector& v = test::kPrtVectors[random() % test::kPrtVectors.size()];
            Bytes piece = v.frame;
            if (random() % 4 == 0) piece[random() % piece.size()] ^= 1u << (random() % 8);
            if (random() % 3 == 0) piece.resize(random() % piece.size());
            stream.insert(stream.end(), piece.begin(), piece.end());
            for (unsigned n = random() % 4; n > 0; --n)
                stream.push_back(random() % 3 == 0 ? 0x10 : random() % 256);
        }
        const std::size_t piece = random() % 17;
        const std::vector<tDecoded> items = Decoded(stream, piece);
        EXPECT_EQ(Joined(items), stream) << "round " << round;
        // The good frames are those the layer takes when it reads the stream in blocks.
        std::vector<Bytes> good;
        for (const tPrtFrame& frame : Only<tPrtFrame>(items)) {
            if (frame.crc == tCheck::Good) good.push_back(frame.payload);
        }
        EXPECT_EQ(good, Received(stream)) << "round " << round;
    }
}

}  // namespace
}  // namespace wirelab
