// run: a scripted exchange over one stack or two, for CI.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>

#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/Files.h"
#include "cli/Script.h"
#include "text/ByteText.h"
#include "text/Escapes.h"

namespace wirelab::cli {

namespace {

struct tRunOptions {
    std::string script;
    std::string stacks[2];
    bool verbose = false;
    tTimeouts timeouts;
};

// What arrived and was not yet matched is kept up to this size; older bytes go.
constexpr std::size_t kMostKept = 1 << 20;
// Bytes of what arrived shown in a failed expect.
constexpr std::size_t kMostShown = 256;

std::string Seconds(std::chrono::milliseconds time) {
    return SecondsText(static_cast<double>(time.count()) / 1000) + " s";
}

// "70 69 6E 67 0D (5 bytes: \"ping\r\")", the start of a long run only.
std::string Hex(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t shown = std::min(bytes.size(), kMostShown);
    std::string text = HexList({data, shown});
    if (shown < bytes.size()) text += " ...";
    return text + " (" + std::to_string(bytes.size()) + " bytes: \"" +
           EscapedText(bytes.substr(0, shown)) + (shown < bytes.size() ? "...\")" : "\")");
}

// Where an expect matches in what arrived: the end of the match, or npos.
std::size_t MatchEnd(const tScriptStep& step, const std::string& arrived) {
    if (!step.regex) {
        const std::size_t at = arrived.find(step.bytes);
        return at == std::string::npos ? at : at + step.bytes.size();
    }
    return step.regex->MatchEnd(arrived);
}

class tRunner {
public:
    tRunner(const tScript& script, const tRunOptions& options)
        : script_(script), options_(options) {}

    int Run() {
        if (const int code = Build(); code != kExitOk) return code;
        int code = Steps(script_.steps);
        if (code == kExitOk || code == kExitFailed) CloseAll();
        if (StopSignal() != 0) code = StopExit();
        ShutDown(loop_, Built(), options_.timeouts);
        return code;
    }

private:
    int Build() {
        for (int i = 0; i < 2; ++i)
            if (script_.stacks[i])
                if (const int code = Make(i); code != kExitOk) return code;
        return kExitOk;
    }

    // A closed serial layer forgets its device, so every open after the first
    // starts from a stack built anew.
    int Make(int i) {
        tBuildError error;
        stacks_[i] = tStack::Build(*script_.stacks[i], &line_, StackName(i)[0], error);
        built_.clear();
        for (const auto& stack : stacks_)
            if (stack) built_.push_back(stack.get());
        if (!stacks_[i]) {
            Complain(std::string("stack ") + StackName(i) + ": " + error.message);
            return kExitUsage;
        }
        if (stacks_[i]->Kind() == tDataKind::Lecom || stacks_[i]->Kind() == tDataKind::Sms) {
            Complain(std::string("stack ") + StackName(i) +
                     ": scripts exchange bytes and packets; LECOM and SMS stacks carry records");
            return kExitUsage;
        }
        std::string& arrived = arrived_[i];
        arrived.clear();
        std::uint64_t& received = received_[i];
        stacks_[i]->onData = [&arrived, &received](std::span<const std::uint8_t> data) {
            received += data.size();
            arrived.append(reinterpret_cast<const char*>(data.data()), data.size());
            if (arrived.size() > kMostKept) arrived.erase(0, arrived.size() - kMostKept);
        };
        const std::string name = StackName(i);
        stacks_[i]->onError = [name](std::string_view operation, const std::string& text) {
            Complain("stack " + name + ": " + std::string(operation) + ": " + text);
        };
        return kExitOk;
    }

    std::span<tStack* const> Built() const { return built_; }

    std::string Where(const tScriptStep& step) const {
        return options_.script + ":" + std::to_string(step.line) + ": ";
    }

    // The loss of a stack's hardware is said at the line that waited.
    tWaitEnd Await(const tScriptStep& step, tTime deadline, const std::function<bool()>& done) {
        const tWaitEnd end = StepUntil(loop_, Built(), deadline, done);
        if (end != tWaitEnd::HardwareLost) return end;
        for (int i = 0; i < 2; ++i)
            if (stacks_[i] && !stacks_[i]->Lost().empty())
                Complain(Where(step) + "stack " + StackName(i) + ": " + stacks_[i]->Lost());
        return end;
    }

    int Steps(const std::vector<tScriptStep>& steps) {
        for (const tScriptStep& step : steps)
            if (const int code = Step(step); code != kExitOk) return code;
        return kExitOk;
    }

