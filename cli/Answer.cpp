// answer: a device stood in for by rules, headless, over any stack.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <limits>

#include "answer/Answerer.h"
#include "channels/lecom/ChnLecom.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/Files.h"
#include "text/ByteText.h"
#include "text/Escapes.h"
#include "text/LecomText.h"

namespace wirelab::cli {

namespace {

struct tAnswerOptions {
    std::string rules;
    std::string stack;
    double seconds = 0;  // 0: until a stop signal
    bool verbose = false;
    tTimeouts timeouts;
};

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(tClock::now().time_since_epoch())
        .count();
}

const tChnLecom* LecomLayer(TChnVirt* top) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next())
        if (const auto* lecom = dynamic_cast<const tChnLecom*>(layer)) return lecom;
    return nullptr;
}

// What the stand-in is fed on this stack; a refusal for a stack it cannot serve.
std::optional<tAnswerMode> ModeOf(const tStack& stack, std::string& refusal) {
    switch (stack.Kind()) {
        case tDataKind::Bytes:
            return tAnswerMode::Stream;
        case tDataKind::Packets:
            return tAnswerMode::Messages;
        case tDataKind::Lecom: {
            const tChnLecom* lecom = LecomLayer(stack.Top());
            if (lecom == nullptr || !lecom->Master()) return tAnswerMode::Lecom;
            refusal = "the rules answer as a LECOM slave: give the LECOM layer MAS=SLAVE";
            return std::nullopt;
        }
        case tDataKind::Sms:
            break;
    }
    refusal = "an SMS stack carries short messages, which the rules do not answer";
    return std::nullopt;
}

// A line of what came and went, for --verbose.
std::string Shown(std::span<const std::uint8_t> data, tAnswerMode mode, bool fromSlave) {
    if (mode != tAnswerMode::Lecom || data.size() < sizeof(tLecomMsg))
        return "\"" + EscapedText({reinterpret_cast<const char*>(data.data()), data.size()}) + "\"";
    tLecomMsg msg;
    std::memcpy(&msg, data.data(), sizeof msg);
    return fromSlave ? LecomMasterLine(msg) : LecomSlaveLine(msg);
}

int RunAnswer(const tAnswerOptions& options) {
    std::string text;
    if (!ReadWholeFile(options.rules, text)) {
        Complain("cannot read " + options.rules + ": " + std::strerror(errno));
        return kExitUsage;
    }
    tAnswerRules rules;
    if (const auto error = ParseAnswerRules(text, rules)) {
        Complain(options.rules + ":" + std::to_string(error->line) + ": " + error->reason);
        return kExitUsage;
    }
    tBuildError error;
    const std::unique_ptr<tStack> stack = tStack::Build(options.stack, nullptr, 'A', error);
    if (!stack) {
        Complain(error.message);
        return kExitUsage;
    }
    std::string refusal;
    const std::optional<tAnswerMode> mode = ModeOf(*stack, refusal);
    if (!mode) {
        Complain(refusal);
        return kExitUsage;
    }
    tAnswerer answerer(std::move(rules), *mode);
    stack->onData = [&](std::span<const std::uint8_t> data) {
        if (options.verbose) std::printf("received %s\n", Shown(data, *mode, false).c_str());
        answerer.Received(data, NowUs());
    };
    stack->onError = [](std::string_view operation, const std::string& why) {
        Complain(std::string(operation) + ": " + why);
    };

    tLoop loop;
    tStack* stacks[] = {stack.get()};
    if (const int code = BringUp(loop, stacks, options.timeouts); code != kExitOk) return code;
    std::fflush(stdout);
    const tTime end = options.seconds > 0 ? After(options.seconds) : tTime::max();
    bool refused = false;
    StepUntil(loop, stacks, end, [&] {
        for (std::vector<std::uint8_t>& answer : answerer.Due(NowUs())) {
            if (options.verbose) std::printf("answered %s\n", Shown(answer, *mode, true).c_str());
            refused = refused || !stack->Send(std::move(answer));
        }
        std::fflush(stdout);
        return refused || stack->Refused() > 0;
    });
    Complain("answered " + std::to_string(answerer.Answered()) + ", left unanswered " +
             std::to_string(answerer.Unanswered()));
    ShutDown(loop, stacks, options.timeouts);
    if (refused || stack->Refused() > 0) {
        Complain("an answer was not sent: the stack refused it (see above)");
        return kExitStack;
    }
    return StopExit();
}

}  // namespace

tCommand AddAnswer(CLI::App& app) {
    auto options = std::make_shared<tAnswerOptions>();
    CLI::App* answer = app.add_subcommand(
        "answer",
        "Stands in for a device: answers what the stack receives by the rules of a file "
        "(\"when the bytes match P, send R after D ms\"; docs/answer-rules.md), the same "
        "file as the bench's answer rules. Over PRT a rule matches a whole message; over a "
        "LECOM slave the file's table answers reads and keeps writes. Runs until Ctrl-C.");
    answer->add_option("-r,--rules", options->rules, "The file of rules ('-': standard input)")
        ->required()
        ->type_name("FILE");
    answer
        ->add_option("STACK", options->stack,
                     "Parameter string of the stack, e.g. \"NAM=COM DEV='/dev/ttyUSB0' "
                     "BD=115200 PAR=N LRB=1000\"")
        ->required()
        ->type_name("");
    answer
        ->add_option("-s,--seconds", options->seconds,
                     "Stop after this many seconds (default: at Ctrl-C)")
        ->check(Seconds())
        ->type_name("SECONDS");
    answer->add_flag("-v,--verbose", options->verbose,
                     "Show what is received and each answer, a line each");
    AddTimeoutOptions(*answer, options->timeouts);
    answer->footer(std::string("The counts of answers go to standard error at the end.\n\n") +
                   kExitCodesText);
    return {answer, [options] { return RunAnswer(*options); }};
}

}  // namespace wirelab::cli
