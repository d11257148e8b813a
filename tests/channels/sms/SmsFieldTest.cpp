// The SMS layer against a phone as the field has them, at every pace: its
// answers at the line rate, unsolicited lines among them, lower case, echo
// off, a prompt that comes late.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "tests/channels/sms/SmsFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/PacedLine.h"
#include "tests/support/ScriptedPhone.h"
#include "tests/support/Unsolicited.h"

namespace wirelab {
namespace {

// hellohello to 46708251358, valid 4 days; the PDU the phone gets with the
// service-centre part in front.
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
const std::string kHellohelloPdu = kScPart + "11000B916407281553F80000AA0AE8329BFD4697D9EC37";

const std::vector<std::string> kConnectSequence = {"ATZ",      "AT+CGMI",
                                                   "AT+CGMM",  "AT+CSCA=\"5550100\", 145",
                                                   "AT+CPIN?", "AT+CSCA=\"5550100\", 145",
                                                   "AT+CMGF=0"};

struct tPlace {
    const char* name;
    tAnswerPlace place;
};

void PrintTo(const tPlace& place, std::ostream* os) {
    *os << place.name;
}

const tPlace kPlaces[] = {{"Before", tAnswerPlace::Before},
                          {"AfterFirstLine", tAnswerPlace::AfterFirstLine},
                          {"BeforeFinal", tAnswerPlace::BeforeFinal},
                          {"After", tAnswerPlace::After}};

using SmsUnsolicited = Paced<SmsFixture, std::tuple<tPlace, tDevicePace>>;

// Every answer of the connect sequence carries an unsolicited line at the
// place: the phone is prepared with the same commands as without.
TEST_P(SmsUnsolicited, LinesInEveryAnswerOfTheConnectChangeNothing) {
    phone.unsolicited.Add("AT", std::get<0>(GetParam()).place, "+CREG: 1", true);
    Connect();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(sms->PhoneIdentity(), "ACME GSM1");
}

TEST_P(SmsUnsolicited, ALineInTheAnswerToTheSendLetsTheMessageGo) {
    Connect();
    phone.unsolicited.Add("AT+CMGS", std::get<0>(GetParam()).place, "+CMTI: \"SM\",4");
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 600, false));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    EXPECT_EQ(phone.pdus, std::vector<std::string>{kHellohelloPdu});
}

// Around the read of a stored message: before its header, between the header
// and the PDU, before the OK. The message is read from its own PDU line and
// only then deleted.
TEST_P(SmsUnsolicited, ALineInTheAnswerToTheReadLeavesNoMessageBehind) {
    phone.Store("SM", 1, Deliver("first"));
    phone.Store("SM", 2, Deliver("second"));
    phone.unsolicited.Add("AT+CMGR", std::get<0>(GetParam()).place, "+CMTI: \"SM\",3", true);
    Connect();
    EXPECT_EQ(Receive(2), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(phone.Holds("SM", 1));
    EXPECT_FALSE(phone.Holds("SM", 2));
    EXPECT_TRUE(receiveResults.empty()) << sms->ReceiveErrorDetail();
}

INSTANTIATE_TEST_SUITE_P(Places, SmsUnsolicited,
                         ::testing::Combine(::testing::ValuesIn(kPlaces),
                                            ::testing::ValuesIn(DevicePaces())),
                         PaceName);

// How a phone may answer: in lower case, without echo, and the init strings
// a user writes in lower case echoed as they were written.
struct tManner {
    const char* name;
    bool lowerCase;
    bool echo;
    const char* keys;
};

void PrintTo(const tManner& manner, std::ostream* os) {
    *os << manner.name;
}

const tManner kManners[] = {
    {"LowerCaseInitStringsEchoed", false, true, "I1S='atz' I2S='at' I3S='ate1'"},
    {"LowerCaseAnswers", true, true, ""},
    {"EchoOff", false, false, "I2S='ATE0'"},
    {"LowerCaseAnswersWithoutEcho", true, false, "I2S='ate0'"},
};

using SmsManners = Paced<SmsFixture, std::tuple<tManner, tDevicePace>>;

TEST_P(SmsManners, ThePhoneIsPreparedAndAMessageGoesBothWays) {
    const tManner& manner = std::get<0>(GetParam());
    phone.lowerCase = manner.lowerCase;
    phone.echo = manner.echo;
    phone.Store("SM", 1, Deliver("stored"));
    Connect(manner.keys);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(sms->PhoneIdentity(), "ACME GSM1");
    EXPECT_EQ(Receive(1), std::vector<std::string>{"stored"});
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    EXPECT_EQ(phone.pdus, std::vector<std::string>{kHellohelloPdu});
}

INSTANTIATE_TEST_SUITE_P(Manners, SmsManners,
                         ::testing::Combine(::testing::ValuesIn(kManners),
                                            ::testing::ValuesIn(DevicePaces())),
                         PaceName);

using SmsPrompt = Paced<SmsFixture>;

// The prompt has no line end: it is taken the moment it comes, not when the
// answer time-out runs out (here a minute).
TEST_P(SmsPrompt, IsTakenTheMomentItComes) {
    Connect("QCA=60000");
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 300, false));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    EXPECT_EQ(phone.pdus, std::vector<std::string>{kHellohelloPdu});
}

// A prompt that comes after the time-out leaves the phone waiting for a PDU:
// the layer cancels it there (ESC) before it sends anything else, and the
// next message goes out alone.
TEST_P(SmsPrompt, ASendGivenUpAfterAPromptIsCancelledOnThePhone) {
    Connect();
    phone.holdAnswerOf = "AT+CMGS=23";
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return phone.cancelled == 1; }, 300, false));
    phone.holdAnswerOf.clear();
    phone.Release();
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 300, false));
    EXPECT_EQ(sendResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_FALSE(phone.AwaitsPdu());
    EXPECT_TRUE(phone.pdus.empty());

    sendResults.clear();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 300, false));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    EXPECT_EQ(phone.pdus, std::vector<std::string>{kHellohelloPdu});
    EXPECT_EQ(phone.Count("AT+CMGS=23"), 2);
}

// Disconnecting while the phone waits for the PDU cancels it there first.
TEST_P(SmsPrompt, ADisconnectAfterThePromptCancelsTheMessageOnThePhone) {
    Connect();
    const tSmsMsg msg = Hellohello();
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return phone.AwaitsPdu(); }, 300, false));
    sms->ChDisConnect();
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    Steps(100, false);
    EXPECT_FALSE(phone.AwaitsPdu());
    EXPECT_EQ(phone.cancelled, 1);
    EXPECT_TRUE(phone.pdus.empty());
}

INSTANTIATE_TEST_SUITE_P(Paces, SmsPrompt, ::testing::ValuesIn(DevicePaces()), PaceName);

}  // namespace
}  // namespace wirelab
