// A record played back: a session over the simulated line is recorded as the
// host saw it, replayed to a host again by the record, and what that host
// receives is the same, byte for byte, each byte within one tick of its time
// in the record (scaled by the speed).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channels/spy/Replay.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

constexpr std::int64_t kTickUs = 10'000;  // the bench's main loop

struct TimedByte {
    std::uint8_t byte;
    std::int64_t us;
};

std::vector<TimedByte> BytesOf(const std::vector<tRecordLine>& lines, tSide side) {
    std::vector<TimedByte> bytes;
    for (const tRecordLine& line : lines)
        if (line.kind == tRecordLine::tKind::Data && line.side == side)
            for (std::uint8_t byte : line.bytes)
                bytes.push_back({byte, static_cast<std::int64_t>(line.timeUs)});
    return bytes;
}

// A device and a host over the simulated line, stepped one tick at a time;
// the host keeps a record of what it receives.
struct Session {
    Session() {
        tBuildError error;
        device = tLayerStack::Build("NAM=MBOX LRB=1000", error, &line, 'A');
        host = tLayerStack::Build("NAM=MBOX LRB=1000", error, &line, 'B');
        tStepClock clock;
        tLayerStack* both[] = {device.get(), host.get()};
        EXPECT_EQ(DriveAll(both, tStackGoal::Connected, clock, 1000), tWaitEnd::Reached);
    }

    // One tick: the device sends what send gives it, the host reads.
    template <class Send>
    void Tick(Send send) {
        if (!device->SendBusy())
            if (const auto bytes = send()) {
                EXPECT_EQ(device->Send(bytes->data(), static_cast<std::uint16_t>(bytes->size())),
                          0);
            }
        while (host->Receivable()) {
            const tReceived got = host->Receive();
            if (!got.data.empty()) record.push_back(maker.Data(tSide::A, got.data, now));
        }
        now += kTickUs;
    }

    tSimLine line;
    std::unique_ptr<tLayerStack> device;
    std::unique_ptr<tLayerStack> host;
    tRecordMaker maker;
    std::vector<tRecordLine> record;
    std::int64_t now = 3'000'000;
};

// What a device sends, in pieces at their own times (ticks from the start).
struct Piece {
    int tick;
    std::string bytes;
};
const std::vector<Piece> kSession = {
    {0, "\x10\x02hello"}, {3, "OK\r\n"}, {4, "x"}, {40, std::string(300, '\xAA')}, {41, "end"}};

std::vector<tRecordLine> Recorded() {
    Session session;
    std::size_t next = 0;
    for (int tick = 0; tick < 60; ++tick) {
        session.Tick([&]() -> std::optional<std::string> {
            if (next < kSession.size() && kSession[next].tick == tick)
                return kSession[next++].bytes;
            return std::nullopt;
        });
    }
    return session.record;
}

struct ReplayLine : RegistryFixture, testing::WithParamInterface<double> {};

TEST_P(ReplayLine, ReproducesTheSessionByteForByteWithinATick) {
    const double speed = GetParam();
    const std::vector<tRecordLine> recorded = Recorded();
    // Written out and read back, as a file is.
    std::string text = RecordHeader();
    for (const tRecordLine& line : recorded) text += RecordText(line);
    std::string error;
    const auto lines = RecordLines(text, error);
    ASSERT_TRUE(lines) << error;

    tReplay replay(*lines, tSide::A, speed);
    Session again;
    replay.Start(again.now);
    for (int tick = 0; tick < 200 && !replay.Done(); ++tick) {
        again.Tick([&]() -> std::optional<std::string> {
            const auto piece = replay.Next(again.now, true);
            if (!piece) return std::nullopt;
            return std::string(piece->begin(), piece->end());
        });
    }
    for (int tick = 0; tick < 5; ++tick) again.Tick([] { return std::optional<std::string>(); });
    ASSERT_TRUE(replay.Done());

    const std::vector<TimedByte> before = BytesOf(recorded, tSide::A);
    const std::vector<TimedByte> after = BytesOf(again.record, tSide::A);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i].byte, before[i].byte) << "byte " << i;
        if (speed == tReplay::kAsFastAsTheLine) continue;
        const double expected = static_cast<double>(before[i].us) / speed;
        EXPECT_LE(std::abs(static_cast<double>(after[i].us) - expected), kTickUs) << "byte " << i;
    }
    if (speed == tReplay::kAsFastAsTheLine) {
        EXPECT_LE(after.back().us, 5 * kTickUs) << "no pause of the record is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReplayLine, testing::Values(1.0, 2.0, 0.5, 0.0),
                         [](const auto& info) {
                             return info.param == 1.0   ? std::string("Original")
                                    : info.param == 2.0 ? std::string("TwiceAsFast")
                                    : info.param == 0.5 ? std::string("HalfAsFast")
                                                        : std::string("AsFastAsTheLine");
                         });

// A line that is busy holds a piece back; it goes once the line is free, and
// the pieces after it keep their times from the start.
TEST(Replay, APieceHeldByABusyLineGoesLateAndTheRestKeepTheirTimes) {
    std::string error;
    const auto lines = RecordLines(
        "wirelab-record 1\nA 100 01\nB 150 09\nA 200 02\nA 300 03\n! 300 A a note\n", error);
    ASSERT_TRUE(lines) << error;
    tReplay replay(*lines, tSide::A, 1);
    ASSERT_EQ(replay.Pieces(), 3u);
    replay.Start(1000);
    EXPECT_TRUE(replay.Next(1000, true));
    EXPECT_EQ(replay.NextUs(), 1100);
    EXPECT_FALSE(replay.Next(1150, false));
    EXPECT_FALSE(replay.Next(1099, true));
    EXPECT_EQ(replay.Next(1180, true)->front(), 2);
    EXPECT_EQ(replay.MostLateUs(), 80);
    EXPECT_FALSE(replay.Next(1199, true));
    EXPECT_EQ(replay.Next(1200, true)->front(), 3);
    EXPECT_TRUE(replay.Done());
    EXPECT_EQ(replay.Bytes(), 3u);
}

TEST(Replay, AMalformedRecordIsRefusedWithItsLine) {
    std::string error;
    EXPECT_FALSE(RecordLines("wirelab-record 1\nA 5 01\nA 4 02\n", error));
    EXPECT_EQ(error, "line 3: the time 4 is before the line above");
    EXPECT_FALSE(RecordLines("", error));
    EXPECT_NE(error.find("not a record"), std::string::npos);
}

}  // namespace
}  // namespace wirelab
