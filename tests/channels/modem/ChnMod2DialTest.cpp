// The modem layer's connection machine and data path against scripted Hayes
// modems: dialling, answering, hang-up and rebuilding a lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "channels/modem/ChnMod2.h"
#include "tests/channels/modem/ModemFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/PollUntil.h"
#include "tests/support/RefusingLine.h"
#include "tests/support/SimLine.h"
#include "tests/support/Watchdog.h"

namespace wirelab {
namespace {

using S = tModemState;

// The states from the first time `from` was seen on, up to and including the
// next time `to` was seen after it.
std::vector<S> Between(const std::vector<S>& states, S from, S to) {
    const auto start = std::find(states.begin(), states.end(), from);
    if (start == states.end()) return {};
    const auto stop = std::find(start + 1, states.end(), to);
    return {start, stop == states.end() ? stop : stop + 1};
}

// --- dialling ------------------------------------------------------------------------

TEST_F(OneModem, BusyWithOneAttemptHangsUpAndStartsAgainWithoutPause) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().ScriptDial({{"BUSY", 3000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.Modem().Dials() == 2; }, 30000));  // well before DBU (60 s)
    // Hang-up by DTR, then the whole cycle from state 10 with the DTR pulse.
    EXPECT_EQ(Between(a.States(), S::DialAnswer1, S::DialAnswer1),
              (std::vector<S>{S::DialAnswer1, S::HwHangUpLow, S::HwHangUpHigh, S::CycleStart,
                              S::HwInitHigh, S::HwInitLow, S::HwInitHighAgain, S::Init1Answer,
                              S::Init2Answer, S::Init3Answer, S::DialAnswer1}));
    EXPECT_FALSE(a.Visited(S::DialPause));
    EXPECT_TRUE(a.Results().empty());
    EXPECT_EQ(a.Top().ChState(), 1);
}

TEST_F(OneModem, BusyBusyConnectWithThreeAttemptsPausesTwiceAndReinitialises) {
    a.Build(kBenchMaster + " PNN='42' REP=3 DBU=3000");
    a.Modem().ScriptDial({{"BUSY", 3000}});
    a.Modem().ScriptDial({{"BUSY", 3000}});
    a.Modem().ScriptDial({{"CONNECT 9600", 3000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::DialPause; }));
    Run(3000 - tTimer::kStep);
    EXPECT_EQ(a.State(), S::DialPause);  // the pause lasts DBU
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_EQ(
        Between(a.States(), S::DialAnswer1, S::Connected),
        (std::vector<S>{S::DialAnswer1, S::DialPause, S::FirstInit, S::Init1Answer, S::Init2Answer,
                        S::Init3Answer, S::DialAnswer1, S::DialPause, S::FirstInit, S::Init1Answer,
                        S::Init2Answer, S::Init3Answer, S::DialAnswer1, S::Connected}));
    EXPECT_EQ(a.Modem().Commands(),
              (std::vector<std::string>{"ATZ", "ATL1M3", "ATS0=1", "ATD42", "ATZ", "ATL1M3",
                                        "ATS0=1", "ATD42", "ATZ", "ATL1M3", "ATS0=1", "ATD42"}));
    EXPECT_FALSE(a.Visited(S::HwHangUpLow));  // BUSY is no reason to hang up
    EXPECT_TRUE(a.Results().empty());
    EXPECT_EQ(a.Top().ChState(), 2);
}

TEST_F(OneModem, OkThenUnknownThenConnectAcrossSecondAndThirdWait) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().ScriptDial({{"OK", 1000}, {"RINGING", 3000}, {"CONNECT 9600", 5000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_EQ(Between(a.States(), S::DialAnswer1, S::Connected),
              (std::vector<S>{S::DialAnswer1, S::DialAnswer2, S::DialAnswer3, S::Connected}));
    EXPECT_TRUE(a.Results().empty());
    EXPECT_EQ(a.Modem().Dials(), 1);
}

TEST_F(OneModem, WithoutSecondWaitTheFirstOkIsAFailedDial) {
    a.Build(kBenchMaster + " PNN='42' QD2=0");
    a.Modem().ScriptDial({{"OK", 1000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.Modem().Dials() == 2; }, 30000));
    EXPECT_EQ(Between(a.States(), S::DialAnswer1, S::HwHangUpLow),
              (std::vector<S>{S::DialAnswer1, S::HwHangUpLow}));
    EXPECT_FALSE(a.Visited(S::DialAnswer2));
    EXPECT_TRUE(a.Results().empty());
}

TEST_F(OneModem, NoAnswerIsRetriedOnceThenDialNumberError) {
    a.Build(kBenchMaster + " PNN='42' QD1=2000");
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.Modem().Dials() == 1; }));
    Run(2000 - tTimer::kStep);
    EXPECT_EQ(a.Modem().Dials(), 1);
    Step();  // QD1 over: AT result 23, the same dial once more
    EXPECT_EQ(a.Modem().Dials(), 2);
    EXPECT_TRUE(a.Results().empty());
    Run(2000 - tTimer::kStep);
    EXPECT_TRUE(a.Results().empty());
    Step();
    EXPECT_EQ(a.Results(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrDial}));
    EXPECT_EQ(a.Top().ChResultStr(a.Results()[0]), "Dial Number Error");
    EXPECT_EQ(a.State(), S::HwHangUpLow);  // a failed dial hangs up
    EXPECT_EQ(a.Top().ChState(), 1);
}

