// The SMS layer with LNG=ON against the scripted phone: UTF-8 text of any
// length sent as the parts of a set, one AT+CMGS each, and stored parts read
// back in any order, joined, or delivered incomplete after QLP.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsLongMsg.h"
#include "channels/sms/SmsPdu.h"
#include "tests/channels/sms/SmsFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SmsGolden.h"

namespace wirelab {
namespace {

// The text of the golden two-part SMS-SUBMIT: 153 characters in part 1.
const std::string kTwoPartText = kSplitText1 + "3456789ABCDE";

// 150 characters of Russian: UCS2 in three parts of 67, 67 and 16.
const std::string kThreePartText =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. "
    "Съешь же ещё этих мягких французских булок, да выпей чаю. "
    "Съешь же ещё этих мягких французск";

// Its three SMS-SUBMIT PDUs with reference 07 to +491701234567.
const std::string kThreePartPdus[] = {
    "41"                // SMS-SUBMIT with a user-data header, no validity
    "00"                // message reference
    "0C91947110325476"  // to 12 digits, international: 491701234567
    "00"                // PID
    "08"                // DCS: UCS2
    "8C"                // 140 octets: 6 of header, 134 of text
    "050003070301"      // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 1
    // "Съешь же ещё этих мягких французских булок, да выпей чаю. Съешь же "
    "0421044A04350448044C00200436043500200435044904510020044D0442043804450020043C044F0433043A0438"
    "04450020044404400430043D0446044304370441043A04380445002004310443043B043E043A002C002004340430"
    "00200432044B043F04350439002004470430044E002E00200421044A04350448044C0020043604350020",
    "41"                // SMS-SUBMIT with a user-data header, no validity
    "00"                // message reference
    "0C91947110325476"  // to 12 digits, international: 491701234567
    "00"                // PID
    "08"                // DCS: UCS2
    "8C"                // 140 octets: 6 of header, 134 of text
    "050003070302"      // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 2
    // "ещё этих мягких французских булок, да выпей чаю. Съешь же ещё этих "
    "0435044904510020044D0442043804450020043C044F0433043A043804450020044404400430043D044604430437"
    "0441043A04380445002004310443043B043E043A002C00200434043000200432044B043F04350439002004470430"
    "044E002E00200421044A04350448044C00200436043500200435044904510020044D0442043804450020",
    "41"                // SMS-SUBMIT with a user-data header, no validity
    "00"                // message reference
    "0C91947110325476"  // to 12 digits, international: 491701234567
    "00"                // PID
    "08"                // DCS: UCS2
    "26"                // 38 octets: 6 of header, 32 of text
    "050003070303"      // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 3
    // "мягких французск"
    "043C044F0433043A043804450020044404400430043D0446044304370441043A",
};

tSmsTextHead To(const std::string& address, tSmsCoding coding = tSmsCoding::Auto) {
    tSmsTextHead head{};
    head.Address.Assign(address);
    head.Coding = static_cast<std::uint8_t>(coding);
    head.VPFormat = kNoValidity;
    return head;
}

tSmsTextHead WithReference(tSmsTextHead head, std::uint16_t reference) {
    head.OwnReference = 1;
    head.Reference = reference;
    return head;
}

struct tReceived {
    tSmsTextHead head;
    std::string text;
};

struct SmsLong : SmsFixture {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4096);
    std::vector<std::uint8_t> record;  // what ChSend was given; it must stay until sent

    void SetUp() override {
        SmsFixture::SetUp();
        sms->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    }

    void ConnectLong(const std::string& keys = "") { Connect("LNG=ON " + keys); }

    void Send(const tSmsTextHead& head, const std::string& text) {
        record = SmsTextRecord(head, text);
        sms->ChSend(record.data(), static_cast<std::uint16_t>(record.size()));
    }

    bool SendAll(const tSmsTextHead& head, const std::string& text) {
        Send(head, text);
        return Run([&] { return sms->ChSendReady() == 0; }, 2000);
    }

