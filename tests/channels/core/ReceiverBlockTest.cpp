// The framed-packet and LECOM receivers take bytes from below a block at a time:
// frames and telegrams split anywhere across blocks, a DLE or a spoiled byte
// at the end of a block, a buffer given between blocks. A tick that completes
// a frame or a record leaves the bytes after it below, and a damaged stream
// gives the same frames, records and codes whatever the size of the blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channels/lecom/ChnLecom.h"
#include "channels/prt/ChnPrt.h"
#include "channels/prt/Crc16.h"
#include "tests/channels/core/ChunkedLine.h"
#include "tests/channels/lecom/LecomRecords.h"
#include "tests/channels/lecom/LecomSide.h"
#include "tests/support/Codes.h"
#include "tests/support/PrtStack.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using test::Bytes;
using test::ChunkedLine;

constexpr tChnResult kErrorMsgLen = kPrt | tChnPrt::kErrorMsgLen;

// The limits of a block: one byte, a few, and more than any frame here.
const std::size_t kLimits[] = {1, 2, 3, 7, 64, 0xFFFF};

// A receiver over a chunked line, as a stack built from a parameter string.
struct tOverChunks {
    tOverChunks(const std::string& params, std::uint16_t bufferSize, std::size_t limit)
        : top(ChnCollection->CreateByName(params.starts_with("NAM=LECOM") ? "LECOM" : "PRT")),
          buffer(bufferSize) {
        top->ChSetParam(params + " | NAM=CHUNKED");
        EXPECT_EQ(top->ChResult(), 0) << params;
        line = dynamic_cast<ChunkedLine*>(top->Next());
        line->limit = limit;
        top->ChReceiveBuffer(buffer.data(), bufferSize);
        top->ChOpen();
        top->ChConnect();
        EXPECT_EQ(top->ChState(), kStateConnected);
    }

    ChnPtr top;
    ChunkedLine* line = nullptr;  // owned by top
    Bytes buffer;
};

const std::string kPrt = "NAM=PRT NOD=2 DNO=1 LSB=1000";

// The frame the framed-packet layer sends for a message from node 1.
Bytes FrameOf(const Bytes& message, std::uint16_t destination = 2) {
    test::PrtPair pair(1000, 4000);
    pair.a.prt->ChDestNode(destination);
    pair.a.Send(message);
    EXPECT_EQ(pair.a.prt->ChSendResult(), 0);
    return pair.WaitingForB();
}

// A one-byte message whose CRC holds a DLE, doubled on the wire.
Bytes MessageWithDleInCrc() {
    for (int b = 0; b < 256; ++b) {
        const Bytes frame = FrameOf({static_cast<std::uint8_t>(b)});
        if (b != 0x10 && frame.size() > 11) return {static_cast<std::uint8_t>(b)};
    }
    ADD_FAILURE() << "no one-byte message has a DLE in its CRC";
    return {};
}

Bytes Pattern(std::size_t count, int dleEvery) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = i % dleEvery == 0 ? 0x10 : static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

struct ReceiverBlocks : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        ChnCollection->Insert(new TAddLayer<ChunkedLine>);
    }
};

// --- framed packets ------------------------------------------------------------------

TEST_F(ReceiverBlocks, AFrameSplitAnywhereArrivesWholeAndLeavesTheNextFrameBelow) {
    const Bytes messages[] = {
        {}, {'a', 'b', 'c'}, {0x10}, {0x10, 0x10, 'x'}, Pattern(120, 5), MessageWithDleInCrc()};
    const Bytes next = FrameOf({0x55});
    for (const Bytes& message : messages) {
        const Bytes frame = FrameOf(message);
        for (const std::size_t limit : kLimits) {
            for (std::size_t split = 0; split <= frame.size(); ++split) {
                tOverChunks stack(kPrt, 200, limit);
                stack.line->Queue(frame);
                stack.line->Queue(next);
                stack.line->Release(split);
                stack.top->ChReceiveReady();
                stack.line->ReleaseAll();
                const std::string where = "length " + std::to_string(message.size()) + " limit " +
                                          std::to_string(limit) + " split " + std::to_string(split);
                ASSERT_EQ(stack.top->ChReceiveReady(), 0) << where;
                EXPECT_EQ(stack.line->taken, frame.size()) << where;
                std::uint16_t length = 0;
                stack.top->ChReceive(length);
                EXPECT_EQ(Bytes(stack.buffer.begin(), stack.buffer.begin() + length), message)
                    << where;
                EXPECT_EQ(stack.top->ChReceiveResult(), 0) << where;
            }
        }
    }
}