TEST_F(OneModem, ConnectWithoutCarrierIsNotCdAfterOneSecond) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().SetCarrierOnConnect(false);
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::CarrierWait; }));
    Run(1000 - tTimer::kStep);
    EXPECT_EQ(a.State(), S::CarrierWait);
    Step();
    EXPECT_EQ(a.Results(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrNotCD}));
    EXPECT_EQ(a.State(), S::HwHangUpLow);
    EXPECT_FALSE(a.Modem().OnLine());  // the DTR drop hung the modem up
    EXPECT_EQ(a.Modem().DtrHangUps(), 1);
    ASSERT_TRUE(RunUntil([&] { return a.Modem().Dials() == 2; }));  // a new cycle
    EXPECT_EQ(a.Top().ChState(), 1);
}

TEST_F(OneModem, MasterWithoutPhoneNumberReportsItAndStaysOpen) {
    a.Build(kBenchMaster);
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Count(a.Modem().Commands(), "ATZ") == 2; }));
    EXPECT_EQ(a.Results(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrNoPhoneNumber}));
    EXPECT_EQ(a.Modem().Dials(), 0);
    EXPECT_EQ(a.Top().ChState(), 1);
}

TEST_F(OneModem, ErrorAnswerToAnInitStringIsAccepted) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().Script("ATL1M3", {{"ERROR"}});
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_TRUE(a.Results().empty());
}

TEST_F(OneModem, SilentInitStringIsRetriedOnceThenReported) {
    a.Build(kBenchMaster + " PNN='42' QCA=1000");
    a.Modem().Script("ATS0=1", {});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return !a.Results().empty(); }));
    EXPECT_EQ(a.Results(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrInit3}));
    EXPECT_EQ(Count(a.Modem().Commands(), "ATS0=1"), 2);
    EXPECT_EQ(a.Modem().Dials(), 0);
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::HwInitLow; }));  // hang-up, then a new cycle
}

TEST_F(OneModem, ModemWithoutEchoConnectsAlike) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().SetEcho(false);
    a.Modem().ScriptDial({{"CONNECT 9600", 500}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_TRUE(a.Results().empty());
}

TEST_F(OneModem, ReceiveQueryOfAConnectingMasterStartsANewCycle) {
    a.Build(kBenchMaster + " PNN='42'");
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::DialAnswer1; }));
    EXPECT_EQ(a.Top().ChReceiveReady(), 1);
    EXPECT_EQ(a.State(), S::HwHangUpLow);
    EXPECT_EQ(a.Top().ChReady(), 10);
}

TEST_F(OneModem, ReceiveQueryOfAnOpenMasterDoesNotDial) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Open();
    EXPECT_EQ(a.Top().ChReceiveReady(), 1);
    Run(5000);
    EXPECT_EQ(a.State(), S::Open);
    EXPECT_TRUE(a.Modem().Commands().empty());
}

