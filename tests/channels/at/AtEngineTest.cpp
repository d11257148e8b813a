// The AT engine as a caller meets it through both layers that run it, the
// modem layer and the SMS layer, each over tChnCom on a fake port: one job per
// case, started with ChSetBinParam and polled through the layer's numbered
// parameters. The layers differ only in their kind numbers and answer texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <tuple>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/ChnSMS.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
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
    // last look is at ms or before).
    bool RunToEnd(std::int32_t ms = 2000) {
        return PollUntil([&] { return Step() == static_cast<std::uint32_t>(tAtStep::Done); },
                         [] { tTimer::TickAll(); }, tBound::Steps(ms / tTimer::kStep));
    }

private:
    const tAtLayer& layer_;
    std::unique_ptr<TChnVirt, ChnDeleter> top_;
};

// A layer over tChnCom on a fake port, open, with a job driver.
class AtOverPort : public RegistryFixture {
protected:
    void Build(const tAtLayer& layer, const std::string& keys = "") {
        driver_ = std::make_unique<tJobDriver>(layer, layer.make());
        driver_->Configure(std::string("NAM=") + layer.type + " " + keys +
                           " | NAM=COM DEV='fake-at' BD=9600 LRB=1000");
        driver_->Open();
    }
    void TearDown() override {
        driver_.reset();
        RegistryFixture::TearDown();
    }

    tJobDriver& Driver() { return *driver_; }

    FakeSerialPort port_{"fake-at"};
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
    // The echo is upper-cased as it arrives, so it no longer equals a lower-case command.
    {"LowerCaseEcho", tJob::SendRead, "atl1m3", "atl1m3\r\r\nOK\r\n", R::OtherLine, R::OtherLine,
     "atl1m3\r"},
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

class AtEngine : public AtOverPort,
                 public ::testing::WithParamInterface<std::tuple<tAtLayer, tAtCase>> {};

TEST_P(AtEngine, AnswerGivesResult) {
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    const tAtLayer& layer = std::get<0>(GetParam());
    const tAtCase& c = std::get<1>(GetParam());
    Build(layer);
    const bool sends = c.job != tJob::Read && c.job != tJob::ReadAgain;
    if (sends) {
        port_.OnWritten([&](std::span<const std::uint8_t>) {
            port_.Feed(c.answer);
            if (c.fault == tFault::LineError) port_.InjectErrors(kLineParity);
        });
    } else {
        port_.Feed(c.answer);
    }
    if (c.fault == tFault::RefusedWrite) port_.Fail(tFakeOp::Write, tPortStatus::Failed);
    if (c.fault == tFault::HeldOutput) port_.HoldOutput(true);

    Driver().Start(c.job, c.cmd, 500);
    ASSERT_TRUE(Driver().RunToEnd());
    EXPECT_EQ(Driver().TakeResult(), static_cast<std::int32_t>(layer.modemTexts ? c.modem : c.sms));
    EXPECT_EQ(Driver().TakeResult(), 0);  // read once, then cleared
    if (c.fault != tFault::HeldOutput) {
        EXPECT_EQ(port_.TakeWrittenText(), c.written);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AtEngine,
                         ::testing::Combine(::testing::ValuesIn(kLayers),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// --- settings and waits of a job, over both layers ---------------------------------

class AtJob : public AtOverPort, public ::testing::WithParamInterface<tAtLayer> {};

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