    // The records the layer delivers until count have come (bounded).
    std::vector<tReceived> ReceiveRecords(std::size_t count, int steps = 1000) {
        std::vector<tReceived> got;
        Run(
            [&] {
                if (sms->ChReceiveReady() == 0) {
                    std::uint16_t length = 0;
                    sms->ChReceive(length);
                    tReceived r;
                    EXPECT_TRUE(ReadSmsTextRecord(buffer.data(), length, r.head, r.text));
                    EXPECT_EQ(length, sizeof(tSmsTextHead) + r.head.TextLength);
                    got.push_back(r);
                }
                return got.size() >= count;
            },
            steps);
        return got;
    }

    int Sends() const {
        return static_cast<int>(
            std::count_if(phone.commands.begin(), phone.commands.end(),
                          [](const std::string& c) { return c.starts_with("AT+CMGS="); }));
    }
};

// --- sending ---------------------------------------------------------------------

TEST_F(SmsLong, ATextOf165CharactersGoesOutAsTheTwoGoldenParts) {
    ConnectLong();
    ASSERT_TRUE(SendAll(WithReference(To("+491701234567"), 0x42), kTwoPartText));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    const std::string golden1 = Golden("SplitSubmit1").pdu;
    const std::string golden2 = Golden("SplitSubmit2").pdu;
    EXPECT_EQ(phone.pdus, (std::vector<std::string>{kScPart + golden1, kScPart + golden2}));
    // One AT+CMGS a part, with the octets of its TPDU.
    std::vector<std::string> sends;
    for (const std::string& c : phone.commands)
        if (c.starts_with("AT+CMGS=")) sends.push_back(c);
    EXPECT_EQ(sends, (std::vector<std::string>{"AT+CMGS=" + std::to_string(golden1.size() / 2),
                                               "AT+CMGS=" + std::to_string(golden2.size() / 2)}));
}

TEST_F(SmsLong, ARussianTextGoesOutAsTheThreeGoldenUcs2Parts) {
    ConnectLong();
    ASSERT_TRUE(SendAll(WithReference(To("+491701234567"), 0x07), kThreePartText));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    ASSERT_EQ(phone.pdus.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(phone.pdus[k], kScPart + kThreePartPdus[k]) << k + 1;
}

// The poll reads a message while the send waits: the parts go after that
// poll step, one after the other, with no poll step between them.
TEST_F(SmsLong, ThePartsGoBetweenPollStepsAndNothingComesBetweenThem) {
    phone.Store("SM", 1, Deliver("held back"));
    phone.holdAnswerOf = "AT+CMGR=1";
    ConnectLong("QCA=1100");
    ASSERT_TRUE(Run([&] { return phone.Count("AT+CMGR=1") == 1; }));
    Send(WithReference(To("+491701234567"), 0x07), kThreePartText);
    Steps(10);
    EXPECT_EQ(Sends(), 0);
    phone.holdAnswerOf.clear();
    phone.Release();
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 2000));
    EXPECT_TRUE(sendResults.empty());
    std::vector<std::string> order;
    for (const std::string& c : phone.commands)
        if (c.starts_with("AT+CMG") || c.starts_with("AT+CPMS")) order.push_back(c.substr(0, 8));
    const auto first = std::find(order.begin(), order.end(), "AT+CMGS=");
    ASSERT_NE(first, order.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 3),
              (std::vector<std::string>{"AT+CMGS=", "AT+CMGS=", "AT+CMGS="}));
    EXPECT_EQ(std::count(order.begin(), first, "AT+CMGD="), 1);  // the read message went first
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "held back");
}