// The state word stays 2 while disconnecting, so a caller may go on asking
// for received data; the carrier it drops itself must not turn into a redial.
TEST_F(OneModem, DisconnectEndsOpenWhileReceivingIsPolled) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Top().ChDisConnect();
    ASSERT_TRUE(RunUntil([&] {
        a.Top().ChReceiveReady();
        a.Top().ChSendReady();
        return a.Top().ChReady() == 1;
    }));
    Run(5000);
    EXPECT_EQ(a.State(), S::Open);
    EXPECT_EQ(a.Modem().Dials(), 1);
}

TEST_F(OneModem, ConnectOnClosedOrConnectedLayerIsNotOpen) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Top().ChConnect();
    EXPECT_EQ(a.Top().ChResult(), kMod2 | kNotOpen);
    EXPECT_EQ(a.Top().ReadyWord(), 0);
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Top().ChConnect();
    EXPECT_EQ(a.Top().ChResult(), kMod2 | kNotOpen);
    EXPECT_EQ(a.State(), S::Connected);
}

// --- hang-up ---------------------------------------------------------------------------

TEST_F(OneModem, DisconnectWhileDiallingHangsUpByDtrAndEndsOpen) {
    a.Build(kBenchMaster + " PNN='42'");
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::DialAnswer1; }));
    a.Top().ChDisConnect();
    EXPECT_EQ(a.Top().ReadyWord(), 30);
    ASSERT_TRUE(RunUntil([&] { return a.Top().ChReady() == 1; }));
    EXPECT_EQ(a.Top().ChState(), 1);
    EXPECT_EQ(a.State(), S::Open);
    EXPECT_TRUE(a.Visited(S::HwHangUpLow));
    Run(5000);
    EXPECT_EQ(a.Modem().Dials(), 1);
    // Hardware hang-up never sends the escape sequence or ATH.
    EXPECT_EQ(Count(a.Modem().Commands(), "ATH"), 0);
    EXPECT_EQ(a.Modem().Escapes(), 0);
    EXPECT_TRUE(a.Results().empty());
}

TEST_F(OneModem, SoftwareHangUpWithCarrierEscapesThenSendsAth) {
    a.Build(kBenchMaster + " PNN='42' HWH=OFF");
    a.Modem().SetGuardTime(500);
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Top().ChDisConnect();
    ASSERT_TRUE(RunUntil([&] { return a.Top().ChReady() == 1; }));
    EXPECT_EQ(a.Modem().Escapes(), 1);
    EXPECT_EQ(a.Modem().Commands().back(), "ATH");
    EXPECT_FALSE(a.Modem().Carrier());
    EXPECT_EQ(a.Modem().DtrHangUps(), 0);
    // The modem answers at once, so 34 and 35 pass within the tick that ends the escape.
    EXPECT_EQ(Between(a.States(), S::Connected, S::Open),
              (std::vector<S>{S::Connected, S::Escape, S::Open}));
    EXPECT_TRUE(a.Results().empty());
}

TEST_F(OneModem, SoftwareHangUpWithoutCarrierOnlySendsAth) {
    a.Build(kBenchMaster + " PNN='42' HWH=OFF");
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return a.State() == S::DialAnswer1; }));
    a.Port().TakeWrittenText();
    a.Top().ChDisConnect();
    ASSERT_TRUE(RunUntil([&] { return a.Top().ChReady() == 1; }));
    EXPECT_EQ(a.Port().TakeWrittenText(), "ATH\r");
    EXPECT_EQ(a.Modem().Escapes(), 0);
    EXPECT_FALSE(a.Visited(S::Escape));
}

TEST_F(OneModem, EscapeWithoutOkIsRetriedOnceThenSwHangUpError) {
    a.Build(kBenchMaster + " PNN='42' HWH=OFF QCA=1000");
    a.Modem().SetGuardTime(5000);  // longer than DES: the modem never sees the escape
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Top().ChDisConnect();
    ASSERT_TRUE(RunUntil([&] { return !a.Results().empty(); }));
    EXPECT_EQ(a.Results(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrSwHangUp}));
    EXPECT_EQ(a.Top().ChResultStr(a.Results()[0]), "SW HangUp Error");
    EXPECT_EQ(a.State(), S::Escape);  // the hang-up starts again
}

