// sms: short messages through a phone or GSM modem behind a serial port.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "channels/ChnSMS.h"
#include "channels/SmsCodec.h"
#include "channels/Tokenizer.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/Output.h"
#include "cli/SimPin.h"
#include "text/Escapes.h"

namespace wirelab::cli {

namespace {

struct tSmsOptions {
    std::string stack;
    std::string number;
    std::string text;
    double seconds = 30;
    int count = 0;
    bool json = false;
    double sendTimeout = 60;
    tTimeouts timeouts;
};

// The stack text with the SMS layer on top, which a user may leave out.
std::string SmsStackText(const std::string& text) {
    return TopLayerName(text) == "SMS" ? text : "NAM=SMS " + text;
}

// A PIN or PUK on the command line would show in the process list.
bool NamesSecret(const std::string& text) {
    tCmd cmd(text);
    for (std::string word = cmd.NextUpWord(); !word.empty(); word = cmd.NextUpWord())
        if (KeyIndex(word, "PIN|PUK|") != 0) return true;
    return false;
}

void Forget(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The stack built, the SIM's PIN entered if it wants one, and connected.
int Prepare(const tSmsOptions& options, tLoop& loop, std::unique_ptr<tStack>& stack) {
    if (NamesSecret(options.stack)) {
        Complain(std::string("give the PIN in ") + kPinVariable + " and the PUK in " +
                 kPukVariable +
                 ", not in the parameter string: the command line shows in "
                 "the process list");
        return kExitUsage;
    }
    tStack::tBuildError error;
    stack = tStack::Build(SmsStackText(options.stack), nullptr, 'A', error);
    if (!stack) {
        Complain(error.message);
        return kExitUsage;
    }
    TChnVirt* serial = stack->Top()->Next();
    if (serial == nullptr || serial->TypeName() != "COM") {
        Complain(
            "the SMS layer talks to the phone through a serial layer: put NAM=COM and its "
            "device below it");
        return kExitUsage;
    }
    std::string serialParams;
    serial->ChGetParam("", serialParams);
    serial->ChResult();
    std::string state;
    if (const int code = AskPinState(serialParams, loop, options.timeouts, state); code != kExitOk)
        return code;
    std::string keys;
    if (const int code = SecretKeys(state, loop, keys); code != kExitOk) return code;
    if (!keys.empty()) {
        std::string applied = "NAM=SMS" + keys;
        const bool refused = !stack->SetParams(applied).empty();
        Forget(applied);
        Forget(keys);
        if (refused) {
            Complain("the SMS layer refused the PIN or PUK (digits; at most 8 and 12)");
            return kExitUsage;
        }
    }
    tStack* stacks[] = {stack.get()};
    const int code = BringUp(loop, stacks, options.timeouts);
    if (stack->FailureCode() == (stack->Top()->ClassNumber() | tChnSMS::kPinRefused))
        Complain("the SIM refused the PIN; it is not entered again");
    return code;
}

// --- send -------------------------------------------------------------------------

bool ValidNumber(const std::string& number) {
    const std::string digits = number.starts_with('+') ? number.substr(1) : number;
    return !digits.empty() && digits.size() <= kSmsMaxAddress &&
           digits.find_first_not_of("0123456789") == std::string::npos;
}

tSmsMsg SubmitRecord(const std::string& number, const std::string& text) {
    tSmsMsg msg{};
    msg.FirstOctet = kSmsSubmit | kVpfNone;
    msg.AddrType = number.starts_with('+') ? 0x91 : 0x81;
    msg.Address.Assign(number.starts_with('+') ? number.substr(1) : number);
    msg.Text.Assign(text);
    msg.VPFormat = kNoValidity;
    return msg;
}

int Send(const tSmsOptions& options) {
    if (!ValidNumber(options.number)) {
        Complain(
            "the number must be digits, with a + in front for an international one (at "
            "most " +
            std::to_string(kSmsMaxAddress) + ")");
        return kExitUsage;
    }
    if (options.text.size() > kSmsMaxText ||
        std::any_of(options.text.begin(), options.text.end(),
                    [](char c) { return static_cast<unsigned char>(c) > 127; })) {
        Complain("the text must be at most " + std::to_string(kSmsMaxText) +
                 " characters of 7-bit ASCII");
        return kExitUsage;
    }
    tLoop loop;
    std::unique_ptr<tStack> stack;
    if (const int code = Prepare(options, loop, stack); code != kExitOk) return code;
    std::string refusal;
    stack->onError = [&refusal](std::string_view operation, const std::string& text) {
        if (operation == "send" && refusal.empty()) refusal = text;
        if (operation != "send") Complain(std::string(operation) + ": " + text);
    };
    const tSmsMsg msg = SubmitRecord(options.number, options.text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&msg);
    stack->Send({bytes, bytes + sizeof msg});
    tStack* stacks[] = {stack.get()};
    const tWaitEnd end =
        StepUntil(loop, stacks, After(options.sendTimeout), [&] { return stack->Pending() == 0; });
    int code = kExitOk;
    if (end == tWaitEnd::Stopped) {
        code = StopExit();
    } else if (end == tWaitEnd::TimedOut || !refusal.empty()) {
        Complain("the phone did not send the message: " +
                 (refusal.empty()
                      ? "no answer within " + std::to_string(options.sendTimeout) + " s (--timeout)"
                      : refusal));
        code = kExitFailed;
    }
    ShutDown(loop, stacks, options.timeouts);
    if (code == kExitOk) WriteOut("sent to " + options.number + "\n");
    return code;
}

// --- list -------------------------------------------------------------------------

// "2002-08-15 12:30:00 +02:00" from days since 30 December 1899 and quarters of an hour.
std::string DateText(double serial, std::int8_t zone) {
    using namespace std::chrono;
    const double whole = std::floor(serial);
    const year_month_day date{sys_days{1899y / December / 30} + days{static_cast<int>(whole)}};
    const long seconds = std::min(86399L, std::lround((serial - whole) * 86400));
    const int quarters = std::abs(zone);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld %c%02d:%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60,
                  seconds % 60, zone < 0 ? '-' : '+', quarters / 4, quarters % 4 * 15);
    return text;
}

std::string Sender(const tSmsMsg& msg) {
    return (msg.AddrType == 0x91 ? "+" : "") + std::string(msg.Address.View());
}

nlohmann::ordered_json MessageJson(const tSmsMsg& msg) {
    return {{"from", Sender(msg)},
            {"time", DateText(msg.TimeStamp, msg.TimeZone)},
            {"status", msg.Status == 0 ? "unread" : "read"},
            {"text", std::string(msg.Text.View())}};
}

int List(const tSmsOptions& options) {
    tLoop loop;
    std::unique_ptr<tStack> stack;
    if (const int code = Prepare(options, loop, stack); code != kExitOk) return code;
    int received = 0;
    bool outputGone = false;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    stack->onData = [&](std::span<const std::uint8_t> data) {
        tSmsMsg msg;
        std::memcpy(&msg, data.data(), std::min(data.size(), sizeof msg));
        ++received;
        if (options.json) return messages.push_back(MessageJson(msg));
        outputGone =
            outputGone || !WriteOut(DateText(msg.TimeStamp, msg.TimeZone) + "  " + Sender(msg) +
                                    "  " + EscapedText(msg.Text.View()) + "\n");
    };
    stack->onError = [](std::string_view operation, const std::string& text) {
        Complain(std::string(operation) + ": " + text);
    };
    tStack* stacks[] = {stack.get()};
    const tWaitEnd end = StepUntil(loop, stacks, After(options.seconds), [&] {
        return outputGone || (options.count > 0 && received >= options.count);
    });
    ShutDown(loop, stacks, options.timeouts);
    if (options.json) WriteOut(messages.dump(2) + "\n");
    return end == tWaitEnd::Stopped ? StopExit() : kExitOk;
}

void AddStackOption(CLI::App& command, tSmsOptions& options) {
    command
        .add_option("STACK", options.stack,
                    "Parameter string of the serial layer to the phone, e.g. \"NAM=COM "
                    "DEV='/dev/ttyUSB0' BD=115200 LRB=1000\" (NAM=SMS and its keys may come "
                    "first; PIN and PUK are refused here)")
        ->required()
        ->type_name("");
}

}  // namespace

tCommand AddSms(CLI::App& app) {
    auto options = std::make_shared<tSmsOptions>();
    CLI::App* sms = app.add_subcommand(
        "sms", std::string("Short messages through a phone or GSM modem (PDU mode). When the SIM "
                           "asks for its PIN it comes from ") +
                   kPinVariable + " or a prompt without echo (a PUK from " + kPukVariable +
                   "), never from the command line; a PIN the SIM refuses is not entered again.");
    sms->require_subcommand(1);
    CLI::App* send = sms->add_subcommand("send", "Sends one message of up to 160 characters");
    AddStackOption(*send, *options);
    send->add_option("NUMBER", options->number, "Destination, e.g. +491701234567")
        ->required()
        ->type_name("");
    send->add_option("TEXT", options->text, "The message, 7-bit ASCII")->required()->type_name("");
    send->add_option("--timeout", options->sendTimeout,
                     "Seconds for the phone to confirm the message (default 60)")
        ->check(CLI::PositiveNumber)
        ->type_name("SECONDS");
    CLI::App* list = sms->add_subcommand(
        "list",
        "Shows the messages received as the layer polls the phone's memories. The layer "
        "DELETES every message from the phone once it has read it: a message listed is no "
        "longer on the phone.");
    AddStackOption(*list, *options);
    list->add_option("-s,--seconds", options->seconds,
                     "Seconds to poll the phone after connecting (default 30)")
        ->check(CLI::PositiveNumber)
        ->type_name("SECONDS");
    list->add_option("-n,--count", options->count, "End after this many messages")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    list->add_flag("--json", options->json, "The messages as a JSON array at the end");
    for (CLI::App* command : {send, list}) {
        AddTimeoutOptions(*command, options->timeouts);
        command->footer(kExitCodesText);
    }
    return {sms, [options, send] { return send->parsed() ? Send(*options) : List(*options); }};
}

}  // namespace wirelab::cli
