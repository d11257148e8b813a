// What a channel's list shows of its traffic: lines broken by the line break
// rule, time stamps from a clock the test moves, sent messages echoed, and
// the scroll-back store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "bench/core/ChannelDisplay.h"
#include "bench/core/DisplayOptions.h"
#include "bench/core/LineStore.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/bench/core/FakeViews.h"
#include "tests/support/FakeClock.h"

namespace wirelab::test {
namespace {

// What happens at one moment: bytes of one read (none: only a tick).
struct Step {
    int atMs;
    std::string bytes;
};

struct BreakCase {
    const char* name;
    bool onLineFeed;
    int gapMs;
    std::vector<Step> steps;
    std::vector<std::string> rows;  // the raw rows shown after the last step
};

std::ostream& operator<<(std::ostream& out, const BreakCase& c) {
    return out << c.name;
}

class LineBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreak, CutsRawDataIntoRowsWithoutLosingAByte) {
    const BreakCase& c = GetParam();
    SetDefaultDisplayOptions();
    SetBreakOnLineFeed(c.onLineFeed);
    SetBreakGapMs(c.gapMs);
    FakeClock clock;
    FakeList list;
    tChannelDisplay display(&list);
    for (const Step& step : c.steps) {
        clock.us = FakeClock::kStartUs + std::int64_t{step.atMs} * 1000;
        const auto* data = reinterpret_cast<const std::uint8_t*>(step.bytes.data());
        if (!step.bytes.empty()) display.Received(data, step.bytes.size(), true);
        display.Tick();
    }
    std::vector<std::string> rows;
    for (const tListRow& row : list.rows) rows.push_back(row.bytes);
    EXPECT_EQ(rows, c.rows);
    SetDefaultDisplayOptions();
}

const std::string k300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rules, LineBreak,
    ::testing::Values(
        BreakCase{"EachReadIsARow",
                  false,
                  0,
                  {{0, "OK\r\nREA"}, {10, "DY\r\n"}},
                  {"OK\r\nREA", "DY\r\n"}},
        BreakCase{"ARowEndsAfterLF",
                  true,
                  0,
                  {{0, "OK\r\nREA"}, {10, "DY\r\n"}},
                  {"OK\r\n", "READY\r\n"}},
        BreakCase{"WithoutLFARowWaits", true, 0, {{0, "abc"}, {5000, ""}}, {}},
        BreakCase{"AGapEndsARow",
                  false,
                  50,
                  {{0, "ab"}, {20, "cd"}, {69, ""}, {70, ""}, {200, "ef"}, {249, ""}, {250, ""}},
                  {"abcd", "ef"}},
        BreakCase{"BytesAfterTheGapStartANewRow", false, 50, {{0, "ab"}, {60, "cd"}}, {"ab"}},
        BreakCase{"LFAndGapTogether", true, 50, {{0, "a\nb"}, {100, ""}}, {"a\n", "b"}},
        BreakCase{"ALongLineGoesOnInTheNextRow", true, 0, {{0, k300}}, {std::string(255, 'x')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineBreakRule, ARowKeptUnderARuleNoLongerChosenGoesOutAtTheNextTick) {
    SetDefaultDisplayOptions();
    SetBreakOnLineFeed(true);
    FakeClock clock;
    FakeList list;
    tChannelDisplay display(&list);
    const std::string text = "ab";
    display.Received(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true);
    display.Tick();
    EXPECT_TRUE(list.rows.empty());
    SetBreakOnLineFeed(false);
    display.Tick();
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].bytes, "ab");
    SetDefaultDisplayOptions();
}

// --- time stamps ------------------------------------------------------------------

struct StampCase {
    tTimeStamps stamps;
    std::vector<std::string> lines;
};

class TimeStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimeStamp, StartsEachLineWithTheTimeItsFirstByteCame) {
    SetDefaultDisplayOptions();
    SetTimeStamps(GetParam().stamps);
    SetBreakOnLineFeed(true);
    DataFormat = 0;
    FakeClock clock;
    FakeList list;
    tChannelDisplay display(&list);
    const auto feed = [&](const std::string& bytes) {
        display.Received(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true);
    };
    feed("OK");
    clock.Advance(30);
    feed("\r\n");  // the row began 30 ms before it ended
    clock.Advance(90);
    feed("READY\r\n");
    clock.Advance(1);
    display.Note("a note");
    EXPECT_EQ(list.lines, GetParam().lines);
    SetDefaultDisplayOptions();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimeStamp,
    ::testing::Values(StampCase{tTimeStamps::Off, {R"(OK\r\n)", R"(READY\r\n)", "a note"}},
                      StampCase{tTimeStamps::TimeOfDay,
                                {R"([12:34:56.789] OK\r\n)", R"([12:34:56.909] READY\r\n)",
                                 "[12:34:56.910] a note"}},
                      StampCase{
                          tTimeStamps::SincePrevious,
                          {R"([+0 ms] OK\r\n)", R"([+120 ms] READY\r\n)", "[+1 ms] a note"}}));