TEST_F(SmsLong, EachSetOfTheLayerGetsAReferenceOfItsOwn) {
    ConnectLong();
    ASSERT_TRUE(SendAll(To("+491701234567"), kTwoPartText));
    ASSERT_TRUE(SendAll(To("+491701234567"), kTwoPartText));
    ASSERT_EQ(phone.pdus.size(), 4u);
    std::vector<tSmsConcat> sets;
    for (const std::string& pdu : phone.pdus) {
        tSmsPart part;
        ASSERT_TRUE(DecodeSmsPart(pdu.substr(kScPart.size()), part).Ok());
        sets.push_back(part.UserData.Concat);
    }
    EXPECT_EQ(sets[0].Reference, sets[1].Reference);
    EXPECT_EQ(sets[2].Reference, sets[3].Reference);
    EXPECT_EQ(sets[2].Reference, (sets[0].Reference + 1) & 0xFF);
    EXPECT_EQ((std::vector<int>{sets[0].Sequence, sets[1].Sequence, sets[3].Sequence}),
              (std::vector<int>{1, 2, 2}));
}

struct tRefusal {
    const char* name;
    tSmsTextHead head;
    std::string text;
    std::string detail;
};

void PrintTo(const tRefusal& c, std::ostream* os) {
    *os << c.name;
}

class SmsLongRefusal : public SmsLong, public ::testing::WithParamInterface<tRefusal> {};

TEST_P(SmsLongRefusal, IsAGlobalErrorWithItsReasonAndSendsNothing) {
    ConnectLong();
    Send(GetParam().head, GetParam().text);
    EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError);
    EXPECT_EQ(sms->SendErrorDetail(), GetParam().detail);
    EXPECT_EQ(sms->ChErrorDetail(), GetParam().detail) << "what the bench shows";
    EXPECT_EQ(sms->ChSendReady(), 0);
    Steps(100);
    EXPECT_EQ(Sends(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SmsLongRefusal,
    ::testing::Values(
        tRefusal{"Gsm7ForcedOnChinese", To("5550100", tSmsCoding::Gsm7), "Hi 中文",
                 "character 4 '中' (U+4E2D) is not in the GSM 7-bit alphabet"},
        tRefusal{"NoUtf8", To("5550100"), "gr\xFC\xDF", "byte 3 of the text is not UTF-8"},
        tRefusal{"TooManyParts", To("5550100", tSmsCoding::Ucs2), std::string(67 * 255 + 1, 'x'),
                 "the text needs 256 parts, more than 255"},
        tRefusal{"UnknownCoding", To("5550100", static_cast<tSmsCoding>(9)), "x",
                 "the record names no known coding or message class"},
        tRefusal{"NoNumber", To(""), "x", "no number to send to"},
        tRefusal{"PlusAlone", To("+"), "x", "no number to send to"},
        tRefusal{"BlanksAlone", To(" - "), "x", "no number to send to"}),
    [](const auto& info) { return std::string(info.param.name); });

// A number written in groups goes to that number, not to a name.
TEST_F(SmsLong, ANumberWrittenInGroupsIsSentAsTheNumber) {
    ConnectLong();
    ASSERT_TRUE(SendAll(To("+49 170 1234-567"), "hi"));
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    ASSERT_EQ(phone.pdus.size(), 1u);
    tSmsPart part;
    ASSERT_TRUE(DecodeSmsPart(phone.pdus[0].substr(kScPart.size()), part).Ok());
    EXPECT_EQ(part.Address, (tSmsAddress{kAddrInternational, "491701234567"}));
}

// A text no record can carry is refused before anything is sent, saying so.
TEST(SmsRecord, ATextNoRecordHoldsIsRefusedAsTooLong) {
    std::vector<std::string> pdus;
    const std::string text(kSmsMaxRecordText + 1, 'x');
    const tSmsError e = EncodeSmsRecord(To("5550100"), text, 0, pdus);
    EXPECT_EQ(e.Fault, tSmsFault::TextTooLong);
    EXPECT_EQ(SmsErrorText(e), "the text is " + std::to_string(text.size()) +
                                   " bytes of UTF-8, more than a message record holds");
    EXPECT_TRUE(pdus.empty());
    EXPECT_TRUE(SmsTextRecord(To("5550100"), text).empty());
    EXPECT_FALSE(SmsTextRecord(To("5550100"), text.substr(1)).empty());
}

TEST_F(SmsLong, ARecordShorterThanItsTextOrOfLength0IsRefused) {
    ConnectLong();
    record = SmsTextRecord(To("5550100"), "hello");
    for (const std::uint16_t length :
         {std::uint16_t{0}, static_cast<std::uint16_t>(sizeof(tSmsTextHead)),
          static_cast<std::uint16_t>(record.size() - 1)}) {
        sms->ChSend(record.data(), length);
        EXPECT_EQ(sms->ChSendResult(), kSms | kGlobalError) << length;
        EXPECT_EQ(sms->SendErrorDetail(), "the record is shorter than its head and text");
    }
    Steps(50);
    EXPECT_EQ(Sends(), 0);
}

// The network refuses the second part: the third is not sent, for it would
// make a set that cannot complete.
TEST_F(SmsLong, APartThatFailsEndsTheSend) {
    ConnectLong();
    Send(WithReference(To("+491701234567"), 0x07), kThreePartText);
    ASSERT_TRUE(Run([&] { return phone.pdus.size() == 1; }, 2000));
    phone.afterPdu = "\r\n+CMS ERROR: 500\r\n";
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 2000));
    EXPECT_EQ(sendResults, std::vector<tChnResult>{kSms | kGlobalError});
    EXPECT_EQ(
        sms->SendErrorDetail(),
        "the phone refused part 2 of 3 or did not confirm it; the parts after it are dropped");
    Steps(200);
    EXPECT_EQ(phone.pdus.size(), 2u);
    EXPECT_EQ(Sends(), 2);
}

