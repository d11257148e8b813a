// sms send and list against the scripted phone behind a pseudo-terminal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "channels/sms/SmsCodec.h"
#include "channels/sms/SmsLongMsg.h"
#include "channels/sms/SmsPdu.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/SmsGolden.h"

namespace wirelab::test {
namespace {

// Waits shortened where the layer lets them be; the 1.5 s before ATZ stays.
// QCA is long enough that a busy machine still answers in time.
const std::string kFastSms = "NAM=SMS DI1=0 DBM=0 DAP=0 QCA=1000 ";

// An SMS-DELIVER from +491701234567 stamped 2024-03-05 14:07:09 +01:00.
std::string DeliverFrom(const std::string& text) {
    char length[3];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(text.size()));
    return "04"  // SMS-DELIVER
           "0C91" +
           SemiOctets("491701234567") +  // 12 digits, international
           "0000"                        // PID, DCS
           "42305041709040"              // 24-03-05 14:07:09, +4 quarters
           + std::string(length) + PackSeptets(text);
}

// The TPDU of a PDU sent with its service-centre part in front.
std::string Tpdu(const std::string& pdu) {
    const std::size_t octets = std::stoul(pdu.substr(0, 2), nullptr, 16);
    return pdu.substr(2 + 2 * octets);
}

int PinEntries(const ScriptedPhone& phone) {
    int entries = 0;
    for (const std::string& command : phone.commands)
        if (command.starts_with("AT+CPIN=")) ++entries;
    return entries;
}

class SmsTest : public testing::Test {
protected:
    void SetUp() override { unsetenv("WIRELAB_SMS_PIN"); }

    int Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        CliProcess sms(std::move(args), std::move(env));
        const int status = sms.Exit([this] { far.Pump(); });
        out = sms.Out();
        err = sms.Err();
        return status;
    }
    int Send(const std::string& number, const std::string& text,
             std::vector<std::string> env = {}) {
        return Run({"sms", "send", kFastSms + far.ComStack(), number, text}, std::move(env));
    }

    PtyPhone far;
    std::string out;
    std::string err;
};

TEST_F(SmsTest, SendHandsThePhoneOnePduForTheNumberAndText) {
    EXPECT_EQ(Send("+491701234567", "hello there"), 0) << err;
    EXPECT_EQ(out, "sent to +491701234567\n");
    ASSERT_EQ(far.phone.pdus.size(), 1u);
    tSmsMsg msg{};
    EXPECT_NE(DecodeSmsPdu(msg, Tpdu(far.phone.pdus[0])), 0);
    EXPECT_EQ(msg.FirstOctet & 0x03, kSmsSubmit);
    EXPECT_EQ(msg.AddrType, 0x91);
    EXPECT_EQ(msg.Address.View(), "491701234567");
    EXPECT_EQ(msg.Text.View(), "hello there");
    EXPECT_EQ(PinEntries(far.phone), 0) << "a SIM without PIN gets none";
}

// The PDUs the phone got, decoded; a PDU that does not decode fails the test.
std::vector<std::optional<tSmsPart>> Parts(const ScriptedPhone& phone) {
    std::vector<std::optional<tSmsPart>> parts;
    for (const std::string& pdu : phone.pdus) {
        tSmsPart part;
        const tSmsError e = DecodeSmsPart(Tpdu(pdu), part);
        EXPECT_TRUE(e.Ok()) << SmsErrorText(e) << ": " << pdu;
        parts.emplace_back(part);
    }
    return parts;
}

struct tSendCase {
    const char* name;
    std::string text;
    std::vector<std::string> flags;
    std::uint8_t dcs;
    std::size_t parts;
};

class SmsSendText : public SmsTest, public testing::WithParamInterface<tSendCase> {};

TEST_P(SmsSendText, ReachesThePhoneAsThePartsOfOneMessage) {
    const tSendCase& c = GetParam();
    std::vector<std::string> args = {"sms", "send", kFastSms + far.ComStack(), "+491701234567",
                                     c.text};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(Run(args), 0) << err;
    const std::string inParts = c.parts > 1 ? " in " + std::to_string(c.parts) + " parts" : "";
    EXPECT_EQ(out, "sent to +491701234567" + inParts + "\n");
    const std::vector<std::optional<tSmsPart>> parts = Parts(far.phone);
    ASSERT_EQ(parts.size(), c.parts);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(parts[k]->Type, tSmsPduType::Submit);
        EXPECT_EQ(parts[k]->Address, (tSmsAddress{kAddrInternational, "491701234567"}));
        EXPECT_EQ(parts[k]->DCS, c.dcs);
        if (c.parts > 1) {
            EXPECT_EQ(parts[k]->UserData.Concat.Sequence, k + 1);
        }
    }
    EXPECT_EQ(JoinSmsParts(parts).Text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SmsSendText,
    testing::Values(
        tSendCase{"GsmAlphabetWithExtension", "Preis: 5 € [Rabatt] {sofort} @Bahnhof", {}, 0x00, 1},
        tSendCase{"CyrillicAndEmoji", "Привет, мир! 😀", {}, 0x08, 1},
        tSendCase{"ForcedUcs2", "plain", {"--ucs2"}, 0x08, 1},
        // 400 characters: 153 + 153 + 94
        tSendCase{"LongGsm", std::string(380, 'a') + " and the end €", {"--gsm7"}, 0x00, 3},
        // 140 characters of UCS2: 67 + 67 + 6
        tSendCase{"LongUcs2",
                  "Съешь же ещё этих мягких французских булок, да выпей чаю. "
                  "Съешь же ещё этих мягких французских булок, да выпей чаю. "
                  "Съешь же ещё этих мягких",
                  {},
                  0x08,
                  3}),
    [](const auto& info) { return std::string(info.param.name); });