TEST_F(ReceiverBlocks, AnAllDleMessageArrivesWholeInBlocksOfAnySize) {
    const Bytes message(400, 0x10);
    const Bytes frame = FrameOf(message);
    for (const std::size_t limit : kLimits) {
        tOverChunks stack(kPrt, 400, limit);
        stack.line->Queue(frame);
        stack.line->ReleaseAll();
        ASSERT_EQ(stack.top->ChReceiveReady(), 0) << limit;
        std::uint16_t length = 0;
        stack.top->ChReceive(length);
        EXPECT_EQ(Bytes(stack.buffer.begin(), stack.buffer.begin() + length), message) << limit;
        EXPECT_EQ(stack.top->ChReceiveResult(), 0);
    }
    test::PrtPair pair(400, 4000);
    pair.a.Send(message);
    EXPECT_EQ(pair.b.Receive(), message);
}

// A buffer given while a frame is under way no longer holds that frame: the
// frame is dropped; the next one is written where the caller now looks.
TEST_F(ReceiverBlocks, ABufferGivenBetweenBlocksDropsTheFrameUnderWay) {
    const Bytes message = Pattern(200, 50);
    const Bytes frame = FrameOf(message);
    for (const bool sameBufferSmaller : {false, true}) {
        tOverChunks stack(kPrt, 300, 0xFFFF);
        Bytes other(300);
        stack.line->Queue(frame);
        stack.line->Queue(FrameOf({7}));
        stack.line->Release(100);
        EXPECT_EQ(stack.top->ChReceiveReady(), 7);  // in the message bytes
        std::uint8_t* now = sameBufferSmaller ? stack.buffer.data() : other.data();
        stack.top->ChReceiveBuffer(now, sameBufferSmaller ? 150 : 300);
        stack.line->ReleaseAll();
        // The tick that finds it out ends there, as for a frame too long for the buffer.
        EXPECT_EQ(stack.top->ChReceiveReady(), 2);
        EXPECT_EQ(stack.top->ChReceiveResult(), kErrorMsgLen);
        ASSERT_EQ(stack.top->ChReceiveReady(), 0);
        EXPECT_EQ(stack.top->ChReceiveResult(), 0);
        std::uint16_t length = 0;
        stack.top->ChReceive(length);
        ASSERT_EQ(length, 1);
        EXPECT_EQ(now[0], 7);
    }
}

TEST_F(ReceiverBlocks, ASpoiledMessageByteDropsTheFrameAndTheNextArrives) {
    const Bytes frame = FrameOf(Pattern(50, 7));
    tOverChunks stack(kPrt, 100, 0xFFFF);
    stack.line->Queue(Bytes(frame.begin(), frame.begin() + 30));
    stack.line->QueueSpoiled(frame[30]);
    stack.line->Queue(Bytes(frame.begin() + 31, frame.end()));
    stack.line->Queue(FrameOf({9}));
    stack.line->ReleaseAll();
    ASSERT_EQ(stack.top->ChReceiveReady(), 0);
    EXPECT_EQ(stack.top->ChReceiveResult(), 0);
    std::uint16_t length = 0;
    stack.top->ChReceive(length);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(stack.buffer[0], 9);
}

// --- LECOM ---------------------------------------------------------------------------

using namespace lecomtest;

const std::string kSlave = "NAM=LECOM NOD=2 DNO=1 LSB=1000 MAS=SLAVE";
const std::string kMaster = "NAM=LECOM NOD=1 DNO=2 LSB=1000 MAS=MASTER";

