// The raw message entry's options on the wire: escapes, hex entry, line
// endings, repeated sends and the history, over the simulated line (channel
// A sends into MailBox2, which nobody reads, so every byte sent stays there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "channels/mbox/ChnMBox.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerialPort.h"

namespace wirelab::test {
namespace {

using namespace std::string_literals;

struct SendingA : BenchFixture {
    // The bench clock moves with the stopwatch, as on the screen.
    void Tick() {
        BenchFixture::Tick();
        clock.Advance(tTimer::kStep);
    }
    void SetUp() override {
        BenchFixture::SetUp();
        Create(0x01);
        a->InitChn();
        ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    }
    std::string Sent() {
        std::string bytes;
        while (MailBox2->DataCount() > 0) bytes += static_cast<char>(MailBox2->Get());
        return bytes;
    }
    void Send(const std::string& typed) {
        va.entry.raw = typed;
        a->SendChn();
    }
    FakeClock clock;
};

struct WireCase {
    const char* name;
    tChannelOptions options;
    std::uint8_t format;
    const char* typed;
    std::string wire;
};

tChannelOptions With(bool escapes, bool hex, tLineEnding ending) {
    tChannelOptions options;
    options.Escapes = escapes;
    options.HexEntry = hex;
    options.Ending = ending;
    return options;
}

class OnTheWire : public SendingA, public ::testing::WithParamInterface<WireCase> {};

TEST_P(OnTheWire, TheEntryOptionsGiveExactlyTheseBytes) {
    a->SetOptions(GetParam().options);
    DataFormat = GetParam().format;
    Send(GetParam().typed);
    EXPECT_TRUE(va.messages.shown.empty()) << va.messages.shown.front();
    EXPECT_EQ(Sent(), GetParam().wire);
}

using E = tLineEnding;

INSTANTIATE_TEST_SUITE_P(
    Options, OnTheWire,
    ::testing::Values(
        WireCase{"Defaults", {}, 1, "a\\x00 \u00E9", "a\\x00 \xE9"},
        WireCase{"Escapes", With(true, false, E::None), 1, "\\x10\\x02A\\x00\\x10\\x03\\r\\n",
                 "\x10\x02"
                 "A\0\x10\x03\r\n"s},
        WireCase{"HexEntry", With(false, true, E::None), 1, "10 01 02 FF 00",
                 "\x10\x01\x02\xFF\0"s},
        WireCase{"HexEntryOverEscapes", With(true, true, E::Cr), 1, "5c 78", "\\x\r"},
        WireCase{"HexEntryOnlyInHex", With(false, true, E::None), 0, "10 01", "10 01"},
        WireCase{"CrLf", With(false, false, E::CrLf), 2, "ATZ", "ATZ\r\n"},
        WireCase{"LfAfterEscapes", With(true, false, E::Lf), 1, "\\t", "\t\n"}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return info.param.name; });

TEST_F(SendingA, ACharacterBeyondLatin1IsRefusedNotSentAsAQuestionMark) {
    Send("\u20AC=5");
    ASSERT_EQ(va.messages.shown.size(), 1u);
    EXPECT_EQ(va.messages.shown[0],
              "Character not in Latin-1\nMessage A: \"\u20AC\" (U+20AC) at position 1 has no "
              "Latin-1 byte. For its UTF-8 bytes type \\xE2\\x82\\xAC with Escapes on.");
    EXPECT_EQ(Sent(), "");
    a->SetOptions(With(true, false, E::None));
    Send("\\xE2\\x82\\xAC=5");
    EXPECT_EQ(Sent(), "\xE2\x82\xAC=5") << "the hint works";
}

TEST_F(SendingA, AMalformedEscapeOrHexTextIsRefusedWithItsPosition) {
    a->SetOptions(With(true, false, E::CrLf));
    Send("AT\\q");
    a->SetOptions(With(false, true, E::None));
    Send("10 0");
    EXPECT_EQ(
        va.messages.shown,
        (std::vector<std::string>{
            "Malformed escape\nMessage A, position 3: unknown escape \\q (known: \\r \\n "
            "\\t \\\\ \\\" \\xNN)",
            "Malformed hex bytes\nMessage A, position 4: an odd number of hexadecimal digits"}));
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(a->History().Entries().empty()) << "refused texts are not kept";
}

TEST_F(SendingA, TheHistoryKeepsTheTextsAsTyped) {
    a->SetOptions(With(true, false, E::None));
    Send("one\\r");
    Send("two");
    EXPECT_EQ(a->History().Entries(), (std::deque<std::string>{"one\\r", "two"}));
}

TEST_F(SendingA, ARepeatedSendGoesOutEveryIntervalUntilSwitchedOff) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = 3 * tTimer::kStep;
    a->SetOptions(options);
    Send("x");
    EXPECT_TRUE(a->Repeating());
    for (int i = 0; i < 10; ++i) Tick();  // one stopwatch step per tick
    EXPECT_EQ(Sent(), "xxxx");
    options.Repeat = false;
    a->SetOptions(options);
    EXPECT_FALSE(a->Repeating());
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(va.list.lines.empty()) << "switching it off is no error";
}

// The repeat sends what the edit holds, but only the user's sends are kept:
// browsing the history while it repeats stays where the user is.
TEST_F(SendingA, ARepeatedSendLeavesTheHistoryAsTheUserMadeIt) {
    Send("one");
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = tTimer::kStep;
    a->SetOptions(options);
    Send("two");
    EXPECT_EQ(a->History().Older("draft"), "two");
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Sent(), "onetwotwotwotwotwo");
    EXPECT_EQ(a->History().Older("two"), "one") << "browsing went on from where it was";
    EXPECT_EQ(a->History().Entries(), (std::deque<std::string>{"one", "two"}));
}