    int Step(const tScriptStep& step) {
        if (StopSignal() != 0) return StopExit();
        if (options_.verbose) Complain(Where(step) + Describe(step));
        switch (step.op) {
            case tScriptOp::Open:
                return Open(step);
            case tScriptOp::Close:
                return Close(step);
            case tScriptOp::Send:
                return Send(step);
            case tScriptOp::Expect:
                return Expect(step);
            case tScriptOp::Wait:
                if (Await(step, tClock::now() + step.time, [] { return false; }) ==
                    tWaitEnd::HardwareLost)
                    return kExitStack;
                return StopExit();
            case tScriptOp::Set:
                return Set(step);
            case tScriptOp::Repeat:
                for (int i = 0; i < step.count; ++i)
                    if (const int code = Steps(step.body); code != kExitOk) return code;
                return kExitOk;
        }
        return kExitOk;
    }

    static std::string Describe(const tScriptStep& step) {
        const std::string name = StackName(step.stack);
        switch (step.op) {
            case tScriptOp::Open:
                return step.stack == kAllStacks ? "open" : "open " + name;
            case tScriptOp::Close:
                return step.stack == kAllStacks ? "close" : "close " + name;
            case tScriptOp::Send:
                return "send " + name + " " + Hex(step.bytes);
            case tScriptOp::Expect:
                return "expect " + name + " " + Expected(step);
            case tScriptOp::Wait:
                return "wait " + Seconds(step.time);
            case tScriptOp::Set:
                return "set " + name;
            case tScriptOp::Repeat:
                return "repeat " + std::to_string(step.count);
        }
        return {};
    }

    static std::string Expected(const tScriptStep& step) {
        return step.regex ? "/" + step.regex->Expression() + "/" : Hex(step.bytes);
    }

    bool Chosen(const tScriptStep& step, int i) const {
        return stacks_[i] && (step.stack == kAllStacks || step.stack == i);
    }

    std::vector<tStack*> Selected(const tScriptStep& step) {
        std::vector<tStack*> selected;
        for (int i = 0; i < 2; ++i)
            if (Chosen(step, i)) selected.push_back(stacks_[i].get());
        return selected;
    }

    int Open(const tScriptStep& step) {
        for (int i = 0; i < 2; ++i) {
            if (!Chosen(step, i)) continue;
            if (opened_[i])
                if (const int code = Make(i); code != kExitOk) return code;
            opened_[i] = true;
        }
        const std::vector<tStack*> selected = Selected(step);
        for (tStack* stack : selected) stack->Up();
        const auto failed = [&] {
            return std::any_of(selected.begin(), selected.end(),
                               [](const tStack* stack) { return !stack->Failure().empty(); });
        };
        const tWaitEnd end = Await(step, After(options_.timeouts.connect), [&] {
            return failed() || std::all_of(selected.begin(), selected.end(),
                                           [](const tStack* stack) { return stack->Connected(); });
        });
        if (end == tWaitEnd::Stopped) return StopExit();
        if (end == tWaitEnd::HardwareLost) return kExitStack;
        for (int i = 0; i < 2; ++i)
            if (stacks_[i] && !stacks_[i]->Failure().empty())
                Complain(Where(step) + "stack " + StackName(i) + ": " + stacks_[i]->Failure());
        if (end == tWaitEnd::TimedOut)
            Complain(Where(step) + "not connected after " + SecondsText(options_.timeouts.connect) +
                     " s" + " (--connect-timeout)");
        if (end != tWaitEnd::Done || failed()) return kExitStack;
        for (int i = 0; i < 2; ++i)
            if (Chosen(step, i) && !shown_[i]) {
                ShowLineSettings(*stacks_[i]);
                shown_[i] = true;
            }
        return kExitOk;
    }

    int Close(const tScriptStep& step) {
        const std::vector<tStack*> selected = Selected(step);
        const auto sent = [&] {
            return std::all_of(selected.begin(), selected.end(),
                               [](const tStack* stack) { return stack->Pending() == 0; });
        };
        const tWaitEnd end = Await(step, After(options_.timeouts.close), sent);
        if (end == tWaitEnd::Stopped) return StopExit();
        if (end == tWaitEnd::HardwareLost) return kExitStack;
        ShutDown(loop_, selected, options_.timeouts);
        return StopExit();
    }

    // The stacks still open when the script ends are closed as by a close.
    void CloseAll() {
        tScriptStep all;
        all.op = tScriptOp::Close;
        all.stack = kAllStacks;
        Close(all);
    }

    int Send(const tScriptStep& step) {
        tStack& stack = *stacks_[step.stack];
        const std::string name = StackName(step.stack);
        if (!stack.Send({step.bytes.begin(), step.bytes.end()})) {
            Complain(Where(step) + "send " + name + ": message of " +
                     std::to_string(step.bytes.size()) +
                     " bytes is longer than a message may be, 65535 bytes");
            return kExitStack;
        }
        const std::size_t refused = stack.Refused();
        const tWaitEnd end =
            Await(step, tClock::now() + step.time, [&stack] { return stack.Pending() == 0; });
        if (end == tWaitEnd::Stopped) return StopExit();
        if (end == tWaitEnd::HardwareLost) return kExitStack;
        if (stack.Refused() != refused) {
            Complain(Where(step) + "send " + name + ": not sent, the stack refused it");
            return kExitStack;
        }
        if (end == tWaitEnd::Done) return kExitOk;
        Complain(Where(step) + "send " + StackName(step.stack) + ": not sent within " +
                 Seconds(step.time));
        return kExitStack;
    }