// The connect and a message of three parts at each line rate, with the
// layer's own waits: every part goes and is confirmed. The test time the
// connect and each part take is recorded (ConnectMs, MsPerPart in the XML
// output of GoogleTest).
using SmsLongAtRate = Paced<SmsLong>;

TEST_P(SmsLongAtRate, ConnectsAndSendsAMessageOfThreeParts) {
    tTimer clock;
    clock.Start();
    ConnectLong("DI1=1500 DI2=500 DI3=500 DBP=250 DAP=3000 DBM=500 QCA=2000 QAS=4000 QSS=5000");
    const std::int32_t connected = clock.Count();
    Send(WithReference(To("+491701234567"), 0x07), kThreePartText);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }, 2000));
    const std::int32_t sent = clock.Count();
    EXPECT_TRUE(sendResults.empty()) << sms->SendErrorDetail();
    ASSERT_EQ(phone.pdus.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(phone.pdus[k], kScPart + kThreePartPdus[k]);
    RecordProperty("ConnectMs", connected);
    RecordProperty("MsPerPart", (sent - connected) / 3);
}

INSTANTIATE_TEST_SUITE_P(Rates, SmsLongAtRate, ::testing::ValuesIn(DevicePaces(false)), PaceName);

// --- receiving ---------------------------------------------------------------------

TEST_F(SmsLong, ASetStoredOutOfOrderComesAsOneMessageAndEveryPartIsDeleted) {
    phone.Store("SM", 1, Golden("Set8BitReference3Parts3").pdu);
    phone.Store("SM", 2, Golden("Set8BitReference3Parts1").pdu);
    phone.Store("ME", 1, Golden("Set8BitReference3Parts2").pdu);
    ConnectLong();
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    const tSmsTextHead& head = got[0].head;
    EXPECT_EQ(got[0].text, "Жизнь!");
    EXPECT_EQ(head.Kind, static_cast<std::uint8_t>(tSmsRecordKind::Message));
    EXPECT_EQ(head.Address.View(), "BANK");
    EXPECT_EQ(head.AddrType, kAddrAlphanumeric);
    EXPECT_EQ(head.Coding, static_cast<std::uint8_t>(tSmsCoding::Ucs2));
    EXPECT_EQ(head.Type, static_cast<std::uint8_t>(tSmsPduType::Deliver));
    EXPECT_EQ(head.Parts, 3);
    EXPECT_EQ(head.Reference, 0x07);
    EXPECT_EQ(head.MissingCount, 0);
    EXPECT_EQ(head.Truncated, 0);
    EXPECT_DOUBLE_EQ(head.TimeStamp, kGoldenStamp);
    EXPECT_EQ(head.TimeZone, kGoldenZone);
    EXPECT_FALSE(phone.Holds("SM", 1));
    EXPECT_FALSE(phone.Holds("SM", 2));
    EXPECT_FALSE(phone.Holds("ME", 1));
    EXPECT_TRUE(receiveResults.empty());
}