// The phone on a line of a low and a middle rate, both ways: the connect and
// a message of one and of three parts go through.
struct tRateCase {
    std::uint32_t baud;
    std::size_t parts;
};

void PrintTo(const tRateCase& c, std::ostream* os) {
    *os << c.baud << " baud, " << c.parts << " parts";
}

class SmsSendAtRate : public SmsTest, public testing::WithParamInterface<tRateCase> {};

TEST_P(SmsSendAtRate, ReachesThePhone) {
    far.SetLineRate(GetParam().baud);
    const std::string text = GetParam().parts == 1 ? "at the line rate" : std::string(400, 'r');
    ASSERT_EQ(Send("+491701234567", text), 0) << err;
    const std::vector<std::optional<tSmsPart>> parts = Parts(far.phone);
    ASSERT_EQ(parts.size(), GetParam().parts);
    EXPECT_EQ(JoinSmsParts(parts).Text, text);
}

INSTANTIATE_TEST_SUITE_P(Rates, SmsSendAtRate,
                         testing::Values(tRateCase{19200, 1}, tRateCase{19200, 3},
                                         tRateCase{2400, 1}, tRateCase{2400, 3}),
                         [](const auto& info) {
                             return "Baud" + std::to_string(info.param.baud) + "Parts" +
                                    std::to_string(info.param.parts);
                         });

TEST_F(SmsTest, ASimThatAsksGetsThePinOfTheEnvironmentOnceAndItIsNeverShown) {
    far.phone.pinState = "SIM PIN";
    far.phone.pin = "4711";
    EXPECT_EQ(Send("5550100", "with pin", {"WIRELAB_SMS_PIN=4711"}), 0) << err;
    EXPECT_EQ(far.phone.Count("AT+CPIN=\"4711\""), 1);
    EXPECT_EQ(far.phone.pdus.size(), 1u);
    EXPECT_EQ(out.find("4711"), std::string::npos) << out;
    EXPECT_EQ(err.find("4711"), std::string::npos) << err;
}

TEST_F(SmsTest, WithoutAPinToGiveNothingIsEnteredIntoTheSim) {
    far.phone.pinState = "SIM PIN";
    EXPECT_EQ(Send("5550100", "no pin"), 3);
    EXPECT_NE(err.find("the SIM asks for its PIN: set WIRELAB_SMS_PIN"), std::string::npos) << err;
    EXPECT_EQ(PinEntries(far.phone), 0) << "the layer's built-in PIN must not be tried";
    EXPECT_TRUE(far.phone.pdus.empty());
}

TEST_F(SmsTest, ARefusedPinIsEnteredOnceAndReported) {
    far.phone.pinState = "SIM PIN";
    far.phone.pin = "4711";
    EXPECT_EQ(Send("5550100", "wrong pin", {"WIRELAB_SMS_PIN=1111"}), 3);
    EXPECT_EQ(PinEntries(far.phone), 1);
    EXPECT_NE(err.find("the SIM refused the PIN; it is not entered again"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("1111"), std::string::npos) << err;
    // The code whole, with its cause; the port is the stack's own, not another program's.
    EXPECT_NE(err.find("connect: Error in SMS, code $0820: the phone answered ERROR to the PIN "
                       "or PUK\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("held by another program"), std::string::npos) << err;
}

TEST_F(SmsTest, AMessageTheNetworkRefusesFailsWith1) {
    far.phone.afterPdu = "\r\n+CMS ERROR: 500\r\n";
    EXPECT_EQ(Send("5550100", "refused"), 1);
    EXPECT_NE(err.find("the phone did not send the message: Error in SMS \"Global Error\""),
              std::string::npos)
        << err;
}

TEST_F(SmsTest, ListShowsTheMessagesAndTheLayerDeletesThemFromThePhone) {
    far.phone.Store("SM", 1, DeliverFrom("first"));
    far.phone.Store("SM", 2, DeliverFrom("second\nline"));
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "2"}), 0) << err;
    EXPECT_EQ(out,
              "2024-03-05 14:07:09 +01:00  +491701234567  first\n"
              "2024-03-05 14:07:09 +01:00  +491701234567  second\\nline\n");
    EXPECT_FALSE(far.phone.Holds("SM", 1));
    EXPECT_FALSE(far.phone.Holds("SM", 2));
}