TEST_F(SendingA, ARepeatedSendStopsAtARefusal) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = tTimer::kStep;
    a->SetOptions(options);
    Send("x");
    va.entry.raw = "\u20AC";
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_FALSE(a->Repeating());
    EXPECT_EQ(va.messages.shown.size(), 1u) << "one message, not one per interval";
    EXPECT_EQ(va.list.lines, std::vector<std::string>{"Repeat stopped: Character not in Latin-1"});
    EXPECT_EQ(Sent(), "x");
}

TEST_F(SendingA, ARepeatedSendStopsAtASendError) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = tTimer::kStep;
    a->SetOptions(options);
    Send(std::string(400, 'x'));  // the line holds 999 bytes: the third is refused
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_FALSE(a->Repeating());
    EXPECT_EQ(va.list.lines, (std::vector<std::string>{"Send Error in MBOX \"Global Error\"",
                                                       "Repeat stopped: send error"}));
    Sent();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Sent(), "") << "nothing goes out after the error";
}

TEST_F(SendingA, AnIntervalOutOfRangeIsHeldToItsRange) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = 0;
    a->SetOptions(options);
    EXPECT_EQ(a->Options().RepeatMs, kRepeatMsMin);
    options.RepeatMs = kRepeatMsMax + 1;
    a->SetOptions(options);
    EXPECT_EQ(a->Options().RepeatMs, kRepeatMsMax);
}

TEST_F(SendingA, WithoutTheOptionASendGoesOutOnce) {
    Send("x");
    EXPECT_FALSE(a->Repeating());
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(Sent(), "x");
}

// The window's own timer asks for the repeat to the millisecond; the sends
// keep the interval set, not the stopwatch's 55 ms steps (20 ms went out
// every 55, 60 every 110, 1000 every 1045).
class RepeatInterval : public SendingA, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(RepeatInterval, IsKeptToTheMillisecond) {
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = GetParam();
    a->SetOptions(options);
    Send("x");
    Sent();
    std::vector<std::int64_t> sentAtMs;
    const std::int64_t start = clock.us;
    for (int ms = 1; sentAtMs.size() < 5 && ms <= 10 * GetParam(); ++ms) {
        clock.Advance(1);
        if (ms % tTimer::kStep == 0) tTimer::TickAll();
        if (ms % 10 == 0) a->MakeChn();
        const std::optional<std::int64_t> due = a->UsUntilRepeat();
        ASSERT_TRUE(due.has_value());
        if (*due == 0) a->RepeatTick();
        if (!Sent().empty()) sentAtMs.push_back((clock.us - start) / 1000);
    }
    const std::int64_t n = GetParam();
    EXPECT_EQ(sentAtMs, (std::vector<std::int64_t>{n, 2 * n, 3 * n, 4 * n, 5 * n}));
}

INSTANTIATE_TEST_SUITE_P(Ms, RepeatInterval, ::testing::Values(10, 20, 60, 1000));

// A line slower than the interval: each repeat waits until the line has taken
// the one before, and none is lost or piled up behind it.
using RepeatOverALine = BenchFixture;

TEST_F(RepeatOverALine, WaitsForASlowLineAndSendsOnePerMessageItTook) {
    FakeClock clock;
    FakeSerialPort port("fake-slow-line");
    Create(0x00);
    va.hw.text = "NAM=COM DEV='fake-slow-line' BD=300 LRB=100";
    port.HoldOutput(true);
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    tChannelOptions options;
    options.Repeat = true;
    options.RepeatMs = 20;
    a->SetOptions(options);
    va.entry.raw = "ping";
    a->SendChn();
    ASSERT_EQ(port.TakeWrittenText(), "ping");
    // 3 ms steps; the line takes a message every 100 ms.
    int taken = 0;
    for (int ms = 3; ms <= 1000; ms += 3) {
        clock.Advance(3);
        if (ms % 100 < 3) {
            port.DrainOutput();
            ++taken;
        }
        a->MakeChn();
        a->RepeatTick();
    }
    std::string expected;
    for (int i = 0; i < taken; ++i) expected += "ping";
    EXPECT_EQ(port.TakeWrittenText(), expected);
    EXPECT_TRUE(a->Repeating());
    EXPECT_EQ(LinesStartingWith("ChSend"), 0);
    EXPECT_EQ(LinesStartingWith("Send"), 0);
}

}  // namespace
}  // namespace wirelab::test
