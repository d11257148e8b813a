#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "tests/channels/sms/SmsFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/RefusingLine.h"
#include "tests/support/ScriptedPhone.h"
#include "tests/support/StackFixture.h"
#include "tests/support/Watchdog.h"

namespace wirelab {
namespace {

// hellohello to 46708251358, valid 4 days
const std::string kSubmitTpdu = "11000B916407281553F80000AA0AE8329BFD4697D9EC37";

tSmsMsg Hellohello() {
    tSmsMsg msg{};
    msg.FirstOctet = kSmsSubmit | kVpfRelative;
    msg.AddrType = 0x91;
    msg.Address.Assign("46708251358");
    msg.VPFormat = kRelativeValidity;
    msg.VPDays = 4;
    msg.Text.Assign("hellohello");
    return msg;
}

// ---------------------------------------------------------------------------
// Parameters

using SmsParams = SmsFixture;

TEST_F(SmsParams, AFreshLayerRendersItsThreeGroups) {
    EXPECT_EQ(Render(""), "NAM=SMS SCN='999000000000' TXT=OFF RRM=OFF SFC=N");
    EXPECT_EQ(Render("1"), Render(""));
    EXPECT_EQ(Render("2"), " I1S='ATZ' I2S='' I3S='' OKS='OK' ERS='ERROR' SHS='+++'");
    EXPECT_EQ(Render("3"),
              " DES=2000 DI1=1500 DI2=500 DI3=500 DBP=250 DAP=3000 DBM=500 QAT=500 QCA=2000"
              " QAS=4000 QSS=5000");
    EXPECT_EQ(Render("4"), "");
}

TEST_F(SmsParams, WordsAndTextsAreApplied) {
    sms->ChSetParam("SFC=cts TXT=on RRM=ON SCN='1234' I2S='" + std::string(50, 'A') + "' QSS=7");
    EXPECT_EQ(sms->ChResult(), 0);
    EXPECT_EQ(Render(""), "NAM=SMS SCN='1234' TXT=ON RRM=ON SFC=CTS");
    EXPECT_NE(Render("2").find(" I2S='" + std::string(40, 'A') + "' "), std::string::npos);
    EXPECT_NE(Render("3").find(" QSS=7"), std::string::npos);
    sms->ChSetParam("SFC=None");
    EXPECT_NE(Render("").find("SFC=N"), std::string::npos);
}

TEST_F(SmsParams, PinAndPukAreNeverRendered) {
    sms->ChSetParam("PIN='13579' PUK='24680135'");
    ASSERT_EQ(sms->ChResult(), 0);
    for (const char* selector : {"", "1", "2", "3", "4"}) {
        const std::string text = Render(selector);
        EXPECT_EQ(text.find("13579"), std::string::npos) << selector;
        EXPECT_EQ(text.find("24680135"), std::string::npos) << selector;
        EXPECT_EQ(text.find("PIN"), std::string::npos) << selector;
        EXPECT_EQ(text.find("PUK"), std::string::npos) << selector;
    }
}

class SmsRefusedParam : public SmsFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmsRefusedParam, IsRefusedAndKeepsTheOldSetting) {
    const std::string before = Render("") + Render("2") + Render("3");
    sms->ChSetParam(GetParam());
    EXPECT_EQ(sms->ChResult(), kSms | kParamStringError);
    EXPECT_EQ(Render("") + Render("2") + Render("3"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SmsRefusedParam,
    ::testing::Values("SFC=1", "SFC=CTSX", "SFC=", "TXT=YES", "RRM=", "QCA=fast", "DBM=",
                      // a secret that is not all digits could carry a second command
                      "PIN='12\";+CPWD'", "PIN='12a4'", "PIN=''", "PUK='1 2'", "SCN='+4917'",
                      "XYZ=1"));

// ---------------------------------------------------------------------------
// Numbered parameters and the caller's AT job

using SmsBinParams = SmsFixture;

TEST_F(SmsBinParams, WithoutALayerBelowTheJobEndsAtOnceWithResult2) {
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsAtStep), 8u);
    EXPECT_EQ(sms->ChResult(), kSms | kNextNotExists);
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsAtResult), 2u);
}

TEST_F(SmsBinParams, UnknownNumbersAreRefused) {
    sms->ChSetBinParam(kSms, bpSmsAtStep, 0);
    EXPECT_EQ(sms->ChResult(), kSms | kGlobalError);
    EXPECT_EQ(sms->ChGetBinParam(kSms, 30), 0u);
    EXPECT_EQ(sms->ChResult(), kSms | kGlobalError);
}