// What the phone holds that is readable though not as it should be: a time
// stamp that is no date, compressed user data. The message comes, marked.
struct tMarked {
    const char* name;
    std::string tpdu;
    std::string text;
    tSmsCoding coding;
    tSmsFault fault;
};

void PrintTo(const tMarked& c, std::ostream* os) {
    *os << c.name;
}

using SmsLongMarked = Paced<SmsLong, std::tuple<tMarked, tDevicePace>>;

TEST_P(SmsLongMarked, IsDeliveredWithItsFault) {
    const tMarked& c = std::get<0>(GetParam());
    phone.Store("SM", 1, c.tpdu);
    ConnectLong();
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.Kind, static_cast<std::uint8_t>(tSmsRecordKind::Message));
    EXPECT_EQ(got[0].text, c.text);
    EXPECT_EQ(got[0].head.Coding, static_cast<std::uint8_t>(c.coding));
    EXPECT_EQ(got[0].head.Fault, static_cast<std::uint8_t>(c.fault));
    EXPECT_FALSE(phone.Holds("SM", 1));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SmsLongMarked,
    ::testing::Combine(
        ::testing::Values(tMarked{"ZeroTimeStamp",
                                  "040C91947110325476"
                                  "0000"
                                  "00000000000000"
                                  "05C8329BFD06",
                                  "Hello", tSmsCoding::Gsm7, tSmsFault::BadTimeStamp},
                          tMarked{"Month13",
                                  "040C91947110325476"
                                  "0000"
                                  "42317141035080"
                                  "05C8329BFD06",
                                  "Hello", tSmsCoding::Gsm7, tSmsFault::BadTimeStamp},
                          tMarked{"Compressed",
                                  "040C91947110325476"
                                  "0020"
                                  "42507141035080"
                                  "03C1C2C3",
                                  "\xC1\xC2\xC3", tSmsCoding::Data8, tSmsFault::Compressed}),
        ::testing::ValuesIn(DevicePaces(false))),
    PaceName);

// Part 2 never comes: the set is delivered once QLP has passed since the
// last part arrived, with part 2 marked missing.
TEST_F(SmsLong, ASetWithAPartMissingComesAfterQLPMarkedIncomplete) {
    phone.Store("SM", 1, Golden("Set16BitReference3Parts3").pdu);
    phone.Store("SM", 2, Golden("Set16BitReference3Parts1").pdu);
    ConnectLong("QLP=5500");
    ASSERT_TRUE(Run([&] { return !phone.Holds("SM", 1) && !phone.Holds("SM", 2); }));
    int steps = 0;
    std::vector<tReceived> got;
    PollUntil([&] { return !got.empty(); },
              [&] {
                  got = ReceiveRecords(1, 1);
                  ++steps;
              },
              tBound::Steps(200));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(steps, 95);  // 100 timer steps of 55 ms, less those since the part was read
    EXPECT_LE(steps, 101);
    const tSmsTextHead& head = got[0].head;
    EXPECT_EQ(got[0].text, "Pay e now");  // part 3 begins with the code the escape was for
    EXPECT_EQ(head.Parts, 3);
    EXPECT_EQ(head.MissingCount, 1);
    EXPECT_TRUE(SmsPartMissing(head, 2));
    EXPECT_FALSE(SmsPartMissing(head, 1));
    EXPECT_FALSE(SmsPartMissing(head, 3));
    EXPECT_EQ(head.WideReference, 1);
    EXPECT_EQ(head.Reference, 0xBEEF);
    EXPECT_EQ(head.Address.View(), "+491701234567");
}

