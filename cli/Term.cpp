// term: an interactive terminal, or a filter, over any stack.
#include <langinfo.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <map>

#include <cstring>

#include "channels/lecom/ChnLecom.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/LecomLine.h"
#include "cli/Lines.h"
#include "cli/Log.h"
#include "cli/Show.h"
#include "text/Escapes.h"

namespace wirelab::cli {

namespace {

struct tTermOptions {
    std::string stack;
    std::string format = "ascii";
    std::string eol = "cr";
    std::string input;  // "lines" or "raw"; empty: lines on a terminal, raw otherwise
    bool stamps = false;
    // Control bytes shown as escapes; unset: when standard output is a terminal.
    std::optional<bool> controls;
    std::string log;  // "" for none
    bool logLines = false;
    bool logSent = false;
    tLineOptions lines;
    bool reconnect = false;
    int gap = 100;
    int linger = 0;
    double drain = 10;
    tTimeouts timeouts;
};

const std::map<std::string, tDataFormat> kFormats{
    {"ascii", tDataFormat::Ascii}, {"hex", tDataFormat::Hex}, {"dec", tDataFormat::Dec}};
const std::map<std::string, std::string> kLineEnds{
    {"none", ""}, {"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}};

// Most bytes taken from standard input at a time, and most messages waiting
// for the stack before more input is read.
constexpr std::size_t kInputChunk = 1024;
constexpr std::size_t kMostWaiting = 8;
// The pause between two looks for hardware that went away.
constexpr tMillis kLookPause{100};

// Turns a typed line into a message; nothing, with the reason, for a bad line.
using tLineEncoder =
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view, std::string&)>;

// The bytes of a line: escapes understood, the line end appended.
tLineEncoder BytesOfLines(const std::string& eol) {
    return [eol](std::string_view line,
                 std::string& error) -> std::optional<std::vector<std::uint8_t>> {
        std::string bytes;
        if (const auto fault = ParseEscapes(line, bytes)) {
            error = "column " + std::to_string(fault->position) + ": " + fault->reason;
            return std::nullopt;
        }
        bytes += eol;
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
}

// A LECOM record of a line.
tLineEncoder RecordsOfLines(tLecomLines& lecom) {
    return [&lecom](std::string_view line,
                    std::string& error) -> std::optional<std::vector<std::uint8_t>> {
        const std::optional<tLecomMsg> msg = lecom.Record(line, error);
        if (!msg) return std::nullopt;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&*msg);
        return std::vector<std::uint8_t>(bytes, bytes + sizeof *msg);
    };
}

// Standard input as messages for the stack: chunks of bytes as they come, or
// lines turned into messages by an encoder (none: chunks).
class tInput {
public:
    // Told of each message handed to the stack: its bytes, and the line typed (none when raw).
    using tQueued = std::function<void(std::span<const std::uint8_t>, std::string_view)>;

    tInput(tLineEncoder encode, tQueued queued)
        : encode_(std::move(encode)), queued_(std::move(queued)), lines_(encode_ != nullptr) {}

    // Takes what standard input holds now; sets Ended() at its end. Bytes
    // piped in go as messages that every layer of the stack takes whole.
    void Read(tStack& stack) {
        char chunk[kInputChunk];
        const std::size_t most =
            lines_ ? sizeof chunk : std::min(sizeof chunk, stack.LargestMessage());
        const ssize_t count = read(STDIN_FILENO, chunk, most);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) {
            ended_ = true;
            if (lines_ && !partial_.empty()) TakeLine(stack, std::exchange(partial_, {}));
            return;
        }
        if (!lines_) {
            const std::vector<std::uint8_t> message(chunk, chunk + count);
            if (stack.Send(message)) queued_(message, {});
            return;
        }
        partial_.append(chunk, static_cast<std::size_t>(count));
        for (std::size_t end = partial_.find('\n'); end != std::string::npos;
             end = partial_.find('\n')) {
            std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 1);
            TakeLine(stack, std::move(line));
        }
    }

    bool Ended() const { return ended_; }
    // Lines that could not be handed to the stack.
    int Unsent() const { return unsent_; }

private:
    void TakeLine(tStack& stack, std::string line) {
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string error;
        std::optional<std::vector<std::uint8_t>> message = encode_(line, error);
        if (!message) {
            Complain("input line " + std::to_string(lineNumber_) + ": " + error + " (not sent)");
            return;
        }
        if (stack.Send(*message)) return queued_(*message, line);
        Complain("input line " + std::to_string(lineNumber_) + " of " +
                 std::to_string(message->size()) +
                 " bytes is longer than a message may be, 65535 bytes (not sent)");
        ++unsent_;
    }

