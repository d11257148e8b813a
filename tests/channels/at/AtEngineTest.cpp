// The AT engine as a caller meets it through both layers that run it, the
// modem layer and the SMS layer, each over tChnCom on a fake port: one job per
// case, started with ChSetBinParam and polled through the layer's numbered
// parameters. The layers differ only in their kind numbers and answer texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/ChnSMS.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PacedLine.h"
#include "tests/support/PollUntil.h"
#include "tests/support/RefusingLine.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using R = tAtResult;

// The kinds of job, in the order both layers number them.
enum class tJob { Send, Read, SendRead, SendRaw, ReadAgain };

// A layer that runs AT jobs, as these tests drive it.
struct tAtLayer {
    const char* name;
    const char* type;  // its TYP, for the parameter string
    tChnResult cls;
    std::uint16_t firstKind;  // tJob::Send; the others follow in tJob's order
    std::uint16_t stepNumber;
    std::uint16_t resultNumber;
    bool modemTexts;  // CONNECT, BUSY and NO CARRIER besides OK and ERROR
    TChnVirt* (*make)();
    TChnVirt* (*makeOver)(TChnVirt* lower);
};

const tAtLayer kModemLayer{
    "Modem",
    "MOD2",
    kMod2,
    kMod2AtSend,
    bpMod2AtStep,
    bpMod2AtResult,
    true,
    []() -> TChnVirt* { return new tChnMod2(); },
    [](TChnVirt* lower) -> TChnVirt* { return new tLayerOver<tChnMod2>(lower); }};
const tAtLayer kSmsLayer{
    "Sms",
    "SMS",
    kSms,
    kSmsAtSend,
    bpSmsAtStep,
    bpSmsAtResult,
    false,
    []() -> TChnVirt* { return new tChnSMS(); },
    [](TChnVirt* lower) -> TChnVirt* { return new tLayerOver<tChnSMS>(lower); }};
const tAtLayer kLayers[] = {kModemLayer, kSmsLayer};

void PrintTo(const tAtLayer& layer, std::ostream* os) {
    *os << layer.name;
}

// The driver of one layer's AT job; time moves only through Tick.
class tJobDriver {
public:
    tJobDriver(const tAtLayer& layer, TChnVirt* top) : layer_(layer), top_(top) {}

    TChnVirt& Top() { return *top_; }

    void Configure(const std::string& keys) {
        top_->ChSetParam(keys);
        ASSERT_EQ(top_->ChResult(), 0) << keys;
    }
    void Open() {
        top_->ChOpen();
        PollUntil([&] { return top_->ChState() == kStateOpen; }, tBound::Steps(100));
        ASSERT_EQ(top_->ChState(), kStateOpen);
        ASSERT_EQ(top_->ChResult(), 0);
    }
    void Start(tJob job, const std::string& cmd, std::int32_t timeOut, std::int32_t before = 0,
               std::int32_t after = 0) {
        tAtCmdBuff buffer;
        buffer.Cmd = cmd;
        buffer.DelayBefore = before;
        buffer.DelayAfter = after;
        buffer.TimeOut = timeOut;
        top_->ChSetBinParam(layer_.cls, Kind(job), reinterpret_cast<std::intptr_t>(&buffer));
        EXPECT_EQ(top_->ChResult(), 0);
    }
    std::uint16_t Kind(tJob job) const {
        return static_cast<std::uint16_t>(layer_.firstKind + static_cast<int>(job));
    }
    // One step of the job, then its step.
    std::uint32_t Step() { return top_->ChGetBinParam(layer_.cls, layer_.stepNumber); }
    std::int32_t TakeResult() {
        return static_cast<std::int32_t>(top_->ChGetBinParam(layer_.cls, layer_.resultNumber));
    }
    // Timer steps until the job is done; false if it is not within ms (the
    // last look is at ms or before). The far end moves on after each step.
    bool RunToEnd(std::int32_t ms = 2000) {
        return PollUntil([&] { return Step() == static_cast<std::uint32_t>(tAtStep::Done); },
                         [&] {
                             tTimer::TickAll();
                             if (onTick) onTick();
                         },
                         tBound::Steps(ms / tTimer::kStep));
    }

    std::function<void()> onTick;

private:
    const tAtLayer& layer_;
    std::unique_ptr<TChnVirt, ChnDeleter> top_;
};

