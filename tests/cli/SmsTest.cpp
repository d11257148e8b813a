// sms send and list against the scripted phone behind a pseudo-terminal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "channels/SmsCodec.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/PtyPhone.h"

namespace wirelab::test {
namespace {

// Waits shortened where the layer lets them be; the 1.5 s before ATZ stays.
const std::string kFastSms = "NAM=SMS DI1=0 DBM=0 DAP=0 QCA=300 ";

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

TEST_F(SmsTest, Send_hands_the_phone_one_pdu_for_the_number_and_text) {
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

TEST_F(SmsTest, A_sim_that_asks_gets_the_pin_of_the_environment_once_and_it_is_never_shown) {
    far.phone.pinState = "SIM PIN";
    far.phone.pin = "4711";
    EXPECT_EQ(Send("5550100", "with pin", {"WIRELAB_SMS_PIN=4711"}), 0) << err;
    EXPECT_EQ(far.phone.Count("AT+CPIN=\"4711\""), 1);
    EXPECT_EQ(far.phone.pdus.size(), 1u);
    EXPECT_EQ(out.find("4711"), std::string::npos) << out;
    EXPECT_EQ(err.find("4711"), std::string::npos) << err;
}

TEST_F(SmsTest, Without_a_pin_to_give_nothing_is_entered_into_the_sim) {
    far.phone.pinState = "SIM PIN";
    EXPECT_EQ(Send("5550100", "no pin"), 3);
    EXPECT_NE(err.find("the SIM asks for its PIN: set WIRELAB_SMS_PIN"), std::string::npos) << err;
    EXPECT_EQ(PinEntries(far.phone), 0) << "the layer's built-in PIN must not be tried";
    EXPECT_TRUE(far.phone.pdus.empty());
}

TEST_F(SmsTest, A_refused_pin_is_entered_once_and_reported) {
    far.phone.pinState = "SIM PIN";
    far.phone.pin = "4711";
    EXPECT_EQ(Send("5550100", "wrong pin", {"WIRELAB_SMS_PIN=1111"}), 3);
    EXPECT_EQ(PinEntries(far.phone), 1);
    EXPECT_NE(err.find("the SIM refused the PIN; it is not entered again"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("1111"), std::string::npos) << err;
}

TEST_F(SmsTest, A_message_the_network_refuses_fails_with_1) {
    far.phone.afterPdu = "\r\n+CMS ERROR: 500\r\n";
    EXPECT_EQ(Send("5550100", "refused"), 1);
    EXPECT_NE(err.find("the phone did not send the message: Error in SMS \"Global Error\""),
              std::string::npos)
        << err;
}

TEST_F(SmsTest, List_shows_the_messages_and_the_layer_deletes_them_from_the_phone) {
    far.phone.Store("SM", 1, DeliverFrom("first"));
    far.phone.Store("SM", 2, DeliverFrom("second\nline"));
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "2"}), 0) << err;
    EXPECT_EQ(out,
              "2024-03-05 14:07:09 +01:00  +491701234567  first\n"
              "2024-03-05 14:07:09 +01:00  +491701234567  second\\nline\n");
    EXPECT_FALSE(far.phone.Holds("SM", 1));
    EXPECT_FALSE(far.phone.Holds("SM", 2));
}

TEST_F(SmsTest, List_as_json) {
    far.phone.Store("ME", 1, DeliverFrom("in json"));
    EXPECT_EQ(Run({"sms", "list", kFastSms + far.ComStack(), "--count", "1", "--json"}), 0) << err;
    const nlohmann::json messages = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(messages.is_array()) << out;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["from"], "+491701234567");
    EXPECT_EQ(messages[0]["time"], "2024-03-05 14:07:09 +01:00");
    EXPECT_EQ(messages[0]["text"], "in json");
}

TEST_F(SmsTest, Bad_input_is_refused_with_2_before_the_phone_is_touched) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"send", "NAM=SMS PIN=1234 NAM=COM DEV='/dev/null'", "5550100", "x"},
         "give the PIN in WIRELAB_SMS_PIN"},
        {{"send", "NAM=COM DEV='/dev/null' PUK=1", "5550100", "x"}, "not in the parameter string"},
        {{"send", "NAM=COM DEV='/dev/null'", "55-50100", "x"}, "the number must be digits"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", std::string(161, 'x')},
         "at most 160 characters of 7-bit ASCII"},
        {{"send", "NAM=COM DEV='/dev/null'", "5550100", "gr\xC3\xBC\xC3\x9F"}, "7-bit ASCII"},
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