TEST_F(SmsBinParams, AnotherClassIsAnsweredBelow) {
    Build();
    Open();
    port.SetModemLines(kModemCTS);
    EXPECT_EQ(sms->ChGetBinParam(kCom, bpCTS), 1u);
    EXPECT_EQ(sms->ChResult(), 0);
}

TEST_F(SmsBinParams, ACallerRunsACommandWhileTheLayerIsOpen) {
    Build();
    Open();
    tAtCmdBuff job;
    job.Cmd = "AT";
    job.TimeOut = 165;
    sms->ChSetBinParam(kSms, kSmsAtSendRead, reinterpret_cast<std::intptr_t>(&job));
    EXPECT_EQ(sms->ChResult(), 0);
    ASSERT_TRUE(Run([&] { return sms->ChGetBinParam(kSms, bpSmsAtStep) == 8; }));
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsAtResult), 0u);
    EXPECT_EQ(phone.commands, std::vector<std::string>{"AT"});
}

TEST_F(SmsBinParams, ACallerJobIsRefusedWhileTheMachinesUseTheJob) {
    Connect();
    tAtCmdBuff job;
    job.Cmd = "AT";
    sms->ChSetBinParam(kSms, kSmsAtSendRead, reinterpret_cast<std::intptr_t>(&job));
    EXPECT_EQ(sms->ChResult(), kSms | kGlobalError);
    sms->ChSetBinParam(kSms, kSmsAtSendRead, 0);
    EXPECT_EQ(sms->ChResult(), kSms | kGlobalError);
}

// ---------------------------------------------------------------------------
// Connecting

const std::string kCsca = "AT+CSCA=\"5550100\", 145";

struct tPinCase {
    const char* name;
    const char* pinState;
    std::vector<std::string> entry;  // what the layer sends for the PIN state
};

void PrintTo(const tPinCase& c, std::ostream* os) {
    *os << c.name;
}

// At every pace of the phone: its answers end in any timer step.
using SmsConnect = Paced<SmsFixture, std::tuple<tPinCase, tDevicePace>>;

TEST_P(SmsConnect, WalksTheSequenceForThePinState) {
    const tPinCase& c = std::get<0>(GetParam());
    phone.pinState = c.pinState;
    Build("PUK='87654321'");
    Open();
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return sms->ChState() == 2; }, 600, false));
    std::vector<std::string> expected = {"ATZ", "AT+CGMI", "AT+CGMM",
                                         // handed over, then replaced by the PIN query
                                         kCsca, "AT+CPIN?"};
    expected.insert(expected.end(), c.entry.begin(), c.entry.end());
    expected.insert(expected.end(), {kCsca, "AT+CMGF=0"});
    EXPECT_EQ(phone.commands, expected);
    EXPECT_EQ(sms->PhoneIdentity(), "ACME GSM1");
    EXPECT_TRUE(results.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PinStates, SmsConnect,
    ::testing::Combine(
        ::testing::Values(tPinCase{"ready", "READY", {}},
                          tPinCase{"SimPin", "SIM PIN", {"AT+CPIN=\"8052\"", "AT+CPIN?"}},
                          tPinCase{
                              "SimPuk", "SIM PUK", {"AT+CPIN=\"87654321\",\"8052\"", "AT+CPIN?"}}),
        ::testing::ValuesIn(DevicePaces())),
    PaceName);

struct tRefusalCase {
    const char* name;
    const char* pinState;
    std::string wrongSecret, refusedEntry, newKeys, acceptedEntry;
};

void PrintTo(const tRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SmsRefusedSecret : public SmsFixture, public ::testing::WithParamInterface<tRefusalCase> {};

TEST_P(SmsRefusedSecret, IsNeverEnteredAgainUntilANewOneIsSet) {
    const tRefusalCase& c = GetParam();
    phone.pinState = c.pinState;
    phone.pin = "1111";
    phone.wrongSecret = c.wrongSecret;
    Build();
    Open();
    sms->ChConnect();
    Steps(400, false);
    EXPECT_EQ(phone.Count(c.refusedEntry), 1);
    EXPECT_EQ(results, std::vector<tChnResult>{kSms | tChnSMS::kPinRefused});
    EXPECT_EQ(sms->ChResultStr(kSms | tChnSMS::kPinRefused), "");

    // Connecting again by hand does not spend another attempt either.
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChState(), 1);
    sms->ChConnect();
    Steps(400, false);
    EXPECT_EQ(phone.Count(c.refusedEntry), 1);
    EXPECT_EQ(sms->ChState(), 1);

    sms->ChSetParam(c.newKeys);
    ASSERT_TRUE(Run([&] { return sms->ChState() == 2; }, 600, false));
    EXPECT_EQ(phone.Count(c.acceptedEntry), 1);
    for (const tChnResult code : results) {
        EXPECT_EQ(sms->ChResultStr(code).find("8052"), std::string::npos);
        EXPECT_EQ(sms->ChResultStr(code).find("1111"), std::string::npos);
    }
}