TEST_F(SmsLong, FlushingThePartsDeliversAWaitingSetAtOnce) {
    phone.Store("SM", 1, Golden("Set8BitReference2Parts2").pdu);
    ConnectLong();
    ASSERT_TRUE(Run([&] { return !phone.Holds("SM", 1); }));
    Steps(50);
    EXPECT_TRUE(ReceiveRecords(1, 10).empty());
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsUndelivered), 1u);
    sms->ChSetBinParam(kSms, bpSmsFlushParts, 0);
    EXPECT_EQ(sms->ChResult(), 0);
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsUndelivered), 1u);
    const std::vector<tReceived> got = ReceiveRecords(1);
    EXPECT_EQ(sms->ChGetBinParam(kSms, bpSmsUndelivered), 0u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "world");
    EXPECT_TRUE(SmsPartMissing(got[0].head, 1));
}

struct tSingle {
    const char* golden;
    std::string text, address;
    tSmsCoding coding;
};

void PrintTo(const tSingle& c, std::ostream* os) {
    *os << c.golden;
}

class SmsLongSingle : public SmsLong, public ::testing::WithParamInterface<tSingle> {};

TEST_P(SmsLongSingle, ArrivesAsAPersonReadsIt) {
    phone.Store("SM", 1, Golden(GetParam().golden).pdu);
    ConnectLong();
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, GetParam().text);
    EXPECT_EQ(got[0].head.Address.View(), GetParam().address);
    EXPECT_EQ(got[0].head.Coding, static_cast<std::uint8_t>(GetParam().coding));
    EXPECT_EQ(got[0].head.Parts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, SmsLongSingle,
    ::testing::Values(
        tSingle{"GsmMainAndExtensionCharacters", "5€ @ [x]_$", "+491701234567", tSmsCoding::Gsm7},
        tSingle{"Ucs2Cyrillic", "Привет", "+491701234567", tSmsCoding::Ucs2},
        tSingle{"Ucs2EmojiAsSurrogatePair", "Hi 😀!", "+491701234567", tSmsCoding::Ucs2},
        tSingle{"AlphanumericSender", "Code 1234", "BANK", tSmsCoding::Gsm7},
        tSingle{"NumberOf20Digits", "x", "12345678901234567890", tSmsCoding::Gsm7}),
    [](const auto& info) { return std::string(info.param.golden); });

// A delivery report in SM: delivered as what it is, deleted, and the message
// in ME comes too; nothing is read twice.
TEST_F(SmsLong, AnUndecodablePartIsDeliveredMarkedAndDeleted) {
    phone.Store("SM", 1, kStatusReport);
    phone.Store("ME", 1, Deliver("in the phone"));
    ConnectLong();
    const std::vector<tReceived> got = ReceiveRecords(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].head.Kind, static_cast<std::uint8_t>(tSmsRecordKind::Undecodable));
    EXPECT_EQ(got[0].head.Fault, static_cast<std::uint8_t>(tSmsFault::UnknownType));
    EXPECT_EQ(got[0].text, kStatusReport);
    EXPECT_EQ(got[1].text, "in the phone");
    Steps(1000);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 2);  // once in each memory
    EXPECT_FALSE(phone.Holds("SM", 1));
    EXPECT_TRUE(receiveResults.empty());
}

TEST_F(SmsLong, ASmallBufferGetsTheTextCutAtACharacterAndMarked) {
    phone.Store("SM", 1, Golden("Ucs2Cyrillic").pdu);
    buffer.resize(sizeof(tSmsTextHead) + 5);  // "Привет" takes 12 bytes
    sms->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    ConnectLong();
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "Пр");
    EXPECT_EQ(got[0].head.Truncated, 1);
}

