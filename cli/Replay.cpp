// replay: a record played back to a port as if it were the device.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "channels/spy/Replay.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/Files.h"

namespace wirelab::cli {

namespace {

struct tReplayOptions {
    std::string file;
    std::string stack;
    std::string side = "A";
    double speed = 1;
    bool fast = false;
    std::string record;  // a record of this replay; none when empty
    int linger = 0;
    tTimeouts timeouts;
};

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(tClock::now().time_since_epoch())
        .count();
}

struct tCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class tReplayRun {
public:
    explicit tReplayRun(const tReplayOptions& options) : options_(options) {}

    int Run() {
        std::string text;
        if (!ReadWholeFile(options_.file, text))
            return Refuse(options_.file + ": " + std::strerror(errno));
        std::string error;
        const auto lines = RecordLines(text, error);
        if (!lines) return Refuse(options_.file + ": " + error);
        const double speed = options_.fast ? tReplay::kAsFastAsTheLine : options_.speed;
        replay_ =
            std::make_unique<tReplay>(*lines, options_.side == "B" ? tSide::B : tSide::A, speed);
        if (const int code = Build(); code != kExitOk) return code;
        tStack* stacks[] = {stack_.get()};
        if (const int code = BringUp(loop_, stacks, options_.timeouts); code != kExitOk)
            return code;
        const int code = Play(stacks);
        ShutDown(loop_, stacks, options_.timeouts);
        if (code != kExitOk) return code;
        if (written_failed_) return kExitFailed;
        return StopExit();
    }

private:
    static int Refuse(const std::string& why) {
        Complain(why);
        return kExitUsage;
    }

    int Build() {
        tBuildError error;
        stack_ = tStack::Build(options_.stack, nullptr, 'A', error);
        if (!stack_) return Refuse(error.message);
        if (stack_->Kind() != tDataKind::Bytes && stack_->Kind() != tDataKind::Packets)
            return Refuse("a replay sends bytes or packets; this stack carries records");
        stack_->onError = [](std::string_view operation, const std::string& why) {
            Complain(std::string(operation) + ": " + why);
        };
        if (options_.record.empty()) return kExitOk;
        record_.reset(std::fopen(options_.record.c_str(), "w"));
        if (!record_) return Refuse(options_.record + ": " + std::strerror(errno));
        Write(RecordHeader() +
              RecordComment("replay of " + options_.file + " side " + options_.side) +
              RecordComment("a: " + options_.stack));
        stack_->onData = [this](std::span<const std::uint8_t> data) {
            Write(RecordText(maker_.Data(tSide::A, data, NowUs())));
        };
        return kExitOk;
    }

    int Play(std::span<tStack* const> stacks) {
        replay_->Start(NowUs());
        tTime lingerEnd = tTime::max();
        const tWaitEnd end = StepUntil(loop_, stacks, tTime::max(), [&] {
            const std::int64_t now = NowUs();
            if (const auto piece = replay_->Next(now, stack_->Pending() == 0)) {
                if (record_) Write(RecordText(maker_.Data(tSide::B, *piece, now)));
                stack_->Send({piece->begin(), piece->end()});
            }
            if (stack_->Refused() > 0) return true;
            if (!replay_->Done() || stack_->Pending() > 0) return false;
            if (lingerEnd == tTime::max()) lingerEnd = tClock::now() + tMillis{options_.linger};
            return tClock::now() >= lingerEnd;
        });
        if (record_) std::fflush(record_.get());
        Complain("replayed " + std::to_string(replay_->Sent()) + " of " +
                 std::to_string(replay_->Pieces()) + " pieces, " +
                 std::to_string(replay_->Bytes()) + " bytes; the latest piece went " +
                 SecondsText(static_cast<double>(replay_->MostLateUs()) / 1e6) + " s late");
        if (stack_->Refused() > 0) {
            Complain("the stack refused a piece (see above); stopped");
            return kExitStack;
        }
        return end == tWaitEnd::Stopped ? StopExit() : kExitOk;
    }

    void Write(const std::string& text) {
        if (!record_ || written_failed_) return;
        if (std::fputs(text.c_str(), record_.get()) >= 0) return;
        written_failed_ = true;
        Complain(options_.record + ": " + std::strerror(errno));
    }

    const tReplayOptions& options_;
    tLoop loop_;
    std::unique_ptr<tReplay> replay_;
    std::unique_ptr<tStack> stack_;
    std::unique_ptr<std::FILE, tCloser> record_;
    tRecordMaker maker_;
    bool written_failed_ = false;
};

CLI::Validator Speed() {
    return {[](std::string& text) -> std::string {
                double value = 0;
                const char* end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, value);
                if (error == std::errc() && stop == end && value >= 0.01 && value <= 100) return {};
                return "'" + text + "' is no speed from 0.01 to 100";
            },
            ""};
}

}  // namespace

tCommand AddReplay(CLI::App& app) {
    auto options = std::make_shared<tReplayOptions>();
    CLI::App* replay = app.add_subcommand(
        "replay",
        "Plays a record (docs/record-format.md: of wirelab-cli spy, or a record of a bench "
        "channel) back to a port as if it were the device: the bytes of one side, each "
        "piece at its time in the record, scaled, or as fast as the line takes them. "
        "Over PRT each piece goes as one message.");
    replay->add_option("FILE", options->file, "The record ('-': standard input)")
        ->required()
        ->type_name("");
    replay
        ->add_option("STACK", options->stack,
                     "Parameter string of the stack, e.g. \"NAM=COM DEV='/dev/ttyUSB0' "
                     "BD=115200 PAR=N LRB=1000\"")
        ->required()
        ->type_name("");
    replay
        ->add_option("--side", options->side,
                     "The side of the record whose bytes are played: A or B (default A: what "
                     "the spy's side A or the bench channel received)")
        ->check(CLI::IsMember({"A", "B"}))
        ->type_name("SIDE");
    replay
        ->add_option("--speed", options->speed,
                     "Faster or slower than recorded: 2 plays twice as fast, 0.5 half as fast "
                     "(default 1)")
        ->check(Speed())
        ->type_name("FACTOR");
    CLI::Option* speed = replay->get_option("--speed");
    replay
        ->add_flag("--fast", options->fast,
                   "Each piece as soon as the line has taken the one before, without the "
                   "record's pauses")
        ->excludes(speed);
    replay
        ->add_option("-r,--record", options->record,
                     "Keep a record of this replay: what was received as A, what was sent as B")
        ->type_name("FILE");
    replay
        ->add_option("--linger", options->linger,
                     "Milliseconds to keep receiving after the last piece went (default 0)")
        ->check(CLI::Range(0, 3600000))
        ->type_name("MS");
    AddTimeoutOptions(*replay, options->timeouts);
    replay->footer(std::string("The counts of pieces and bytes played go to standard error at "
                               "the end.\n\n") +
                   kExitCodesText);
    return {replay, [options] { return tReplayRun(*options).Run(); }};
}

}  // namespace wirelab::cli