// The device on the fake port: what it says reaches the layer at its pace,
// or in two pieces, the second a step after the first.
class tFarEnd {
public:
    explicit tFarEnd(FakeSerialPort& port)
        : port_(port), out_([&port](std::string_view bytes) { port.Feed(bytes); }) {
        clock_.Start();
    }
    void SetPace(tLinePace pace) { out_.SetPace(pace); }
    void Say(std::string_view bytes) { out_.Put(bytes, clock_.Count()); }
    void SayInTwo(std::string_view bytes, std::size_t first) {
        port_.Feed(bytes.substr(0, first));
        rest_ = bytes.substr(first);
    }
    void Poll() {
        port_.Feed(std::exchange(rest_, {}));
        out_.Poll(clock_.Count());
    }

private:
    FakeSerialPort& port_;
    tTimer clock_;
    tPacedBytes out_;
    std::string rest_;
};

// A layer over tChnCom on a fake port, open, with a job driver.
class AtOverPort : public RegistryFixture {
protected:
    void Build(const tAtLayer& layer, const std::string& keys = "") {
        driver_ = std::make_unique<tJobDriver>(layer, layer.make());
        driver_->Configure(std::string("NAM=") + layer.type + " " + keys +
                           " | NAM=COM DEV='fake-at' BD=9600 LRB=1000");
        driver_->Open();
        driver_->onTick = [this] { far_.Poll(); };
    }
    void TearDown() override {
        driver_.reset();
        RegistryFixture::TearDown();
    }

    tJobDriver& Driver() { return *driver_; }

    FakeSerialPort port_{"fake-at"};
    tFarEnd far_{port_};
    std::unique_ptr<tJobDriver> driver_;
};

// --- one job, its answer and its result, over both layers -----------------------

enum class tFault { None, RefusedWrite, LineError, HeldOutput };

struct tAtCase {
    const char* name;
    tJob job;
    std::string cmd;
    std::string answer;  // once the command is written; at once for a job that sends nothing
    R modem;             // the modem layer's result
    R sms;               // the SMS layer's: it knows only the OK and ERROR texts
    std::string written;
    tFault fault = tFault::None;
};

const tAtCase kCases[] = {
    {"EchoThenOk", tJob::SendRead, "ATL1M3", "ATL1M3\r\r\nOK\r\n", R::Ok, R::Ok, "ATL1M3\r"},
    // The echo and the command are compared alike, whatever case the command is written in.
    {"LowerCaseEcho", tJob::SendRead, "atl1m3", "atl1m3\r\r\nOK\r\n", R::Ok, R::Ok, "atl1m3\r"},
    // Only a to z are upper-cased: a byte above 127 reads the same in every locale.
    {"EchoWithAByteAbove127", tJob::SendRead, "AT+X=\xE9", "AT+X=\xE9\r\r\nOK\r\n", R::Ok, R::Ok,
     "AT+X=\xE9\r"},
    {"ConnectByPrefix", tJob::SendRead, "ATD1", "\r\nCONNECT 9600\r", R::Connect, R::OtherLine,
     "ATD1\r"},
    {"Busy", tJob::SendRead, "ATD1", "\r\nBUSY\r\n", R::Busy, R::OtherLine, "ATD1\r"},
    {"Error", tJob::SendRead, "ATX", "\r\nERROR\r\n", R::Error, R::Error, "ATX\r"},
    {"NoCarrierInLowerCase", tJob::SendRead, "ATD1", "\r\nno carrier\r\n", R::NoCarrier,
     R::OtherLine, "ATD1\r"},
    {"Unknown", tJob::SendRead, "AT", "\r\nRINGING\r\n", R::OtherLine, R::OtherLine, "AT\r"},
    {"LineFeedInsideALine", tJob::SendRead, "AT", "OK\n", R::TooLong, R::TooLong, "AT\r"},
    {"PartialLineAtTheTimeOut", tJob::SendRead, "AT", "OK", R::Ok, R::Ok, "AT\r"},
    {"NoAnswer", tJob::SendRead, "AT", "", R::ReceiveTimeOut, R::ReceiveTimeOut, "AT\r"},
    {"LineOfTheMostCharacters", tJob::SendRead, "AT", std::string(512, 'A') + "\r", R::OtherLine,
     R::OtherLine, "AT\r"},
    {"LineOneCharacterLonger", tJob::SendRead, "AT", std::string(513, 'A') + "\r", R::TooLong,
     R::TooLong, "AT\r"},
    {"LineWithoutEnd", tJob::SendRead, "AT", std::string(600, 'A'), R::TooLong, R::TooLong, "AT\r"},
    {"SendOnlyReadsNothing", tJob::Send, "ATZ", "\r\nERROR\r\n", R::Ok, R::Ok, "ATZ\r"},
    {"RawSendWithoutCr", tJob::SendRaw, "+++", "", R::Ok, R::Ok, "+++"},
    {"ReadWithoutSending", tJob::Read, "ATIGNORED", "\r\nBUSY\r\n", R::Busy, R::OtherLine, ""},
    {"ReadOfAnInformationLine", tJob::Read, "", "\r\n+CPIN: READY\r\n", R::OtherLine, R::OtherLine,
     ""},
    {"ReadAgainWithoutSending", tJob::ReadAgain, "", "CONNECT\r", R::Connect, R::OtherLine, ""},
    // Without the echo skip a read job takes the echo for an answer.
    {"ReadDoesNotSkipEcho", tJob::Read, "AT", "AT\r\r\nOK\r\n", R::OtherLine, R::OtherLine, ""},
    {"RefusedWrite", tJob::SendRead, "AT", "", R::SendError, R::SendError, "",
     tFault::RefusedWrite},
    {"LineErrorWhileReading", tJob::SendRead, "AT", "OK\r", R::ReceiveError, R::ReceiveError,
     "AT\r", tFault::LineError},
    {"SendNotDrainedWithinQat", tJob::SendRead, "AT", "", R::SendTimeOut, R::SendTimeOut, "",
     tFault::HeldOutput},
};