// --- the data path -----------------------------------------------------------------------

TEST_F(OneModem, LostCarrierIsRebuiltWhileTheLayerStaysConnected) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Send("before");
    Step();
    EXPECT_EQ(a.Modem().TakeLineData(), "before");

    a.Modem().DropLine();
    Step();
    EXPECT_NE(a.State(), S::Connected);
    a.Send("held");  // accepted: the layer still reports connected
    EXPECT_TRUE(a.SendResults().empty());
    std::vector<std::uint16_t> states;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (a.State() == S::Connected) return true;
            states.push_back(a.Top().ChState());
            EXPECT_EQ(a.Top().ChReceiveReady(), 1);  // receiving is blocked meanwhile
            a.Top().ChReceiveChar();
            EXPECT_EQ(a.Top().ChReceiveResult(), kMod2 | kNotConnect);
            EXPECT_EQ(a.Modem().TakeLineData(), "");
            return false;
        },
        30000));
    EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](std::uint16_t s) { return s == 2; }));
    EXPECT_EQ(a.Modem().Dials(), 2);
    EXPECT_EQ(a.Modem().TakeLineData(), "held");
    EXPECT_EQ(a.Top().ChSendReady(), 0);
    EXPECT_TRUE(a.Results().empty());
    EXPECT_TRUE(a.SendResults().empty());
}

TEST_F(OneModem, SlaveWithoutCallRefusesDataWithNotCdAndReinitialises) {
    a.Build(kBenchSlave);
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_EQ(a.Top().ChState(), 2);
    a.Send("x");
    EXPECT_EQ(a.SendResults(), (std::vector<tChnResult>{kMod2 | tChnMod2::kErrNotCD}));
    EXPECT_EQ(a.Top().ChSendReady(), 0);  // the block was dropped
    ASSERT_TRUE(RunUntil([&] { return Count(a.Modem().Commands(), "ATZ") == 2; }));
    EXPECT_TRUE(a.Visited(S::HwHangUpLow));
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    EXPECT_EQ(a.Modem().TakeLineData(), "");
}

TEST_F(OneModem, TickReachedAgainInsideATickDoesNothing) {
    a.Build(kBenchMaster + " PNN='42'");
    a.Open();
    std::vector<S> seenInside;
    // Raising the lines at the start of a cycle calls back into the layer.
    a.Port().OnControlLines([&](bool, bool) {
        seenInside.push_back(a.State());
        a.Mod2().ChTick();
        seenInside.push_back(a.State());
    });
    a.Top().ChConnect();
    a.Port().OnControlLines(nullptr);
    EXPECT_EQ(seenInside, (std::vector<S>{S::CycleStart, S::CycleStart}));
    EXPECT_EQ(a.State(), S::HwInitHigh);
}

// --- a line that fails every AT job -------------------------------------------------------

// The adapter is pulled while the call is up: the carrier watch finds CD gone,
// and every hang-up command fails at once.
TEST_F(OneModem, VanishedDeviceEndsTheSoftwareHangUpAtRest) {
    a.Build(kBenchMaster + " PNN='42' HWH=OFF");
    a.Modem().ScriptDial({{"CONNECT 9600"}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }));
    a.Port().Vanish();
    WithinWatchdog("ChState of a modem whose device vanished",
                   [&] { RunUntil([&] { return a.State() == S::Open; }, 20000); });
    EXPECT_EQ(a.State(), S::Open);
    EXPECT_EQ(a.Top().ChState(), 1);
    EXPECT_NE(std::find(a.Results().begin(), a.Results().end(), kMod2 | tChnMod2::kErrSwHangUp),
              a.Results().end());
    // At rest until told otherwise.
    a.Results().clear();
    WithinWatchdog("ChState of a modem at rest", [&] { Run(20000); });
    EXPECT_EQ(a.State(), S::Open);
    EXPECT_TRUE(a.Results().empty());
    a.Top().ChClose();
    EXPECT_EQ(a.Top().ChState(), 0);
}