    tLineEncoder encode_;
    tQueued queued_;
    bool lines_;
    std::string partial_;
    int lineNumber_ = 0;
    int unsent_ = 0;
    bool ended_ = false;
};

// The role of the LECOM layer of a stack.
bool LecomMaster(TChnVirt* top) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next())
        if (const auto* lecom = dynamic_cast<const tChnLecom*>(layer)) return lecom->Master();
    return true;
}

// A terminal's own encoding: UTF-8 characters pass to it whole.
bool TerminalTakesUtf8() {
    return std::string_view(nl_langinfo(CODESET)) == "UTF-8";
}

std::optional<tTerminalText> Controls(const tTermOptions& options) {
    if (!options.controls.value_or(isatty(STDOUT_FILENO) != 0)) return std::nullopt;
    return tTerminalText(TerminalTakesUtf8());
}

class tTerm {
public:
    explicit tTerm(const tTermOptions& options)
        : options_(options),
          interactive_(isatty(STDIN_FILENO) != 0),
          text_(options.stack),
          show_(kFormats.at(options.format), options.stamps, false, tMillis{options.gap}) {}

    int Run() {
        stack_ = MakeStack();
        if (!stack_) return kExitUsage;
        if (const int code = Check(); code != kExitOk) return code;
        if (const std::string refused = log_.Start(LogOptions()); !refused.empty()) {
            Complain("cannot log: " + refused);
            return kExitUsage;
        }
        int code = Connect();
        if (code == kExitOk) code = Exchange();
        show_.Finish();
        if (StopSignal() != 0) code = StopExit();
        tStack* stacks[] = {stack_.get()};
        ShutDown(loop_, stacks, options_.timeouts);
        log_.Finish();
        return code;
    }

private:
    // The stack of text_, its callbacks set; nullptr after saying why not.
    std::unique_ptr<tStack> MakeStack() {
        tBuildError error;
        std::unique_ptr<tStack> stack = tStack::Build(text_, nullptr, 'A', error);
        if (!stack) {
            Complain(error.message);
            return nullptr;
        }
        stack->onData = [this](std::span<const std::uint8_t> data) { Arrived(data); };
        stack->onError = [this](std::string_view operation, const std::string& text) {
            Say(std::string(operation) + ": " + text);
        };
        if (options_.lines.show) stack->onLines = [this](const std::string& text) { Say(text); };
        return stack;
    }

    int Check() {
        if (stack_->Kind() == tDataKind::Sms) {
            Complain("an SMS stack carries messages, not bytes: use 'wirelab-cli sms'");
            return kExitUsage;
        }
        // LECOM records always travel as lines.
        records_ = stack_->Kind() == tDataKind::Lecom;
        if (records_ && options_.input == "raw") {
            Complain("a LECOM stack takes records typed as lines, not raw input");
            return kExitUsage;
        }
        lecom_.emplace(LecomMaster(stack_->Top()));
        show_ =
            tShow(kFormats.at(options_.format), options_.stamps, stack_->Kind() != tDataKind::Bytes,
                  tMillis{options_.gap}, Controls(options_));
        return kExitOk;
    }

    // Up, and the control lines set as asked.
    int Connect() {
        tStack* stacks[] = {stack_.get()};
        if (const int code = BringUp(loop_, stacks, options_.timeouts); code != kExitOk)
            return code;
        if (const std::string refused = ApplyLines(*stack_, options_.lines); !refused.empty()) {
            Say(refused);
            return kExitUsage;
        }
        return kExitOk;
    }

    // The hardware went away: said once; with --reconnect it is waited for.
    int Lost() {
        Say(stack_->Lost());
        if (!options_.reconnect) return kExitStack;
        if (const std::string why = stack_->Watch().NotWaitedFor(); !why.empty()) {
            Say("not waiting for it: " + why);
            return kExitStack;
        }
        tStack* stacks[] = {stack_.get()};
        ShutDown(loop_, stacks, options_.timeouts);
        Say("waiting for it to come back; Ctrl-C ends");
        while (StopSignal() == 0) {
            loop_.Wait({}, kLookPause);
            const std::optional<std::string> where = stack_->Watch().Returned();
            if (where && Reconnect(*where)) return kExitOk;
        }
        return StopExit();
    }

    // A stack built anew on the hardware back at where takes over what the
    // lost one had not sent; false when it did not come up.
    bool Reconnect(const std::string& where) {
        text_ = stack_->Watch().Retarget(text_, where);
        Say("reconnecting to " + where);
        std::unique_ptr<tStack> next = MakeStack();
        if (!next) return false;
        next->TakeOver(*stack_);
        stack_ = std::move(next);
        if (Connect() != kExitOk) {
            stack_->Watch().AttemptFailed();
            return false;
        }
        Say("reconnected to " + where);
        return true;
    }