void PrintTo(const tAtCase& c, std::ostream* os) {
    *os << c.name;
}

// The answer arrives at each pace: at once, a byte a timer step, or at a line
// rate; a line may end in any step and a long one takes many.
class AtEngine : public AtOverPort,
                 public ::testing::WithParamInterface<std::tuple<tAtLayer, tAtCase, tDevicePace>> {
};

// Plays the case against a layer: the answer comes from say once the command
// is written (at once for a job that sends nothing); the result as the layer
// gives it.
std::int32_t Play(FakeSerialPort& port, tJobDriver& driver, const tAtCase& c,
                  const std::function<void(const std::string&)>& say) {
    const bool sends = c.job != tJob::Read && c.job != tJob::ReadAgain;
    if (sends) {
        port.OnWritten([&](std::span<const std::uint8_t>) {
            say(c.answer);
            if (c.fault == tFault::LineError) port.InjectErrors(kLineParity);
        });
    } else {
        say(c.answer);
    }
    if (c.fault == tFault::RefusedWrite) port.Fail(tFakeOp::Write, tPortStatus::Failed);
    if (c.fault == tFault::HeldOutput) port.HoldOutput(true);
    driver.Start(c.job, c.cmd, 500);
    // A byte a step: 600 bytes take 33 s.
    EXPECT_TRUE(driver.RunToEnd(60000));
    if (c.fault != tFault::HeldOutput) {
        EXPECT_EQ(port.TakeWrittenText(), c.written);
    }
    const std::int32_t result = driver.TakeResult();
    EXPECT_EQ(driver.TakeResult(), 0);  // read once, then cleared
    return result;
}

std::int32_t Expected(const tAtLayer& layer, const tAtCase& c) {
    return static_cast<std::int32_t>(layer.modemTexts ? c.modem : c.sms);
}

TEST_P(AtEngine, AnswerGivesResult) {
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    const tAtLayer& layer = std::get<0>(GetParam());
    const tAtCase& c = std::get<1>(GetParam());
    Build(layer);
    far_.SetPace(std::get<2>(GetParam()).answers);
    EXPECT_EQ(Play(port_, Driver(), c, [&](const std::string& a) { far_.Say(a); }),
              Expected(layer, c));
}

INSTANTIATE_TEST_SUITE_P(Answers, AtEngine,
                         ::testing::Combine(::testing::ValuesIn(kLayers),
                                            ::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(DevicePaces())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name + std::get<2>(info.param).name;
                         });

// A short answer cut at each of its bytes, the rest a timer step later, gives
// what it gives whole.
struct tSplit {
    const tAtCase* c;
    std::size_t first;  // bytes in the first piece
};