// Polls a modem layer that has no scripted modem, one timer step at a time,
// for `ms` or until it is back at rest in the open state.
struct ModemOverLine : RegistryFixture {
    void RunFor(tChnMod2& mod2, std::int32_t ms, bool untilOpen = false) {
        PollUntil([&] { return untilOpen && mod2.ConnectionState() == S::Open; },
                  [&] {
                      tTimer::TickAll();
                      mod2.ChState();
                      if (const tChnResult code = mod2.ChResult(); code != 0)
                          results.push_back(code);
                  },
                  tBound::Stopwatch(ms));
    }
    // Opens and connects, then polls under the watchdog until the layer rests open.
    void ConnectUntilAtRest(tChnMod2& mod2, const char* what) {
        mod2.ChOpen();
        ASSERT_EQ(mod2.ChState(), 1);
        WithinWatchdog(what, [&] {
            mod2.ChConnect();
            RunFor(mod2, 30000, true);
        });
        EXPECT_EQ(mod2.ConnectionState(), S::Open);
        EXPECT_EQ(mod2.ChState(), 1);
    }
    bool Reported(tChnResult code) const {
        return std::find(results.begin(), results.end(), code) != results.end();
    }

    std::vector<tChnResult> results;
};

// Nobody answers on the simulated line, and no answer is waited for.
TEST_F(ModemOverLine, SilentSimulatedLineWithoutAnswerTimeOutEndsTheHangUpAtRest) {
    test::SimLine line;
    auto mod2 = MakeLayer<tChnMod2>();
    mod2->ChSetParam("NAM=MOD2 MAS=MASTER HWH=OFF QCA=0 DIL=500 DIH=500 DHH=500 " +
                     line.Params('A'));
    ASSERT_EQ(mod2->ChResult(), 0);
    ConnectUntilAtRest(*mod2, "ChState of a modem over a silent simulated line");
    // "Phone Number Absent" is cleared by the retry of the hang-up command.
    EXPECT_TRUE(Reported(kMod2 | tChnMod2::kErrSwHangUp));
}

// Every block is refused at once, as by a line whose device has gone: each
// failed job is tried again only after a pause (DIH for an init string, DHH
// in the hang-up), and a hang-up that keeps failing gives up.
TEST_F(ModemOverLine, LineRefusingEverySendWaitsBeforeEachRetryAndEndsAtRest) {
    auto* line = new RefusingLine;
    std::unique_ptr<tChnMod2, ChnDeleter> mod2(new tLayerOver<tChnMod2>(line));
    mod2->ChSetParam("MAS=MASTER HWI=OFF HWH=OFF PNN='42' DIH=1000 DHH=2000");
    ASSERT_EQ(mod2->ChResult(), 0);
    ConnectUntilAtRest(*mod2, "ChState of a modem over a line that refuses every send");
    // ATZ and its retry; the hang-up command and its retry, then the whole
    // hang-up once more.
    EXPECT_EQ(line->refused,
              (std::vector<std::string>{"ATZ\r", "ATZ\r", "ATH\r", "ATH\r", "ATH\r", "ATH\r"}));
    ASSERT_EQ(line->refusedAt.size(), 6u);
    EXPECT_GE(line->refusedAt[1] - line->refusedAt[0], 1000);
    for (std::size_t i = 3; i < line->refusedAt.size(); ++i)
        EXPECT_GE(line->refusedAt[i] - line->refusedAt[i - 1], 2000) << i;
    // Each failed round of the hang-up; the init error before them is cleared
    // by the retry of the hang-up command.
    EXPECT_EQ(results, (std::vector<tChnResult>{kMod2 | tChnMod2::kErrSwHangUp,
                                                kMod2 | tChnMod2::kErrSwHangUp}));

    // At rest until told otherwise.
    WithinWatchdog("ChState of a modem at rest", [&] { RunFor(*mod2, 20000); });
    EXPECT_EQ(line->refused.size(), 6u);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(mod2->ConnectionState(), S::Open);
    mod2->ChConnect();
    EXPECT_EQ(mod2->ChResult(), 0);
    EXPECT_EQ(line->refused.size(), 7u);
}

// --- two modems on one line ----------------------------------------------------------------