// A long note was cut at 255 characters, in the list and in captures alike;
// it goes on, under its data, on the next line.
TEST(RowText, MarksASentRowAndWrapsOnlyTheDataPart) {
    const tListRow sent{tRowKind::Sent, true, "12", 0, 0};
    EXPECT_EQ(RowText(sent, 1, tTimeStamps::Off), "TX  $31 $32");
    const tListRow note{tRowKind::Note, false, std::string(300, 'n'), 3723004, 5};
    const std::vector<std::string> lines = RowLines(note, 1, tTimeStamps::TimeOfDay);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[01:02:03.004] " + std::string(255, 'n'));
    EXPECT_EQ(lines[1], std::string(15, ' ') + kContinuationMark + std::string(45, 'n'));
    EXPECT_EQ(RowText(note, 1, tTimeStamps::TimeOfDay), lines[0] + '\n' + lines[1]);
}

TEST(RowText, ADatedStampIsIso8601WithMillisecondsAndTheOffset) {
    const char* zone = std::getenv("TZ");
    const std::string before = zone != nullptr ? zone : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    tListRow row{tRowKind::Received, true, "A"};
    row.epochMs = test::FakeClock::kStartEpochMs;  // 2024-05-17 12:34:56.789 UTC
    EXPECT_EQ(RowText(row, 1, tTimeStamps::Dated), "[2024-05-17T14:34:56.789+02:00]  $41");
    row.epochMs -= 134LL * 24 * 3600 * 1000;  // 2024-01-04: winter time
    EXPECT_EQ(RowText(row, 1, tTimeStamps::Dated), "[2024-01-04T13:34:56.789+01:00]  $41");
    if (zone != nullptr)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// --- the scroll-back store ---------------------------------------------------------

TEST(LineStore, KeepsTheNewestRowsUpToItsLimitAndCountsTheRest) {
    tLineStore store(3);
    for (int i = 0; i < 5; ++i) {
        store.Append({tRowKind::Received, false, std::to_string(i)});
        store.DropExcess();
    }
    ASSERT_EQ(store.Size(), 3u);
    EXPECT_EQ(store.Dropped(), 2u);
    EXPECT_EQ(store.At(0).bytes, "2");
    EXPECT_EQ(store.At(2).bytes, "4");
    store.SetLimit(1);
    EXPECT_EQ(store.DropExcess(), 2u);
    EXPECT_EQ(store.At(0).bytes, "4");
    EXPECT_EQ(store.Dropped(), 4u);
    store.SetLimit(0);
    EXPECT_EQ(store.Limit(), 1u);
    store.Clear();
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Dropped(), 0u);
}

// --- echo of sent messages ---------------------------------------------------------

struct Echo : BenchFixture {
    void Connect(std::uint8_t hierarchy) {
        Create(hierarchy);
        InitBoth();
        ASSERT_TRUE(BothConnected());
    }
};

TEST_F(Echo, SentMessagesShowInTheSendersListOnlyWhenAsked) {
    Connect(0x11);
    a->SendChn();
    ASSERT_TRUE(TickUntil([&] { return vb.list.lines.size() == 1; }));
    EXPECT_TRUE(va.list.lines.empty());

    SetEchoSent(true);
    a->SendChn();
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"TX  $31 $32 $33"});
    EXPECT_EQ(va.list.rows[0].kind, tRowKind::Sent);
    ASSERT_TRUE(TickUntil([&] { return vb.list.lines.size() == 2; }));
    EXPECT_EQ(vb.list.lines[1], " $31 $32 $33") << "what arrives is not marked";
}

TEST_F(Echo, ARefusedSendIsNotEchoed) {
    Connect(0x01);
    SetEchoSent(true);
    va.entry.raw = std::string(1000, 'x');  // one more than the line holds
    a->SendChn();
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"Send Error in MBOX \"Global Error\""});
}

// A LECOM record sent shows as the far end shows it.
TEST_F(Echo, LECOMRecordsEchoAsTheFarEndShowsThem) {
    Connect(0x21);
    SetEchoSent(true);
    va.entry.code = "1000";
    va.entry.request = tLecomRequest::Write;
    va.entry.type = tLecomValueType::Long;
    va.entry.value = "5";
    a->SendChn();
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"TX Write   Code:1000  SubCode:0  Long 5"});
    ASSERT_TRUE(TickUntil([&] { return !vb.list.lines.empty(); }));
    EXPECT_EQ(vb.list.lines[0], "Write   Code:1000  SubCode:0  Long 5");
    b->SendChn();  // ACK
    EXPECT_EQ(vb.list.lines.back(), "TX Reply: ACK");
}

// --- error lines with the stack's detail ---------------------------------------------

struct DetailCase {
    const char* hw;
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const DetailCase& c) {
    return out << c.hw;
}

class ErrorDetailLine : public BenchFixture, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(ErrorDetailLine, SaysWhatWentWrong) {
    Create(0x00);
    va.hw.text = GetParam().hw;
    a->InitChn();
    ASSERT_TRUE(TickUntil([&] { return !va.list.lines.empty(); }));
    EXPECT_EQ(va.list.lines[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, ErrorDetailLine,
    ::testing::Values(
        DetailCase{"NAM=COM COM=1 BD=96OO BIT=8",
                   "ChSetParam Error in COM \"ParamString Error\": BD=96OO"},
        DetailCase{"NAM=COM DEV='/dev/wirelab-no-such-tty'",
                   "ChConnect Error in COM \"Connect Error\": /dev/wirelab-no-such-tty: No such "
                   "file or directory"},
        DetailCase{"NAM=COM DEV='/proc/self/status'",
                   "ChConnect Error in COM \"Connect Error\": /proc/self/status: not a terminal"}));

}  // namespace
}  // namespace wirelab::test