void PrintTo(const tSplit& split, std::ostream* os) {
    *os << split.c->name << " after " << split.first;
}

std::vector<tSplit> SplitsOfShortAnswers() {
    std::vector<tSplit> splits;
    for (const tAtCase& c : kCases) {
        if (c.answer.size() > 24) continue;
        for (std::size_t first = 1; first < c.answer.size(); ++first) splits.push_back({&c, first});
    }
    return splits;
}

class AtEngineSplit : public AtOverPort,
                      public ::testing::WithParamInterface<std::tuple<tAtLayer, tSplit>> {};

TEST_P(AtEngineSplit, AnswerCutAnywhereGivesTheResultOfTheWholeAnswer) {
    const tAtLayer& layer = std::get<0>(GetParam());
    const tSplit& split = std::get<1>(GetParam());
    Build(layer);
    EXPECT_EQ(Play(port_, Driver(), *split.c,
                   [&](const std::string& a) { far_.SayInTwo(a, split.first); }),
              Expected(layer, *split.c));
}

INSTANTIATE_TEST_SUITE_P(Splits, AtEngineSplit,
                         ::testing::Combine(::testing::ValuesIn(kLayers),
                                            ::testing::ValuesIn(SplitsOfShortAnswers())),
                         [](const auto& info) {
                             const tSplit& split = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + split.c->name +
                                    "After" + std::to_string(split.first);
                         });

// --- one command after another, answered at the line rate ---------------------------

class AtSequence : public AtOverPort,
                   public ::testing::WithParamInterface<std::tuple<tAtLayer, tDevicePace>> {
protected:
    void SetUp() override {
        AtOverPort::SetUp();
        Build(std::get<0>(GetParam()));
        far_.SetPace(std::get<1>(GetParam()).answers);
        port_.OnWritten([this](std::span<const std::uint8_t> bytes) {
            const std::string line(bytes.begin(), bytes.end());
            const auto answer = answers_.find(line);
            if (answer != answers_.end()) far_.Say(line + answer->second);
        });
    }
    // The answer (after the echo) to a command line as the layer writes it.
    void Answer(const std::string& line, const std::string& answer) { answers_[line] = answer; }
    std::int32_t Run(tJob job, const std::string& cmd) {
        Driver().Start(job, cmd, 500);
        EXPECT_TRUE(Driver().RunToEnd(10000));
        return Driver().TakeResult();
    }

    std::map<std::string, std::string> answers_;
};

// An information line and the final OK after it are one answer: the OK is
// not the answer of the command after it.
TEST_P(AtSequence, ACommandIsReadUpToItsFinalResultCode) {
    Answer("ATI\r", "\r\nACME MODEM 1\r\n\r\nOK\r\n");
    Answer("ATX9\r", "\r\nERROR\r\n");
    EXPECT_EQ(Run(tJob::SendRead, "ATI"), static_cast<std::int32_t>(R::Ok));
    EXPECT_EQ(Run(tJob::SendRead, "ATX9"), static_cast<std::int32_t>(R::Error));
}

// The OK of a command sent without reading its answer comes while the next
// command is on its way: it is that command's, not the next one's.
TEST_P(AtSequence, TheAnswerOfACommandSentWithoutReadingIsNotTheNextOnes) {
    Answer("ATZ\r", "\r\nOK\r\n");
    Answer("ATX9\r", "\r\nERROR\r\n");
    EXPECT_EQ(Run(tJob::Send, "ATZ"), static_cast<std::int32_t>(R::Ok));
    EXPECT_EQ(Run(tJob::SendRead, "ATX9"), static_cast<std::int32_t>(R::Error));
}