const std::string kPlainError = "\r\nERROR\r\n";
// A phone with extended errors on names the reason instead.
const std::string kCmeError = "\r\n+CME ERROR: 16\r\n";

const tRefusalCase kRefusals[] = {
    {"pin", "SIM PIN", kPlainError, "AT+CPIN=\"8052\"", "PIN='1111'", "AT+CPIN=\"1111\""},
    {"PinExtendedError", "SIM PIN", kCmeError, "AT+CPIN=\"8052\"", "PIN='1111'",
     "AT+CPIN=\"1111\""},
    {"puk", "SIM PUK", kPlainError, "AT+CPIN=\"8052\",\"8052\"", "PUK='87654321'",
     "AT+CPIN=\"87654321\",\"8052\""},
    {"PukExtendedError", "SIM PUK", kCmeError, "AT+CPIN=\"8052\",\"8052\"", "PUK='87654321'",
     "AT+CPIN=\"87654321\",\"8052\""},
};

INSTANTIATE_TEST_SUITE_P(Secrets, SmsRefusedSecret, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmsFixture, ERRORToPduModeInMessageFormatSwitchesToTextMode) {
    phone.refusePduMode = true;
    Build();
    Open();
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return sms->ChState() == 2; }, 600, false));
    EXPECT_EQ(phone.Count("AT+CMGF=0"), 1);
    EXPECT_EQ(phone.commands.back(), "AT+CMGF=1");
    EXPECT_NE(Render("").find("TXT=ON"), std::string::npos);
    // A PDU given to a phone in text mode would go out as the text of a
    // message to a wrong number: the send is refused instead.
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    EXPECT_EQ(sms->ChSendReady(), 0);
    Steps(50, false);
    EXPECT_TRUE(std::none_of(phone.commands.begin(), phone.commands.end(),
                             [](const std::string& c) { return c.rfind("AT+CMGS", 0) == 0; }));
    EXPECT_TRUE(phone.pdus.empty());
}

TEST_F(SmsFixture, ERRORToTheManufacturerInManufacturerSkipsTheModel) {
    phone.refused = {"AT+CGMI"};
    Build();
    Open();
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return sms->ChState() == 2; }, 600, false));
    EXPECT_EQ(phone.Count("AT+CGMM"), 0);
}

TEST_F(SmsFixture, SilenceInManufacturerKeepsAskingUntilDisconnected) {
    phone.silent = true;
    Build();
    Open();
    sms->ChConnect();
    Steps(300, false);
    EXPECT_GE(sms->ReadyWord(), 14);
    EXPECT_LE(sms->ReadyWord(), 25);
    EXPECT_GT(phone.Count("AT+CGMI"), 1);
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChState(), 1);
    EXPECT_EQ(sms->ChReady(), 1);
}

// The adapter is pulled while the phone is asked for its maker.
TEST_F(SmsFixture, APortThatVanishesInManufacturerLetsEachTickReturn) {
    phone.holdAnswerOf = "AT+CGMI";
    Build();
    Open();
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return sms->ReadyWord() == 24; }, 600, false));
    port.Vanish();
    WithinWatchdog("ChState of an SMS layer whose port vanished", [&] { Steps(400, false); });
    EXPECT_EQ(sms->ReadyWord(), 24);
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChState(), 1);
    sms->ChClose();
    EXPECT_EQ(sms->ChState(), 0);
}

using SmsOverLine = RegistryFixture;

// A line that refuses every block from AT+CGMI on: each refused command is
// sent again only after the init pause of 1500 ms.
TEST_F(SmsOverLine, ALineRefusingATCGMIGetsItAgainOnlyAfterAPause) {
    auto* line = new RefusingLine;
    line->refuseFrom = "AT+CGMI";
    std::unique_ptr<tChnSMS, ChnDeleter> layer(new tLayerOver<tChnSMS>(line));
    layer->ChSetParam(kFastKeys);
    ASSERT_EQ(layer->ChResult(), 0);
    layer->ChOpen();
    ASSERT_EQ(layer->ChState(), 1);
    WithinWatchdog("ChState of an SMS layer over a line that refuses", [&] {
        layer->ChConnect();
        for (int step = 0; step < 200; ++step) {
            tTimer::TickAll();
            layer->ChState();
        }
    });
    EXPECT_EQ(layer->ReadyWord(), 24);
    ASSERT_GE(line->refused.size(), 2u);
    EXPECT_LE(line->refused.size(), 8u);  // 11 s of refusals, 1.5 s apart
    for (std::size_t i = 1; i < line->refusedAt.size(); ++i)
        EXPECT_GE(line->refusedAt[i] - line->refusedAt[i - 1], 1500) << i;
    EXPECT_EQ(line->refused.front(), "AT+CGMI\r");
}

// A phone without a SIM refuses the PIN query, and answers at once: asking
// again and again must still let each tick return.
TEST_F(SmsFixture, APINQueryRefusedAtOnceLetsEachTickReturn) {
    phone.refused = {"AT+CPIN?"};
    Build();
    Open();
    WithinWatchdog("ChState of an SMS layer whose phone refuses the PIN query", [&] {
        sms->ChConnect();
        Steps(100, false);
    });
    EXPECT_GT(phone.Count("AT+CPIN?"), 1);
    const std::uint16_t state = sms->ReadyWord();
    EXPECT_TRUE(state == 18 || state == 19) << state;  // the PIN query and its answer
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChState(), 1);
}

TEST_F(SmsFixture, ADeviceThatCannotBeOpenedClosesTheLayerAgain) {
    sms->ChSetParam("NAM=SMS | NAM=COM DEV='/nonexistent/phone'");
    sms->ChOpen();
    ASSERT_TRUE(Run([&] { return sms->ChReady() == 0; }));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), kCom | kConnectError);
}

TEST_F(SmsFixture, OperationsOutOfStateAreRefused) {
    sms->ChConnect();
    EXPECT_EQ(sms->ChResult(), kSms | kNotOpen);
    sms->ChOpen();
    EXPECT_EQ(sms->ChResult(), kSms | kNextNotExists);
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    EXPECT_EQ(sms->ChSendResult(), kSms | kNotConnect);
    std::uint16_t length = 7;
    sms->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(sms->ChReceiveResult(), kSms | kNotConnect);
    Build();
    Open();
    sms->ChOpen();
    EXPECT_EQ(sms->ChResult(), kSms | kNotClose);
}

// ---------------------------------------------------------------------------
// Sending

struct tIdentityCase {
    const char* name;
    std::string manufacturer, model;
    bool withServiceCentre;
};

void PrintTo(const tIdentityCase& c, std::ostream* os) {
    *os << c.name;
}

using SmsSend = Paced<SmsFixture, std::tuple<tIdentityCase, tDevicePace>>;

TEST_P(SmsSend, ThePhoneGetsThePduAfterThePrompt) {
    const tIdentityCase& c = std::get<0>(GetParam());
    phone.manufacturer = c.manufacturer;
    phone.model = c.model;
    Connect();
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    EXPECT_EQ(sms->ChSendReady(), 4);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 600, false));
    EXPECT_TRUE(sendResults.empty());
    EXPECT_EQ(phone.commands.front(), "AT+CMGS=23");  // octets of the TPDU alone
    ASSERT_EQ(phone.pdus.size(), 1u);
    EXPECT_EQ(phone.pdus[0], (c.withServiceCentre ? kScPart : "") + kSubmitTpdu);
}

INSTANTIATE_TEST_SUITE_P(
    Identities, SmsSend,
    ::testing::Combine(::testing::Values(tIdentityCase{"SiemensM1", "SIEMENS", "M1", false},
                                         tIdentityCase{"SiemensOtherModel", "SIEMENS", "S45", true},
                                         tIdentityCase{"OtherMakerM1", "ACME", "M1", true}),
                       ::testing::ValuesIn(DevicePaces())),
    PaceName);

struct tSendFailure {
    const char* name;
    std::function<void(ScriptedPhone&)> script;
};

void PrintTo(const tSendFailure& c, std::ostream* os) {
    *os << c.name;
}

using SmsSendFailure = Paced<SmsFixture, std::tuple<tSendFailure, tDevicePace>>;

TEST_P(SmsSendFailure, EndsWithAGlobalErrorAndIsNotRepeated) {
    Connect();
    std::get<0>(GetParam()).script(phone);
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 600, false));
    EXPECT_EQ(sendResults, std::vector<tChnResult>{kSms | kGlobalError});
    Steps(100, false);
    EXPECT_LE(phone.Count("AT+CMGS=23"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Phones, SmsSendFailure,
    ::testing::Combine(
        ::testing::Values(
            tSendFailure{"RefusedCommand", [](ScriptedPhone& p) { p.refused = {"AT+CMGS=23"}; }},
            // with echo on, the echoed PDU comes first: it is not the phone's verdict
            tSendFailure{"NetworkErrorAfterTheEcho",
                         [](ScriptedPhone& p) { p.afterPdu = "\r\n+CMS ERROR: 500\r\n"; }},
            tSendFailure{"NoVerdict", [](ScriptedPhone& p) { p.afterPdu = ""; }},
            tSendFailure{"SilentPhone", [](ScriptedPhone& p) { p.silent = true; }}),
        ::testing::ValuesIn(DevicePaces())),
    PaceName);

TEST_F(SmsFixture, ASendIsRefusedWhileAnotherRunsOrForAShortRecord) {
    Connect();
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg - 1);
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    tSmsMsg plus = msg;
    plus.Address.Assign("+4917");
    sms->ChSend(&plus, sizeof plus);
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    sms->ChSend(&msg, sizeof msg);
    sms->ChSend(&msg, sizeof msg);
    EXPECT_EQ(sms->ChSendResult(), kSms | kNotSendReady);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 600, false));
    EXPECT_EQ(phone.pdus.size(), 1u);
}

TEST_F(SmsFixture, ALengthOf0MeansAWholeRecord) {
    Connect();
    sms->ChSend(nullptr, 0);
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, 0);
    EXPECT_EQ(sms->ChSendResult(), 0);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 600, false));
    EXPECT_TRUE(sendResults.empty());
    EXPECT_EQ(phone.pdus, std::vector<std::string>{kScPart + kSubmitTpdu});
}

TEST_F(SmsFixture, DisconnectInASendReportsItAndStopsThePoll) {
    Connect();
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    EXPECT_EQ(sms->ChState(), 1);
    EXPECT_EQ(sms->ChSendReady(), 1);
    EXPECT_EQ(sms->ChReceiveReady(), 1);
    const std::size_t seen = phone.commands.size();
    Steps(100);
    EXPECT_EQ(phone.commands.size(), seen);  // nothing more goes to the phone
    sms->ChClose();
    EXPECT_EQ(sms->ChState(), 0);
    EXPECT_FALSE(port.IsOpen());
}

// ---------------------------------------------------------------------------
// Receiving

// The poll and a send beside it, at every pace of the phone.
using SmsFlow = Paced<SmsFixture>;

TEST_P(SmsFlow, ThreeStoredMessagesAreReceivedThenDeletedInOrder) {
    phone.Store("SM", 1, Deliver("first"));
    phone.Store("SM", 2, Deliver("second"));
    phone.Store("SM", 3, Deliver("third one"));
    Connect();
    EXPECT_EQ(Receive(3), (std::vector<std::string>{"first", "second", "third one"}));
    EXPECT_EQ(inbox.Address.View(), "5550100");
    EXPECT_EQ(inbox.Status, 0);
    for (int index = 1; index <= 3; ++index) EXPECT_FALSE(phone.Holds("SM", index));

    // Each delete follows the read of its index.
    std::vector<std::string> deletes;
    for (std::size_t i = 0; i < phone.commands.size(); ++i) {
        if (!phone.commands[i].starts_with("AT+CMGD=")) continue;
        deletes.push_back(phone.commands[i]);
        const std::string read = "AT+CMGR=" + phone.commands[i].substr(8);
        EXPECT_EQ(phone.commands[i - 1], read);
    }
    EXPECT_EQ(deletes, (std::vector<std::string>{"AT+CMGD=1", "AT+CMGD=2", "AT+CMGD=3"}));

    // With all taken, the next poll asks for the storage report again.
    const std::size_t seen = phone.commands.size();
    ASSERT_TRUE(Run([&] { return phone.commands.size() > seen; }));
    EXPECT_EQ(phone.commands[seen], "AT+CPMS?");
}

TEST_P(SmsFlow, ASendStartedWhileAPollStepWaitsGoesAfterThatStep) {
    phone.Store("SM", 1, Deliver("held back"));
    phone.holdAnswerOf = "AT+CMGR=1";
    Connect("QCA=1100");  // the read waits long enough for the send to come
    ASSERT_TRUE(Run([&] { return phone.Count("AT+CMGR=1") == 1; }));
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    Steps(10);
    EXPECT_EQ(phone.Count("AT+CMGS=23"), 0);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 1);

    phone.Release();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"held back"});
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }));
    EXPECT_TRUE(sendResults.empty());
    EXPECT_TRUE(receiveResults.empty());
    ASSERT_EQ(phone.pdus.size(), 1u);
    EXPECT_EQ(phone.pdus[0], kScPart + kSubmitTpdu);
    std::vector<std::string> order;
    for (const std::string& c : phone.commands)
        if (c == "AT+CMGR=1" || c == "AT+CMGD=1" || c == "AT+CMGS=23") order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"AT+CMGR=1", "AT+CMGD=1", "AT+CMGS=23"}));
}

INSTANTIATE_TEST_SUITE_P(Paces, SmsFlow, ::testing::ValuesIn(DevicePaces()), PaceName);

TEST_F(SmsFixture, AMessageInMEIsReadFromME) {
    phone.Store("ME", 1, Deliver("in the phone"));
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"in the phone"});
    EXPECT_EQ(phone.Count("AT+CPMS=\"ME\""), 1);
    EXPECT_EQ(phone.Count("AT+CPMS=\"SM\""), 0);
    EXPECT_FALSE(phone.Holds("ME", 1));
}

struct tStatusCase {
    const char* name;
    const char* token;
    const char* rrm;
    std::uint8_t status;
};

void PrintTo(const tStatusCase& c, std::ostream* os) {
    *os << c.name;
}

class SmsStatus : public SmsFixture, public ::testing::WithParamInterface<tStatusCase> {};

TEST_P(SmsStatus, ComesFromTheHeader) {
    const std::string tpdu = Deliver("status");
    phone.StoreRaw(
        "SM", 1, "+CMGR: " + std::string(GetParam().token) + ",," + std::to_string(tpdu.size() / 2),
        "00" + tpdu);
    inbox.Status = 7;
    Connect("RRM=" + std::string(GetParam().rrm));
    ASSERT_EQ(Receive(1), std::vector<std::string>{"status"});
    EXPECT_EQ(inbox.Status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Headers, SmsStatus,
                         ::testing::Values(tStatusCase{"unread", "0", "OFF", 0},
                                           tStatusCase{"ReadMarked", "1", "ON", 1},
                                           tStatusCase{"ReadUnmarked", "1", "OFF", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmsFixture, AHeaderWithAnAlphaFieldIsRead) {
    const std::string tpdu = Deliver("from Alice");
    phone.StoreRaw("SM", 1, "+CMGR: 0,\"Alice\"," + std::to_string(tpdu.size() / 2), "00" + tpdu);
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"from Alice"});
}

// Without a buffer that holds a message nothing is read or deleted, the lack
// is reported once, and the message comes as soon as there is a buffer.
struct tBufferCase {
    const char* name;
    std::uint16_t size;
};

void PrintTo(const tBufferCase& c, std::ostream* os) {
    *os << c.name;
}

class SmsNoBuffer : public SmsFixture, public ::testing::WithParamInterface<tBufferCase> {};

TEST_P(SmsNoBuffer, NothingIsReadOrDeletedUntilABufferIsGiven) {
    phone.Store("SM", 1, Deliver("kept"));
    sms->ChReceiveBuffer(GetParam().size == 0 ? nullptr : &inbox, GetParam().size);
    Connect();
    Steps(1000);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 0);
    EXPECT_EQ(phone.Count("AT+CMGD=1"), 0);
    EXPECT_TRUE(phone.Holds("SM", 1));
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(sms->ReceiveErrorDetail(),
              "the receive buffer cannot hold a message; messages stay on the phone");

    sms->ChReceiveBuffer(&inbox, sizeof inbox);
    EXPECT_EQ(Receive(1), std::vector<std::string>{"kept"});
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 1);
    EXPECT_FALSE(phone.Holds("SM", 1));
    EXPECT_EQ(receiveResults.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Buffers, SmsNoBuffer,
                         ::testing::Values(tBufferCase{"none", 0},
                                           tBufferCase{"OneByteShort", sizeof(tSmsMsg) - 1},
                                           tBufferCase{"OneByte", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller swaps the buffer while the ready message waits for ChReceive:
// the message is in the buffer the caller looks at.
TEST_F(SmsFixture, ABufferSwappedBeforeReceiveGetsTheMessage) {
    phone.Store("SM", 1, Deliver("moved"));
    phone.holdAnswerOf = "AT+CMGD=1";
    Connect("QAS=1100");
    ASSERT_TRUE(Run([&] { return phone.Count("AT+CMGD=1") == 1; }));
    tSmsMsg other{};
    sms->ChReceiveBuffer(&other, sizeof other);
    phone.holdAnswerOf.clear();
    phone.Release();
    ASSERT_TRUE(Run([&] { return sms->ChReceiveReady() == 0; }));
    std::uint16_t length = 0;
    sms->ChReceive(length);
    EXPECT_EQ(sms->ChReceiveResult(), 0);
    EXPECT_EQ(other.Text.View(), "moved");
    EXPECT_EQ(length, 5 + 32);
}

// The buffer goes while a message is being read: it stays on the phone, and
// the next buffer gets it.
TEST_F(SmsFixture, ABufferTakenAwayDuringAReadLeavesTheMessageOnThePhone) {
    phone.Store("SM", 1, Deliver("kept"));
    phone.holdAnswerOf = "AT+CMGR=1";
    Connect("QCA=1100");
    ASSERT_TRUE(Run([&] { return phone.Count("AT+CMGR=1") == 1; }));
    sms->ChReceiveBuffer(nullptr, 0);
    phone.holdAnswerOf.clear();
    phone.Release();
    Steps(500);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 1);
    EXPECT_EQ(phone.Count("AT+CMGD=1"), 0);
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    sms->ChReceiveBuffer(&inbox, sizeof inbox);
    EXPECT_EQ(Receive(1), std::vector<std::string>{"kept"});
    EXPECT_FALSE(phone.Holds("SM", 1));
}

TEST_F(SmsFixture, AnUndecodableMessageIsReportedOnceAndTheOtherMemoryIsRead) {
    phone.Store("SM", 1, kStatusReport);
    phone.Store("ME", 1, Deliver("in the phone"));
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"in the phone"});
    Steps(2000);
    EXPECT_EQ(phone.Count("AT+CPMS=\"SM\""), 1);
    EXPECT_EQ(phone.Count("AT+CPMS=\"ME\""), 1);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 2);  // once in each memory
    EXPECT_TRUE(phone.Holds("SM", 1));       // left on the phone
    EXPECT_FALSE(phone.Holds("ME", 1));
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(sms->ReceiveErrorDetail(), "message SM 1 cannot be decoded; it stays on the phone");
    EXPECT_EQ(sms->ChErrorDetail(), sms->ReceiveErrorDetail()) << "what the bench shows";

    // A new connection tries it once more.
    sms->ChDisConnect();
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return phone.Count("AT+CMGR=1") == 3; }));
    Steps(500);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 3);
    EXPECT_EQ(receiveResults.size(), 2u);
}