// The layers above the modem on each side: none (raw bytes) or the framed
// packet protocol, node 1 at the master and node 2 at the slave.
struct AboveCase {
    const char* name;
    const char* master;
    const char* slave;
};

void PrintTo(const AboveCase& c, std::ostream* os) {
    *os << c.name;
}

// At every pace of the modems: their answers and the data end in any step.
using TwoModemsWith = Paced<TwoModems, std::tuple<AboveCase, tDevicePace>>;

TEST_P(TwoModemsWith, MasterDialsSlaveAndMessagesFlowBothWays) {
    const AboveCase& c = std::get<0>(GetParam());
    master.Build(kBenchMaster + " PNN='5551234'", c.master);
    slave.Build(kBenchSlave, c.slave);
    slave.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return slave.State() == S::Connected; }));
    EXPECT_EQ(slave.Modem().AutoAnswer(), 1);
    master.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return master.Top().ChState() == 2; }));
    EXPECT_EQ(master.Modem().Commands(),
              (std::vector<std::string>{"ATZ", "ATL1M3", "ATS0=1", "ATD5551234"}));

    // A byte a step, a framed message takes more than a second.
    master.Send("ping from master");
    ASSERT_TRUE(Receives(slave, "ping from master"));
    slave.Send("pong from slave");
    ASSERT_TRUE(Receives(master, "pong from slave"));
    const std::string binary{'\x10', '\x01', '\0', '\x10',
                             '\x03', '+',    '+',  '+'};  // DLE SOH NUL DLE ETX +++
    master.Send(binary);
    ASSERT_TRUE(Receives(slave, binary));

    for (tModemEnd* end : {&master, &slave}) {
        EXPECT_TRUE(end->Results().empty());
        EXPECT_TRUE(end->SendResults().empty());
        EXPECT_TRUE(end->ReceiveResults().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, TwoModemsWith,
    ::testing::Combine(::testing::Values(AboveCase{"RawBytes", "", ""},
                                         AboveCase{"FramedPackets", "NAM=PRT NOD=1 DNO=2 LSB=1000",
                                                   "NAM=PRT NOD=2 DNO=1 LSB=1000"}),
                       ::testing::ValuesIn(DevicePaces())),
    PaceName);

using TwoModemsAtPace = Paced<TwoModems>;

TEST_P(TwoModemsAtPace, SlaveListensAgainAfterTheMasterHangsUp) {
    master.Build(kBenchMaster + " PNN='5551234'");
    slave.Build(kBenchSlave);
    slave.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return slave.State() == S::Connected; }));
    master.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return master.State() == S::Connected; }));
    master.Top().ChDisConnect();
    ASSERT_TRUE(RunUntil([&] { return master.Top().ChReady() == 1; }));
    // The call has gone: the slave hangs up, initialises again and listens.
    ASSERT_TRUE(RunUntil([&] { return Count(slave.Modem().Commands(), "ATS0=1") == 2; }));
    ASSERT_TRUE(RunUntil([&] { return slave.State() == S::Connected; }));
    EXPECT_EQ(slave.Top().ChState(), 2);
    master.Top().ChConnect();
    ASSERT_TRUE(RunUntil([&] { return master.State() == S::Connected; }));
    master.Send("again");
    ASSERT_TRUE(Receives(slave, "again"));
}

TEST_P(TwoModemsAtPace, FirstBlockOfTheCallerArrivingWithTheCallReachesTheSlave) {
    master.Build(kBenchMaster + " PNN='5551234'");
    slave.Build(kBenchSlave);
    slave.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return slave.State() == S::Connected; }));
    // The slave looks at its data again only once the caller's first block
    // waits behind the modem's RING and CONNECT lines.
    slave.polling_data = false;
    master.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return master.Top().ChState() == 2; }));
    master.Send("first");
    Step();
    slave.polling_data = true;
    ASSERT_TRUE(Receives(slave, "first"));
    EXPECT_TRUE(slave.ReceiveResults().empty());
}

INSTANTIATE_TEST_SUITE_P(Paces, TwoModemsAtPace, ::testing::ValuesIn(DevicePaces()), PaceName);

}  // namespace
}  // namespace wirelab