INSTANTIATE_TEST_SUITE_P(Paces, AtSequence,
                         ::testing::Combine(::testing::ValuesIn(kLayers),
                                            ::testing::ValuesIn(DevicePaces())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// --- settings and waits of a job, over both layers ---------------------------------

class AtJob : public AtOverPort, public ::testing::WithParamInterface<tAtLayer> {};

// Asking the step of a fresh layer runs no job of its own: what the device
// said unasked stays where it is.
TEST_P(AtJob, AFreshLayerIsDoneAndIdle) {
    Build(GetParam());
    port_.Feed("\r\nRING\r\n");
    EXPECT_EQ(Driver().Step(), static_cast<std::uint32_t>(tAtStep::Done));
    EXPECT_EQ(Driver().TakeResult(), static_cast<std::int32_t>(R::Ok));
    tTimer::TickAll();
    EXPECT_EQ(Driver().Step(), static_cast<std::uint32_t>(tAtStep::Done));
    EXPECT_EQ(port_.Unread(), 8u);
    EXPECT_EQ(port_.TakeWrittenText(), "");
}

TEST_P(AtJob, AnEmptyOkTextMatchesEveryAnswer) {
    Build(GetParam(), "OKS=''");
    port_.OnWritten([&](std::span<const std::uint8_t>) { port_.Feed("BUSY\r"); });
    Driver().Start(tJob::SendRead, "AT", 500);
    ASSERT_TRUE(Driver().RunToEnd());
    EXPECT_EQ(Driver().TakeResult(), 0);
}

TEST_P(AtJob, AFlowLineThatIsOffEndsTheJobAtOnceWithAZeroTimeOut) {
    Build(GetParam(), "SFC=CTS");
    port_.SetModemLines(0);
    Driver().Start(tJob::SendRead, "AT", 0);
    EXPECT_EQ(Driver().Step(), 8u);
    EXPECT_EQ(Driver().TakeResult(), static_cast<std::int32_t>(R::SendTimeOut));
    EXPECT_EQ(port_.TakeWrittenText(), "");
}

TEST_P(AtJob, AFlowLineComingOnLetsTheCommandGo) {
    Build(GetParam(), "SFC=DSR");
    port_.SetModemLines(0);
    port_.OnWritten([&](std::span<const std::uint8_t>) { port_.Feed("OK\r"); });
    Driver().Start(tJob::SendRead, "AT", 1000);
    for (int step = 0; step < 9; ++step) tTimer::TickAll();  // 495 ms
    EXPECT_EQ(Driver().Step(), 2u);
    port_.SetModemLines(kModemDSR);
    ASSERT_TRUE(Driver().RunToEnd(1000));
    EXPECT_EQ(Driver().TakeResult(), 0);
    EXPECT_EQ(port_.TakeWrittenText(), "AT\r");
}

TEST_P(AtJob, DelaysBeforeAndAfterAreWaited) {
    Build(GetParam());
    port_.OnWritten([&](std::span<const std::uint8_t>) { port_.Feed("OK\r"); });
    Driver().Start(tJob::SendRead, "ATZ", 500, 300, 300);
    for (int step = 0; step < 5; ++step) {  // 275 ms < 300 ms
        tTimer::TickAll();
        EXPECT_EQ(Driver().Step(), 0u);
    }
    EXPECT_EQ(port_.TakeWrittenText(), "");
    tTimer::TickAll();
    EXPECT_EQ(Driver().Step(), 4u);  // sending ends the call
    EXPECT_EQ(port_.TakeWrittenText(), "ATZ\r");
    EXPECT_EQ(Driver().Step(), 5u);  // the fake port sends at once
    for (int step = 0; step < 5; ++step) {
        tTimer::TickAll();
        EXPECT_EQ(Driver().Step(), 5u);
    }
    tTimer::TickAll();
    EXPECT_EQ(Driver().Step(), 8u);
    EXPECT_EQ(Driver().TakeResult(), 0);
}

// A line below whose sends never complete.
struct tBusyLine : ScriptedLine {
    std::uint16_t ChSendReady() override { return 1; }
};

// A job that sends nothing waits for an earlier send to go out, but no longer
// than QAT.
TEST_P(AtJob, AReadWaitsAtMostQatForAnEarlierSend) {
    tJobDriver driver(GetParam(), GetParam().makeOver(new tBusyLine));
    driver.Configure("QAT=330");
    driver.Open();
    driver.Start(tJob::Read, "", 5000);
    for (int step = 0; step < 5; ++step) {  // 275 ms < 330 ms
        tTimer::TickAll();
        EXPECT_EQ(driver.Step(), 3u);
    }
    ASSERT_TRUE(driver.RunToEnd(330));
    EXPECT_EQ(driver.TakeResult(), static_cast<std::int32_t>(R::SendTimeOut));
}

INSTANTIATE_TEST_SUITE_P(Layers, AtJob, ::testing::ValuesIn(kLayers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab
