// sms: short messages of any length, as UTF-8 text, through a phone or GSM
// modem behind a serial port.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "channels/core/Tokenizer.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "channels/sms/SmsError.h"
#include "channels/sms/SmsPdu.h"
#include "channels/sms/SmsText.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/Output.h"
#include "cli/SimPin.h"
#include "text/ByteText.h"
#include "text/Escapes.h"

namespace wirelab::cli {

namespace {

struct tSmsOptions {
    std::string stack;
    std::string number;
    std::string text;
    bool gsm7 = false;
    bool ucs2 = false;
    double seconds = 30;
    int count = 0;
    bool json = false;
    double sendTimeout = 0;  // 0: by the number of parts
    tTimeouts timeouts;
};

// The stack text with the SMS layer on top, which a user may leave out.
std::string SmsStackText(const std::string& text) {
    return LayerNameOf(text) == "SMS" ? text : "NAM=SMS " + text;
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
    tBuildError error;
    stack = tStack::Build(SmsStackText(options.stack), nullptr, 'A', error);
    if (!stack) {
        Complain(error.message);
        return kExitUsage;
    }
    // Messages of any length, as UTF-8 text.
    if (const std::string refused = stack->SetParams("LNG=ON"); !refused.empty()) {
        Complain("the SMS layer refused LNG=ON: " + refused);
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

constexpr double kSendSeconds = 60;   // for the phone to confirm a message alone
constexpr double kPartSeconds = 10;   // and for each further part of a set
constexpr double kFlushSeconds = 10;  // for the sets still waiting at the end of a listing

bool ValidNumber(const std::string& number) {
    const std::string digits = number.starts_with('+') ? number.substr(1) : number;
    return !digits.empty() && digits.size() <= kSmsMaxDigits &&
           digits.find_first_not_of("0123456789") == std::string::npos;
}

// An SMS-SUBMIT without validity; "+49..." is international.
tSmsTextHead SubmitHead(const tSmsOptions& options) {
    tSmsTextHead head{};
    head.Address.Assign(options.number);
    head.Coding = static_cast<std::uint8_t>(options.gsm7   ? tSmsCoding::Gsm7
                                            : options.ucs2 ? tSmsCoding::Ucs2
                                                           : tSmsCoding::Auto);
    head.VPFormat = kNoValidity;
    return head;
}

std::string SendDetail(const tStack& stack) {
    const auto* sms = dynamic_cast<const tChnSMS*>(stack.Top());
    const std::string detail = sms != nullptr ? sms->SendErrorDetail() : std::string();
    return detail.empty() ? detail : " (" + detail + ")";
}

int Send(const tSmsOptions& options) {
    if (!ValidNumber(options.number)) {
        Complain(
            "the number must be digits, with a + in front for an international one (at "
            "most " +
            std::to_string(kSmsMaxDigits) + ")");
        return kExitUsage;
    }
    // The text is checked before the phone is touched.
    const tSmsTextHead head = SubmitHead(options);
    std::vector<std::string> pdus;
    if (const tSmsError e = EncodeSmsRecord(head, options.text, 0, pdus); !e.Ok()) {
        Complain("the text cannot be sent: " + SmsErrorText(e));
        return kExitUsage;
    }
    std::vector<std::uint8_t> record = SmsTextRecord(head, options.text);
    tLoop loop;
    std::unique_ptr<tStack> stack;
    if (const int code = Prepare(options, loop, stack); code != kExitOk) return code;
    std::string refusal;
    stack->onError = [&refusal](std::string_view operation, const std::string& text) {
        if (operation == "send" && refusal.empty()) refusal = text;
        if (operation != "send") Complain(std::string(operation) + ": " + text);
    };
    stack->Send(std::move(record));
    const double seconds = options.sendTimeout > 0
                               ? options.sendTimeout
                               : kSendSeconds + kPartSeconds * static_cast<double>(pdus.size() - 1);
    tStack* stacks[] = {stack.get()};
    const tWaitEnd end =
        StepUntil(loop, stacks, After(seconds), [&] { return stack->Pending() == 0; });
    int code = kExitOk;
    if (end == tWaitEnd::Stopped) {
        code = StopExit();
    } else if (end == tWaitEnd::HardwareLost) {
        Complain("the message was not sent: " + stack->Lost());
        code = kExitStack;
    } else if (end == tWaitEnd::TimedOut || !refusal.empty()) {
        Complain("the phone did not send the message: " +
                 (refusal.empty() ? "no answer within " + SecondsText(seconds) + " s (--timeout)"
                                  : refusal + SendDetail(*stack)));
        code = kExitFailed;
    }
    ShutDown(loop, stacks, options.timeouts);
    if (code == kExitOk) {
        const std::string parts =
            pdus.size() > 1 ? " in " + std::to_string(pdus.size()) + " parts" : "";
        WriteOut("sent to " + options.number + parts + "\n");
    }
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

// One received message as the layer hands it over.
struct tReceived {
    tSmsTextHead head{};
    std::string text;

    bool Undecodable() const {
        return head.Kind == static_cast<std::uint8_t>(tSmsRecordKind::Undecodable);
    }
    bool Data() const { return head.Coding == static_cast<std::uint8_t>(tSmsCoding::Data8); }
    bool Sent() const { return head.Type == static_cast<std::uint8_t>(tSmsPduType::Submit); }
    tSmsError Fault() const { return {static_cast<tSmsFault>(head.Fault), head.FaultIndex, 0}; }
    std::vector<int> Missing() const {
        std::vector<int> parts;
        for (int part = 1; part <= head.Parts; ++part)
            if (SmsPartMissing(head, static_cast<unsigned>(part))) parts.push_back(part);
        return parts;
    }
};

// A service centre's time; a message kept as sent, or one that could not be
// read, has none.
std::string TimeText(const tReceived& msg) {
    if (msg.Undecodable() || msg.Sent()) return "-";
    return DateText(msg.head.TimeStamp, msg.head.TimeZone);
}

std::string PartyText(const tReceived& msg) {
    if (msg.Undecodable()) return "-";
    return (msg.Sent() ? "to " : "") + std::string(msg.head.Address.View());
}

// Text on one line as a person reads it: every character as it is, the
// line breaks, tabs and other control characters (and the backslash) as
// escapes.
std::string ReadableText(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        char32_t character = 0;
        if (NextUtf8(text, next, character) && character >= 0x20 && character != 0x7F &&
            character != '\\' && (character < 0x80 || character >= 0xA0)) {
            out.append(text.substr(pos, next - pos));
            pos = next;
            continue;
        }
        const std::size_t width = next > pos ? next - pos : 1;
        out += EscapedText(text.substr(pos, width));
        pos += width;
    }
    return out;
}

std::string BodyText(const tReceived& msg) {
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(msg.text.data()), msg.text.size());
    if (msg.Undecodable())
        return "undecodable PDU (" + SmsErrorText(msg.Fault()) + "): " + EscapedText(msg.text);
    if (msg.Data()) return "8-bit data: " + HexList(bytes);
    return ReadableText(msg.text);
}

// "part 2 of 3 missing", "parts 2 and 4 of 5 missing", "parts 2, 3 and 4 of 6 missing".
std::string MissingText(const tReceived& msg) {
    const std::vector<int> missing = msg.Missing();
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
        list += std::to_string(missing[i]);
    }
    return (missing.size() == 1 ? "part " : "parts ") + list + " of " +
           std::to_string(msg.head.Parts) + " missing";
}

std::string NotesText(const tReceived& msg) {
    std::string notes;
    if (!msg.Undecodable() && msg.head.MissingCount > 0) notes += "  (" + MissingText(msg) + ")";
    if (!msg.Undecodable() && !msg.Fault().Ok()) notes += "  (" + SmsErrorText(msg.Fault()) + ")";
    if (msg.head.Truncated != 0) notes += "  (cut to fit the buffer)";
    return notes;
}

std::string MessageLine(const tReceived& msg) {
    return TimeText(msg) + "  " + PartyText(msg) + "  " + BodyText(msg) + NotesText(msg) + "\n";
}

const char* CodingName(const tReceived& msg) {
    switch (static_cast<tSmsCoding>(msg.head.Coding)) {
        case tSmsCoding::Ucs2:
            return "ucs2";
        case tSmsCoding::Data8:
            return "8-bit";
        default:
            return "gsm7";
    }
}

// The phone's status of the message (of its last part read).
const char* StatusName(std::uint8_t status) {
    static constexpr const char* kNames[] = {"unread", "read", "unsent", "sent"};
    return status < std::size(kNames) ? kNames[status] : "unknown";
}

nlohmann::ordered_json MessageJson(const tReceived& msg) {
    nlohmann::ordered_json json;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(msg.text.data()), msg.text.size());
    if (msg.Undecodable()) {
        json["undecodable"] = SmsErrorText(msg.Fault());
        json["pdu"] = msg.text;
        return json;
    }
    json[msg.Sent() ? "to" : "from"] = std::string(msg.head.Address.View());
    if (!msg.Sent()) json["time"] = TimeText(msg);
    json["status"] = StatusName(msg.head.Status);
    json["coding"] = CodingName(msg);
    json[msg.Data() ? "data" : "text"] = msg.Data() ? HexList(bytes) : msg.text;
    json["parts"] = msg.head.Parts;
    json["missing"] = msg.Missing();
    if (msg.head.Truncated != 0) json["truncated"] = true;
    return json;
}

// The sets still waiting for parts come out as they are: their parts are
// deleted from the phone already.
void FlushParts(tLoop& loop, std::span<tStack* const> stacks, tStack& stack,
                const std::function<bool()>& outputGone) {
    TChnVirt* top = stack.Top();
    top->ChSetBinParam(top->ClassNumber(), bpSmsFlushParts, 0);
    top->ChResult();
    StepUntil(loop, stacks, After(kFlushSeconds), [&] {
        return outputGone() || !stack.Connected() ||
               top->ChGetBinParam(top->ClassNumber(), bpSmsUndelivered) == 0;
    });
}

int List(const tSmsOptions& options) {
    tLoop loop;
    std::unique_ptr<tStack> stack;
    if (const int code = Prepare(options, loop, stack); code != kExitOk) return code;
    int received = 0;
    bool outputGone = false;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    stack->onData = [&](std::span<const std::uint8_t> data) {
        tReceived msg;
        if (!ReadSmsTextRecord(data.data(), data.size(), msg.head, msg.text)) return;
        ++received;
        if (options.json) return messages.push_back(MessageJson(msg));
        outputGone = outputGone || !WriteOut(MessageLine(msg));
    };
    stack->onError = [](std::string_view operation, const std::string& text) {
        Complain(std::string(operation) + ": " + text);
    };
    tStack* stacks[] = {stack.get()};
    const tWaitEnd end = StepUntil(loop, stacks, After(options.seconds), [&] {
        return outputGone || (options.count > 0 && received >= options.count);
    });
    if (end != tWaitEnd::Stopped && stack->Connected())
        FlushParts(loop, stacks, *stack, [&] { return outputGone; });
    ShutDown(loop, stacks, options.timeouts);
    if (options.json) WriteOut(JsonText(messages));
    if (end == tWaitEnd::HardwareLost) {
        Complain(stack->Lost());
        return kExitStack;
    }
    return end == tWaitEnd::Stopped ? StopExit() : kExitOk;
}

void AddStackOption(CLI::App& command, tSmsOptions& options) {
    command
        .add_option("STACK", options.stack,
                    "Parameter string of the serial layer to the phone, e.g. \"NAM=COM "
                    "DEV='/dev/ttyUSB0' BD=115200 PAR=N LRB=1000\" (NAM=SMS and its keys may come "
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
    CLI::App* send = sms->add_subcommand(
        "send",
        "Sends one message of any length: in the GSM 7-bit alphabet where it holds the whole "
        "text, else in UCS2; a text longer than one message goes as the parts of a "
        "concatenated set (153 GSM or 67 UCS2 characters each)");
    AddStackOption(*send, *options);
    send->add_option("NUMBER", options->number, "Destination, e.g. +491701234567")
        ->required()
        ->type_name("");
    send->add_option("TEXT", options->text, "The message, UTF-8")->required()->type_name("");
    CLI::Option* gsm7 = send->add_flag(
        "--gsm7", options->gsm7,
        "The GSM 7-bit alphabet only: a character it lacks is refused with its place");
    send->add_flag("--ucs2", options->ucs2, "UCS2 even where the GSM alphabet would do")
        ->excludes(gsm7);
    send->add_option("--timeout", options->sendTimeout,
                     "Seconds for the phone to confirm the message, all its parts (default 60, "
                     "and 10 more for each part after the first)")
        ->check(Seconds())
        ->type_name("SECONDS");
    CLI::App* list = sms->add_subcommand(
        "list",
        "Shows the messages received as the layer polls the phone's memories: time, sender "
        "(a number or a name) and text, the parts of a long message joined, a set whose parts "
        "did not all come marked with the parts missing. The layer DELETES every message from "
        "the phone once it has read it: a message listed is no longer on the phone.");
    AddStackOption(*list, *options);
    list->add_option("-s,--seconds", options->seconds,
                     "Seconds to poll the phone after connecting (default 30)")
        ->check(Seconds())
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