// The caller gives a smaller buffer while the message waits for ChReceive:
// the record is written there again, cut to fit.
TEST_F(SmsLong, ABufferSwappedBeforeReceiveGetsTheRecordCutToFit) {
    phone.Store("SM", 1, Golden("Ucs2Cyrillic").pdu);
    ConnectLong();
    ASSERT_TRUE(Run([&] { return sms->ChReceiveReady() == 0; }));
    std::vector<std::uint8_t> other(sizeof(tSmsTextHead) + 5);
    sms->ChReceiveBuffer(other.data(), static_cast<std::uint16_t>(other.size()));
    std::uint16_t length = 0;
    sms->ChReceive(length);
    EXPECT_EQ(sms->ChReceiveResult(), 0);
    tSmsTextHead head;
    std::string text;
    ASSERT_TRUE(ReadSmsTextRecord(other.data(), length, head, text));
    EXPECT_EQ(text, "Пр");
    EXPECT_EQ(head.Truncated, 1);
}

// LNG switched on while a tSmsMsg waits, and a buffer given that holds a
// head but no tSmsMsg: nothing is written past it, and the message waits.
TEST_F(SmsLong, AMessageReadyIsNeverWrittenPastANewBuffer) {
    phone.Store("SM", 1, Deliver("kept"));
    tSmsMsg inbox2{};
    sms->ChReceiveBuffer(&inbox2, sizeof inbox2);
    Connect();  // LNG=OFF
    ASSERT_TRUE(Run([&] { return sms->ChReceiveReady() == 0; }));
    sms->ChSetParam("LNG=ON");
    buffer.resize(sizeof(tSmsTextHead));
    sms->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    std::uint16_t length = 7;
    sms->ChReceive(length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(sms->ChReceiveResult(), kSms | kGlobalError);
    EXPECT_EQ(sms->ChReceiveReady(), 0);
    sms->ChReceiveBuffer(&inbox2, sizeof inbox2);
    sms->ChReceive(length);
    EXPECT_EQ(sms->ChReceiveResult(), 0);
    EXPECT_EQ(inbox2.Text.View(), "kept");
}

TEST_F(SmsLong, ABufferSmallerThanTheHeadReadsNothing) {
    phone.Store("SM", 1, Deliver("kept"));
    buffer.resize(sizeof(tSmsTextHead) - 1);
    sms->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    ConnectLong();
    Steps(500);
    EXPECT_EQ(phone.Count("AT+CMGR=1"), 0);
    EXPECT_EQ(receiveResults, std::vector<tChnResult>{kSms | kGlobalError});
    buffer.resize(4096);
    sms->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    const std::vector<tReceived> got = ReceiveRecords(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "kept");
}

// --- keys ----------------------------------------------------------------------------

TEST_F(SmsLong, LNGAndQLPAreRenderedOnlyWhenOn) {
    sms->ChSetParam("QLP=60000");
    ASSERT_EQ(sms->ChResult(), 0);
    EXPECT_EQ(Render(""), "NAM=SMS SCN='999000000000' TXT=OFF RRM=OFF SFC=N");
    sms->ChSetParam("LNG=on");
    ASSERT_EQ(sms->ChResult(), 0);
    EXPECT_EQ(Render(""), "NAM=SMS SCN='999000000000' TXT=OFF RRM=OFF SFC=N LNG=ON QLP=60000");
    EXPECT_EQ(Render("3").find("QLP"), std::string::npos);
    for (const char* bad : {"LNG=YES", "QLP=-1", "QLP=soon"}) {
        sms->ChSetParam(bad);
        EXPECT_EQ(sms->ChResult(), kSms | kParamStringError) << bad;
    }
    EXPECT_EQ(Render(""), "NAM=SMS SCN='999000000000' TXT=OFF RRM=OFF SFC=N LNG=ON QLP=60000");
    sms->ChSetParam("LNG=OFF");
    EXPECT_EQ(Render(""), "NAM=SMS SCN='999000000000' TXT=OFF RRM=OFF SFC=N");
}

}  // namespace
}  // namespace wirelab