// Reads of one place in one memory, from the commands the phone saw.
int ReadsOf(const ScriptedPhone& phone, const std::string& memory, int index) {
    std::string selected = "SM";
    int reads = 0;
    for (const std::string& c : phone.commands) {
        if (c.starts_with("AT+CPMS=\"")) selected = c.substr(9, c.size() - 10);
        if (selected == memory && c == "AT+CMGR=" + std::to_string(index)) ++reads;
    }
    return reads;
}

// A phone with extended errors off answers a stored message it cannot read
// with a plain ERROR: reported once, left on the phone, not read again in
// this connection, and the messages around it and in the other memory come.
TEST_F(SmsFixture, AMessageThePhoneWillNotReadIsReportedOnceAndTheOthersCome) {
    phone.Store("SM", 1, Deliver("before"));
    phone.Store("SM", 3, Deliver("unreadable"));
    phone.Store("SM", 4, Deliver("after"));
    phone.Store("ME", 1, Deliver("in the phone"));
    phone.refused = {"AT+CMGR=3"};
    Connect();
    EXPECT_EQ(Receive(3), (std::vector<std::string>{"before", "after", "in the phone"}));
    Steps(3000);
    EXPECT_EQ(ReadsOf(phone, "SM", 3), 1);
    EXPECT_TRUE(phone.Holds("SM", 3));
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(sms->ReceiveErrorDetail(),
              "1 message in SM could not be read; it stays on the phone");
    EXPECT_GT(phone.Count("AT+CPMS?"), 3);  // the poll goes on asking for new messages

    // A new message in another memory leaves it alone; one in its memory may
    // lie in any place, so the pass for it tries that place once more.
    phone.Store("ME", 2, Deliver("new"));
    EXPECT_EQ(Receive(1), std::vector<std::string>{"new"});
    phone.Store("SM", 5, Deliver("newer"));
    EXPECT_EQ(Receive(1), std::vector<std::string>{"newer"});
    Steps(1000);
    EXPECT_EQ(ReadsOf(phone, "SM", 3), 2);
    EXPECT_EQ(receiveResults.size(), 1u);

    // Once it can be read, a new connection takes it.
    phone.refused.clear();
    sms->ChDisConnect();
    sms->ChConnect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"unreadable"});
    EXPECT_FALSE(phone.Holds("SM", 3));
}

// A phone that hangs on reading one message: each read waits its time-out,
// three in all, then the place is passed over and the others come.
TEST_F(SmsFixture, AMessageThePhoneNeverAnswersIsReadThreeTimesThenPassedOver) {
    phone.Store("SM", 1, Deliver("stuck"));
    phone.Store("SM", 2, Deliver("second"));
    phone.holdAnswerOf = "AT+CMGR=1";
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"second"});
    Steps(2000);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 3);
    EXPECT_TRUE(phone.Holds("SM", 1));
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(sms->ReceiveErrorDetail(),
              "1 message in SM could not be read; it stays on the phone");
    EXPECT_EQ(sms->ChState(), 2);
}