    tLogOptions LogOptions() const {
        return {options_.log, options_.logLines ? tCaptureMode::Text : tCaptureMode::Raw,
                options_.logSent, kFormats.at(options_.format), options_.gap};
    }

    // On standard error, and among the lines of the log.
    void Say(const std::string& text) {
        Complain(text);
        log_.Note(text);
    }

    void Arrived(std::span<const std::uint8_t> data) {
        if (!records_) {
            log_.Received(data, stack_->Kind() != tDataKind::Bytes);
            outputGone_ = outputGone_ || !show_.Data(data);
            return;
        }
        tLecomMsg msg;
        std::memcpy(&msg, data.data(), std::min(data.size(), sizeof msg));
        const std::string text = lecom_->Show(msg);
        log_.ReceivedText(text);
        outputGone_ = outputGone_ || !show_.Line(text);
    }

    void Queued(std::span<const std::uint8_t> message, std::string_view line) {
        if (records_)
            log_.SentText(std::string(line));
        else
            log_.Sent(message);
    }

    tInput MakeInput() {
        const bool lines =
            options_.input.empty() ? interactive_ || records_ : options_.input == "lines";
        tLineEncoder encode = !lines     ? tLineEncoder()
                              : records_ ? RecordsOfLines(*lecom_)
                                         : BytesOfLines(kLineEnds.at(options_.eol));
        return tInput(std::move(encode), [this](std::span<const std::uint8_t> message,
                                                std::string_view line) { Queued(message, line); });
    }

    // Until the input has ended and all of it went, a stop signal, or a fault.
    int Exchange() {
        if (interactive_)
            Complain(records_ ? std::string("connected; type ") + lecom_->Forms() +
                                    "; Ctrl-D or Ctrl-C ends"
                              : std::string("connected; Ctrl-D or Ctrl-C ends"));
        tInput input = MakeInput();
        while (StopSignal() == 0 && !outputGone_) {
            stack_->Step();
            outputGone_ = outputGone_ || !show_.Idle();
            if (const int code = Faults(); code != kExitOk) return code;
            if (input.Ended()) {
                if (const std::optional<int> code = AfterInput(); code) return *code;
            }
            pollfd in{STDIN_FILENO, POLLIN, 0};
            const bool wantInput = !input.Ended() && stack_->Pending() < kMostWaiting;
            const std::size_t count = wantInput ? 1 : 0;
            const int ready =
                loop_.Wait({&in, count}, stack_->Moved() ? tMillis{0} : kPollInterval);
            if (wantInput && ready > 0) {
                input.Read(*stack_);
                if (input.Ended()) drainEnd_ = After(options_.drain);
            }
        }
        return input.Unsent() > 0 ? kExitStack : kExitOk;
    }

    // What stops the terminal with exit 3: something asked for was not done.
    int Faults() {
        if (!stack_->Lost().empty()) return Lost();
        // What the stack refused is lost: the program stops and says so.
        if (stack_->Refused() > 0) {
            Say("input not sent: the stack refused it (see above); stopped");
            return kExitStack;
        }
        if (const std::string failure = log_.Poll(); !failure.empty()) {
            Complain("log stopped: " + failure + "; stopped");
            return kExitStack;
        }
        return kExitOk;
    }

    // After the end of input: the rest sent, then --linger; nothing while that runs.
    std::optional<int> AfterInput() {
        if (stack_->Pending() == 0 && lingerEnd_ == tTime{})
            lingerEnd_ = tClock::now() + tMillis{options_.linger};
        if (lingerEnd_ != tTime{} && tClock::now() >= lingerEnd_) return kExitOk;
        if (lingerEnd_ != tTime{} || tClock::now() < drainEnd_) return std::nullopt;
        Say(std::to_string(stack_->Pending()) + " messages not sent within " +
            SecondsText(options_.drain) + " s after the end of input");
        return kExitStack;
    }

    const tTermOptions& options_;
    const bool interactive_;
    std::string text_;  // the stack's text; a device that came back under another name is in it
    std::unique_ptr<tStack> stack_;
    bool records_ = false;
    std::optional<tLecomLines> lecom_;
    tShow show_;
    tTermLog log_;
    tLoop loop_;
    bool outputGone_ = false;
    tTime drainEnd_{};
    tTime lingerEnd_{};
};

}  // namespace