// The telegram that a LECOM layer of the role given sends for the record.
std::string TelegramOf(bool fromMaster, const tLecomMsg& msg, bool extended) {
    test::SimLine sim;
    const std::string scd = extended ? " SCD=ON " : " SCD=OFF ";
    LecomSide side((fromMaster ? kMaster : kSlave) + scd + sim.Params(fromMaster ? 'A' : 'B'));
    side.Send(msg);
    tMailBox& wire = fromMaster ? sim.toB : sim.toA;
    std::string bytes;
    while (wire.DataCount() > 0) bytes += static_cast<char>(wire.Get());
    return bytes;
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Requests a slave decodes and replies a master decodes.
std::vector<tLecomMsg> Requests() {
    return {ReadRequest(7), ReadRequest(1234), Str("abc"),
            Str(""),        Byte(0x5A),        Word(0x1234),
            Long(-5),       Real(1.5),         Long(0x1FF, lvOktStr)};
}
std::vector<tLecomMsg> Replies() {
    return {Control(ACK), Control(NAK), Str("xyz"),         Word(7),
            Real(-2.25),  Control(EOT), Str("?", 7, lkRead)};
}

TEST_F(ReceiverBlocks, ATelegramSplitAnywhereArrivesWholeAndLeavesTheNextBelow) {
    for (const bool master : {false, true}) {
        for (const bool extended : {false, true}) {
            const auto records = master ? Replies() : Requests();
            const Bytes next = BytesOf(TelegramOf(!master, records.front(), extended));
            for (const tLecomMsg& msg : records) {
                const Bytes telegram = BytesOf(TelegramOf(!master, msg, extended));
                for (const std::size_t limit : kLimits) {
                    for (std::size_t split = 0; split <= telegram.size(); ++split) {
                        const std::string scd = extended ? " SCD=ON" : " SCD=OFF";
                        tOverChunks stack((master ? kMaster : kSlave) + scd, 32, limit);
                        stack.line->Queue(telegram);
                        stack.line->Queue(next);
                        stack.line->Release(split);
                        stack.top->ChReceiveReady();
                        stack.line->ReleaseAll();
                        const std::string where = std::string(master ? "master" : "slave") +
                                                  " telegram " + std::to_string(telegram.size()) +
                                                  " bytes, limit " + std::to_string(limit) +
                                                  " split " + std::to_string(split);
                        ASSERT_EQ(stack.top->ChReceiveReady(), 0) << where;
                        EXPECT_EQ(stack.line->taken, telegram.size()) << where;
                        EXPECT_EQ(stack.top->ChReceiveResult(), 0) << where;
                        tLecomMsg got;
                        std::memcpy(&got, stack.buffer.data(), sizeof got);
                        ExpectSameRecord(got, msg);
                    }
                }
            }
        }
    }
}

// --- the same whatever the blocks ----------------------------------------------------

// What a receiver shows at each tick of a run: its state, the code, and each
// frame or record it delivers.
std::string Transcript(const std::string& params, std::uint16_t bufferSize, std::size_t limit,
                       const Bytes& stream, const std::vector<bool>& spoiled,
                       const std::vector<std::size_t>& releases) {
    tOverChunks stack(params, bufferSize, limit);
    stack.line->bytes = stream;
    stack.line->spoiled = spoiled;
    std::string log;
    char entry[64];
    for (const std::size_t release : releases) {
        stack.line->Release(release);
        const std::uint16_t state = stack.top->ChReceiveReady();
        std::snprintf(entry, sizeof entry, "[%u %04X", state, stack.top->ChReceiveResult());
        log += entry;
        if (state == 0) {
            std::uint16_t length = 0;
            stack.top->ChReceive(length);
            std::uint16_t source = 0, destination = 0;
            stack.top->ChGetNode(source, destination);
            std::snprintf(entry, sizeof entry, " %u %u %u:", length, source, destination);
            log += entry;
            // A frame is its message; a LECOM record (length 0) the whole buffer.
            const bool record = params.starts_with("NAM=LECOM");
            const std::size_t shown = record ? stack.buffer.size() : length;
            for (std::size_t i = 0; i < shown; ++i) {
                std::snprintf(entry, sizeof entry, "%02X", stack.buffer[i]);
                log += entry;
            }
        }
        log += "]";
    }
    return log;
}

// A stream of the telegrams or frames given, damaged here and there the ways a
// line damages bytes, and the receive errors that came with some of them.
struct tDamaged {
    Bytes bytes;
    std::vector<bool> spoiled;
    std::vector<std::size_t> releases;
};

tDamaged Damage(const std::vector<Bytes>& pieces, std::mt19937& random) {
    tDamaged out;
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto put = [&](std::uint8_t byte, bool spoiled) {
        out.bytes.push_back(byte);
        out.spoiled.push_back(spoiled);
    };
    for (const Bytes& piece : pieces) {
        for (std::uint8_t byte : piece) {
            if (chance(2)) continue;  // lost
            if (chance(2)) byte = static_cast<std::uint8_t>(byte ^ (1u << (random() % 8)));
            if (chance(2)) put(static_cast<std::uint8_t>(random()), false);  // noise
            if (chance(1)) put(0x10, false);
            put(byte, chance(2));
        }
        if (chance(10)) put(static_cast<std::uint8_t>(random() % 8), false);  // a stray control
    }
    for (std::size_t left = out.bytes.size(); left > 0;) {
        const std::size_t release = std::min<std::size_t>(left, random() % 40);
        out.releases.push_back(release);
        left -= release;
    }
    out.releases.insert(out.releases.end(), 8, 0);  // ticks to use up what is left
    return out;
}

TEST_F(ReceiverBlocks, DamagedFramesGiveTheSameFramesAndCodesInBlocksOfAnySize) {
    std::mt19937 random(7);
    for (int run = 0; run < 40; ++run) {
        std::vector<Bytes> frames;
        for (int i = 0; i < 20; ++i) {
            const std::size_t length = random() % 4 == 0 ? random() % 150 : random() % 12;
            Bytes message(length);
            for (auto& b : message)
                b = random() % 3 == 0 ? 0x10 : static_cast<std::uint8_t>(random());
            frames.push_back(FrameOf(message, random() % 5 == 0 ? 7 : 2));
        }
        const tDamaged stream = Damage(frames, random);
        const std::string reference =
            Transcript(kPrt, 100, 1, stream.bytes, stream.spoiled, stream.releases);
        for (const std::size_t limit : kLimits) {
            EXPECT_EQ(Transcript(kPrt, 100, limit, stream.bytes, stream.spoiled, stream.releases),
                      reference)
                << "run " << run << " limit " << limit;
        }
    }
}

TEST_F(ReceiverBlocks, DamagedTelegramsGiveTheSameRecordsAndCodesInBlocksOfAnySize) {
    std::mt19937 random(11);
    for (const bool master : {false, true}) {
        for (const bool extended : {false, true}) {
            const auto records = master ? Replies() : Requests();
            const std::string params = (master ? kMaster : kSlave) + (extended ? " SCD=ON" : "");
            for (int run = 0; run < 20; ++run) {
                std::vector<Bytes> telegrams;
                for (int i = 0; i < 20; ++i) {
                    const tLecomMsg& msg = records[random() % records.size()];
                    telegrams.push_back(BytesOf(TelegramOf(!master, msg, extended)));
                }
                const tDamaged stream = Damage(telegrams, random);
                const std::string reference =
                    Transcript(params, 32, 1, stream.bytes, stream.spoiled, stream.releases);
                for (const std::size_t limit : kLimits) {
                    EXPECT_EQ(Transcript(params, 32, limit, stream.bytes, stream.spoiled,
                                         stream.releases),
                              reference)
                        << (master ? "master" : "slave") << " run " << run << " limit " << limit;
                }
            }
        }
    }
}

}  // namespace
}  // namespace wirelab