// Empty places as phones answer them (the scripted phone's own answer is
// +CMS ERROR: 321): none stops the message after it, and none is an error.
struct tEmptyPlace {
    const char* name;
    std::function<void(ScriptedPhone&)> script;
};

void PrintTo(const tEmptyPlace& c, std::ostream* os) {
    *os << c.name;
}

class SmsEmptyPlace : public SmsFixture, public ::testing::WithParamInterface<tEmptyPlace> {};

TEST_P(SmsEmptyPlace, IsPassedOverWithoutAResult) {
    phone.Store("SM", 2, Deliver("second"));
    GetParam().script(phone);
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"second"});
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 1);
    EXPECT_TRUE(receiveResults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SmsEmptyPlace,
    ::testing::Values(
        // extended errors off
        tEmptyPlace{"PlainError", [](ScriptedPhone& p) { p.refused = {"AT+CMGR=1"}; }},
        tEmptyPlace{"BareOk", [](ScriptedPhone& p) { p.StoreRaw("SM", 1, "", ""); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmsFixture, ReceiveWithoutAMessageIsNotReady) {
    Connect();
    std::uint16_t length = 5;
    sms->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(sms->ChReceiveResult(), kSms | kNotReceiveReady);
}

// Lines a phone may give for a stored message: each yields a result, the
// message that cannot be decoded stays on the phone, and the good one after
// it still arrives.
struct tBadLine {
    const char* name;
    std::string header, line;
    bool message = true;  // false: the line does not count as a message
};

void PrintTo(const tBadLine& c, std::ostream* os) {
    *os << c.name;
}

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
    return bytes;
}

class SmsBadLine : public SmsFixture, public ::testing::WithParamInterface<tBadLine> {};

TEST_P(SmsBadLine, IsLeftOnThePhoneAndThePollGoesOn) {
    phone.StoreRaw("SM", 1, GetParam().header, GetParam().line);
    phone.Store("SM", 2, Deliver("good"));
    if (GetParam().message) phone.Store("ME", 1, Deliver("in the phone"));
    Connect();
    EXPECT_EQ(Receive(1), std::vector<std::string>{"good"});
    EXPECT_EQ(phone.Count("AT+CMGD=1"), 0);
    EXPECT_TRUE(phone.Holds("SM", 1));
    if (!GetParam().message) return;
    // A stored message the layer cannot take is reported once and not read
    // again, and the other memory gets its turn.
    EXPECT_EQ(Receive(1), std::vector<std::string>{"in the phone"});
    Steps(1000);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 2);  // once in each memory
    EXPECT_TRUE(phone.Holds("SM", 1));
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(sms->ReceiveErrorDetail(), "message SM 1 cannot be decoded; it stays on the phone");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SmsBadLine,
    ::testing::Values(tBadLine{"NotHex", "+CMGR: 0,,23", "GARBAGE GARBAGE GARBAGE"},
                      tBadLine{"truncated", "+CMGR: 0,,23", "07919471001090F9040781"},
                      tBadLine{"LongerLengthThanLine", "+CMGR: 0,,255", "0400"},
                      tBadLine{"AddressOf20Digits", "+CMGR: 0,,23",
                               "00"
                               "04"
                               "14"
                               "91"
                               "21436587092143658709"
                               "0000"
                               "20805121030080"
                               "00"},
                      tBadLine{"EveryByte", "+CMGR: 0,,127", AllBytes()},
                      tBadLine{"NoLength", "+CMGR: 0", "0400"},
                      tBadLine{"ZeroLength", "+CMGR: 0,,0", "0400"},
                      tBadLine{"EmptyHeader", "+CMGR:", ""},
                      tBadLine{"ErrorAfterText", "+CMGR: 0,,5 ERROR", "0400", false},
                      tBadLine{"HugeLine", "+CMGR: 0,,23", std::string(3000, '7')}),
    [](const auto& info) { return std::string(info.param.name); });

class SmsBadReport : public SmsFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmsBadReport, GivesAResultAndTheLayerStaysConnected) {
    phone.report = GetParam();
    Connect();
    Steps(200);
    EXPECT_EQ(sms->ChState(), 2);
    EXPECT_GT(phone.Count("AT+CPMS?"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SmsBadReport,
    ::testing::Values("+CPMS:", "+CPMS: \"SM\"", "+CPMS: \"SM\",x,30", "+CPMS: \"SM\",-5,99999",
                      "+CPMS: \"A\",0,1,\"B\",0,1,\"C\",0,1,\"D\",0,1,\"E\",0,1,\"F\",0,1",
                      "+CPMS: \"VERYLONGNAME\",0,3", "+CPMS ERROR", "\x01\x02\xFF"));

}  // namespace
}  // namespace wirelab