tCommand AddTerm(CLI::App& app) {
    auto options = std::make_shared<tTermOptions>();
    CLI::App* term = app.add_subcommand(
        "term",
        "Terminal over any stack. Lines typed are sent (escapes \\r \\n \\t \\\\ \\\" \\xNN, "
        "then the line end); what arrives is printed. When standard input is not a "
        "terminal it works as a filter: the bytes piped in are sent unchanged and, in "
        "ASCII, the bytes received come out unchanged. Over a LECOM stack a line is a record "
        "(master: read CODE [SUBCODE], write CODE [SUBCODE] TYPE VALUE; slave: ack, nak, err, "
        "data CODE [SUBCODE] TYPE VALUE; TYPE: real byte word long string oktstr) and records "
        "show as on the bench. Ends at the end of input (after sending what is left) or on "
        "Ctrl-C, closing the stack.");
    term->add_option("STACK", options->stack,
                     "Parameter string of the stack, e.g. \"NAM=COM DEV='/dev/ttyUSB0' "
                     "BD=115200 PAR=N LRB=1000\", or over the network \"NAM=NET "
                     "HOST='lab-pc' PORT=2217 BD=115200 PAR=N LRB=1000\" (the serial layers' "
                     "parity is odd unless PAR says otherwise)")
        ->required()
        ->type_name("");
    term->add_option("-f,--format", options->format,
                     "How received data is shown: ascii (the bytes themselves), hex (\" $31\") "
                     "or dec (\" 49\") (default ascii)")
        ->check(CLI::IsMember({"ascii", "hex", "dec"}))
        ->type_name("FORMAT");
    term->add_option("-e,--eol", options->eol,
                     "Line end sent after each input line: none, cr, lf or crlf (default cr)")
        ->check(CLI::IsMember({"none", "cr", "lf", "crlf"}))
        ->type_name("END");
    term->add_option("-i,--input", options->input,
                     "lines: each line is sent with escapes and line end; raw: bytes unchanged "
                     "(default: lines on a terminal, raw otherwise)")
        ->check(CLI::IsMember({"lines", "raw"}))
        ->type_name("MODE");
    term->add_flag("-t,--timestamps", options->stamps, "Time of day at the start of every line");
    CLI::Option* show = term->add_flag_function(
        "--show-controls", [options](std::int64_t) { options->controls = true; },
        "In ASCII, show every byte that could drive a terminal (ESC, the other controls but "
        "tab, LF and CR, bytes that are no character) as \\xNN and a backslash as \\\\, so "
        "that a device's escape sequences never reach the terminal (the default when "
        "standard output is a terminal)");
    term->add_flag_function(
            "--no-show-controls", [options](std::int64_t) { options->controls = false; },
            "Pass received bytes unchanged, also to a terminal (the default when standard "
            "output is no terminal)")
        ->excludes(show);
    term->add_option("--log", options->log,
                     "Writes what arrives to FILE (created or emptied) as the bench's capture "
                     "does: the raw bytes, or with --log-lines time-stamped lines")
        ->type_name("FILE");
    term->add_flag("--log-lines", options->logLines,
                   "The log in lines as shown in --format, each with the time of day "
                   "(\"[12:34:56.789] \"), every byte visible; a line of a byte stream ends "
                   "after LF or the --gap; the program's messages go among them");
    term->add_flag("--log-sent", options->logSent,
                   "The log also holds what was sent (a line of its own, marked \"TX \")");
    term->add_option("--gap", options->gap,
                     "Milliseconds of silence that end a line of hex or dec items (default 100)")
        ->check(CLI::Range(1, 60000))
        ->type_name("MS");
    term->add_option("--linger", options->linger,
                     "Milliseconds to keep receiving after the input ended and was sent "
                     "(default 0)")
        ->check(CLI::Range(0, 3600000))
        ->type_name("MS");
    term->add_option("--drain-timeout", options->drain,
                     "Seconds to send what is left after the end of input (default 10)")
        ->check(Seconds())
        ->type_name("SECONDS");
    AddLineOptions(*term, options->lines);
    term->add_flag("--reconnect", options->reconnect,
                   "When the device or server goes away, wait for it to come back and go on "
                   "(what was not sent yet is sent then). Only what can be known again is "
                   "waited for: a device with a /dev/serial/by-id link (under whatever number "
                   "it comes back), a link of your own, a built-in port, a server; never a "
                   "pseudo-terminal's number or that of an adapter without a by-id link, which "
                   "the next program or device is given");
    AddTimeoutOptions(*term, options->timeouts);
    term->footer(kExitCodesText);
    return {term, [options] {
                tTerm session(*options);
                return session.Run();
            }};
}

}  // namespace wirelab::cli