    int Expect(const tScriptStep& step) {
        std::string& arrived = arrived_[step.stack];
        std::size_t end = std::string::npos;
        // What arrived is searched again only when more came.
        std::optional<std::uint64_t> searched;
        const tWaitEnd wait = Await(step, tClock::now() + step.time, [&] {
            if (searched == received_[step.stack]) return false;
            searched = received_[step.stack];
            end = MatchEnd(step, arrived);
            return end != std::string::npos;
        });
        if (wait == tWaitEnd::Stopped) return StopExit();
        if (wait == tWaitEnd::HardwareLost) return kExitStack;
        if (wait == tWaitEnd::Done) {
            arrived.erase(0, end);
            return kExitOk;
        }
        Complain(Where(step) + "expect " + StackName(step.stack) + " failed after " +
                 Seconds(step.time) + ": expected " + Expected(step) + ", arrived " +
                 (arrived.empty() ? std::string("nothing") : Hex(arrived)));
        return kExitFailed;
    }

    int Set(const tScriptStep& step) {
        const std::string refused = stacks_[step.stack]->SetParams(step.bytes);
        if (refused.empty()) return kExitOk;
        Complain(Where(step) + "set " + StackName(step.stack) +
                 ": the parameter string is refused: " + refused);
        return kExitUsage;
    }

    const tScript& script_;
    const tRunOptions& options_;
    tLoop loop_;
    tSimLine line_;
    std::unique_ptr<tStack> stacks_[2];
    std::vector<tStack*> built_;
    bool opened_[2] = {false, false};
    bool shown_[2] = {false, false};  // the line settings, once per stack
    std::string arrived_[2];
    std::uint64_t received_[2] = {0, 0};  // bytes that ever arrived
};

int RunScript(const tRunOptions& options) {
    std::string text;
    if (!ReadWholeFile(options.script, text)) {
        Complain("cannot read " + options.script + ": " + std::strerror(errno));
        return kExitUsage;
    }
    std::optional<std::string> given[2];
    for (int i = 0; i < 2; ++i)
        if (!options.stacks[i].empty()) given[i] = options.stacks[i];
    tScript script;
    if (const auto error = ParseScript(text, given, script)) {
        Complain(options.script + ":" + std::to_string(error->line) + ": " + error->reason);
        return kExitUsage;
    }
    tRunner runner(script, options);
    return runner.Run();
}

}  // namespace

tCommand AddRun(CLI::App& app) {
    auto options = std::make_shared<tRunOptions>();
    CLI::App* run = app.add_subcommand(
        "run",
        "Runs a script of sends and expects over stack A, or A and B (docs/cli-scripts.md). "
        "Exit 0 when every expect held, 1 when one failed (the line, what was expected and "
        "what arrived, in hex), 2 for a bad script (the line and why).");
    run->add_option("SCRIPT", options->script, "The script file, or - for standard input")
        ->required()
        ->type_name("");
    run->add_option("-a,--a", options->stacks[0],
                    "Parameter string of stack A, in place of the script's 'stack A' line")
        ->type_name("STACK");
    run->add_option("-b,--b", options->stacks[1],
                    "Parameter string of stack B, in place of the script's 'stack B' line")
        ->type_name("STACK");
    run->add_flag("-v,--verbose", options->verbose, "Show each command as it runs");
    AddTimeoutOptions(*run, options->timeouts);
    run->footer(
        std::string("Script lines, one command each (# starts a comment; A is the default "
                    "stack):\n"
                    "  stack A|B PARAMETERS       defines a stack (--a and --b replace it)\n"
                    "  open [A|B]                 opens and connects (no name: all at once)\n"
                    "  close [A|B]                sends what waits, disconnects and closes\n"
                    "  send [A|B] DATA            sends and waits until it went out\n"
                    "  expect [A|B] DATA|regex /RE/ [within TIME]\n"
                    "                             waits for it in what arrived\n"
                    "  wait TIME | timeout TIME | set [A|B] PARAMETERS | repeat N ... end\n"
                    "DATA is \"text\" with \\r \\n \\t \\\\ \\\" \\xNN, or hex 10 01 FF; "
                    "TIME is 500ms or 2s.\n\n") +
        kExitCodesText);
    return {run, [options] { return RunScript(*options); }};
}

}  // namespace wirelab::cli