// Today's messages: the GSM alphabet, UCS2 with an emoji, a name as sender,
// a set of three stored out of order, and a set whose part 2 never came
// (shown at the end of the listing).
TEST_F(SmsTest, ListShowsUtf8NamesAndLongMessagesAsAPersonReadsThem) {
    far.phone.Store("SM", 1, Golden("GsmMainAndExtensionCharacters").pdu);
    far.phone.Store("SM", 2, Golden("Ucs2EmojiAsSurrogatePair").pdu);
    far.phone.Store("SM", 3, Golden("Set16BitReference3Parts1").pdu);
    far.phone.Store("SM", 4, Golden("Set16BitReference3Parts3").pdu);
    far.phone.Store("SM", 5, Golden("Set8BitReference3Parts2").pdu);
    far.phone.Store("SM", 6, Golden("Set8BitReference3Parts3").pdu);
    far.phone.Store("SM", 7, Golden("Set8BitReference3Parts1").pdu);
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "3"}), 0) << err;
    EXPECT_EQ(out,
              "2024-05-17 14:30:05 +02:00  +491701234567  5€ @ [x]_$\n"
              "2024-05-17 14:30:05 +02:00  +491701234567  Hi 😀!\n"
              "2024-05-17 14:30:05 +02:00  BANK  Жизнь!\n"
              "2024-05-17 14:30:05 +02:00  +491701234567  Pay e now  (part 2 of 3 missing)\n");
    for (int index = 1; index <= 7; ++index) EXPECT_FALSE(far.phone.Holds("SM", index)) << index;
}

TEST_F(SmsTest, ListAsJsonMarksThePartsMissing) {
    far.phone.Store("SM", 1, Golden("Set8BitReference3Parts1").pdu);
    far.phone.Store("SM", 2, Golden("Set8BitReference3Parts3").pdu);
    far.phone.Store("ME", 1, Golden("AlphanumericSender").pdu);
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "1", "--json"}), 0) << err;
    const nlohmann::json messages = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(messages.is_array()) << out;
    ASSERT_EQ(messages.size(), 2u) << out;
    EXPECT_EQ(messages[0]["from"], "BANK");
    EXPECT_EQ(messages[0]["text"], "Code 1234");
    EXPECT_EQ(messages[0]["parts"], 1);
    EXPECT_EQ(messages[1]["from"], "BANK");
    EXPECT_EQ(messages[1]["text"], "Жиь!");
    EXPECT_EQ(messages[1]["coding"], "ucs2");
    EXPECT_EQ(messages[1]["parts"], 3);
    EXPECT_EQ(messages[1]["missing"], nlohmann::json::array({2}));
}

TEST_F(SmsTest, ListAsJson) {
    far.phone.Store("ME", 1, DeliverFrom("in json"));
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "1", "--json"}), 0) << err;
    const nlohmann::json messages = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(messages.is_array()) << out;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["from"], "+491701234567");
    EXPECT_EQ(messages[0]["time"], "2024-03-05 14:07:09 +01:00");
    EXPECT_EQ(messages[0]["text"], "in json");
}

TEST_F(SmsTest, BadInputIsRefusedWith2BeforeThePhoneIsTouched) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"send", "NAM=SMS PIN=1234 NAM=COM DEV='/dev/null'", "5550100", "x"},
         "give the PIN in WIRELAB_SMS_PIN"},
        {{"send", "NAM=COM DEV='/dev/null' PUK=1", "5550100", "x"}, "not in the parameter string"},
        {{"send", "NAM=COM DEV='/dev/null'", "55-50100", "x"}, "the number must be digits"},
        {{"send", "NAM=COM DEV='/dev/null'", std::string(21, '1'), "x"}, "(at most 20)"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", "Preis 5 \xE4\xB8\xAD", "--gsm7"},
         "the text cannot be sent: character 9 '\xE4\xB8\xAD' (U+4E2D) is not in the GSM 7-bit "
         "alphabet"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", "gr\xFC\xDF"},
         "the text cannot be sent: byte 3 of the text is not UTF-8"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", std::string(153 * 255 + 1, 'x')},
         "the text cannot be sent: the text needs 256 parts, more than 255"},
        // 33 000 characters of two bytes each: 216 parts, more than a record holds
        {{"send", "NAM=COM DEV='/dev/null'", "5550100",
          [] {
              std::string text;
              for (int k = 0; k < 33000; ++k) text += "\xC3\x9F";  // ß
              return text;
          }()},
         "the text cannot be sent: the text is 66000 bytes of UTF-8, more than a message record "
         "holds"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", "x", "--gsm7", "--ucs2"}, "excludes"},
        {{"list", "NAM=SMS NAM=PRT LSB=1000 NAM=COM"}, "through a serial layer"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"sms"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        EXPECT_EQ(Run(args), 2) << row.message;
        EXPECT_NE(err.find(row.message), std::string::npos) << err;
        EXPECT_EQ(err.find("1234"), std::string::npos) << "a PIN is not echoed: " << err;
    }
    EXPECT_TRUE(far.phone.commands.empty());
}

}  // namespace
}  // namespace wirelab::test
