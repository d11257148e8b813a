// spy: two devices joined through this program, everything between them
// shown (and decoded) as it passes and kept in a record.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channels/decode/LinkDecoder.h"
#include "channels/spy/Spy.h"
#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/LinkItems.h"
#include "cli/Output.h"

namespace wirelab::cli {

namespace {

struct tSpyOptions {
    std::string stacks[2];
    std::string record;  // the record file; none when empty
    std::string decode = "raw";
    std::string decodeA;  // over the one for both
    std::string decodeB;
    std::string format = "hex";
    bool json = false;
    double seconds = 0;  // 0: until a stop signal
    tTimeouts timeouts;
};

const std::map<std::string, tDataFormat> kFormats{
    {"ascii", tDataFormat::Ascii}, {"hex", tDataFormat::Hex}, {"dec", tDataFormat::Dec}};

// "2027-01-04 06:58:12 +0000"
std::string StartTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

// A side of the spy is one bottom layer that reaches a device.
std::string SideRefusal(const tStack& stack) {
    const TChnVirt& top = *stack.Top();
    if (top.Next() != nullptr || (top.TypeName() != "COM" && top.TypeName() != "NET"))
        return "a side of the spy is one layer, COM or NET (read a protocol with --decode)";
    return {};
}

class tSpyRun {
public:
    explicit tSpyRun(const tSpyOptions& options) : options_(options) {}

    int Run() {
        if (const int code = Build(); code != kExitOk) return code;
        if (const int code = OpenRecord(); code != kExitOk) return code;
        tStack* stacks[] = {stacks_[0].get(), stacks_[1].get()};
        if (const int code = BringUp(loop_, stacks, options_.timeouts); code != kExitOk)
            return code;
        const int code = Forward();
        decoder_->Finish();
        Show();
        Summary();
        ShutDown(loop_, stacks, options_.timeouts);
        return code != kExitOk ? code : StopExit();
    }

private:
    int Build() {
        tDecoderKind kinds[2] = {tDecoderKind::Raw, tDecoderKind::Raw};
        const std::string* names[2] = {&options_.decodeA, &options_.decodeB};
        for (int i = 0; i < 2; ++i) {
            std::string error;
            const std::string& name = names[i]->empty() ? options_.decode : *names[i];
            const std::optional<tDecoderKind> kind = DecoderOption(name, error);
            if (!kind) return Refuse(error);
            kinds[i] = *kind;
        }
        decoder_ = std::make_unique<tLinkDecoder>(kinds[0], kinds[1]);
        if (!decoder_->Failure().empty()) {
            Complain(decoder_->Failure());
            return kExitStack;
        }
        for (int i = 0; i < 2; ++i) {
            tBuildError error;
            stacks_[i] = tStack::Build(options_.stacks[i], nullptr, i == 0 ? 'A' : 'B', error);
            const std::string why = stacks_[i] ? SideRefusal(*stacks_[i]) : error.message;
            if (!why.empty()) return Refuse((i == 0 ? "--a: " : "--b: ") + why);
        }
        return kExitOk;
    }

    static int Refuse(const std::string& why) {
        Complain(why);
        return kExitUsage;
    }

    int OpenRecord() {
        if (options_.record.empty()) return kExitOk;
        record_.reset(std::fopen(options_.record.c_str(), "w"));
        if (!record_) return Refuse(options_.record + ": " + std::strerror(errno));
        Write(RecordHeader() + RecordComment("a: " + options_.stacks[0]) +
              RecordComment("b: " + options_.stacks[1]) + RecordComment("started " + StartTime()));
        return Flush() ? kExitOk : kExitFailed;
    }

    int Forward() {
        tSpy spy(*stacks_[0]->Top(), *stacks_[1]->Top());
        spy.onRecord = [this](const tRecordLine& line) {
            if (record_) Write(RecordText(line));
            decoder_->Line(line);
        };
        const tTime end = options_.seconds > 0 ? After(options_.seconds) : tTime::max();
        while (StopSignal() == 0 && tClock::now() < end) {
            const std::size_t moved = spy.Poll();
            if (!Show()) break;  // the output is gone: nobody looks any more
            if (!Flush()) return kExitFailed;
            if (moved == 0)
                WaitForData(spy);
            else
                loop_.Advance();
        }
        counts_[0] = spy.Counts(tSide::A);
        counts_[1] = spy.Counts(tSide::B);
        return kExitOk;
    }

    // Sleeps until a side has data or output to push (or the next timer step).
    void WaitForData(const tSpy& spy) {
        waits_.clear();
        spy.WaitFds(waits_);
        fds_.clear();
        for (const tWaitFd& wait : waits_) fds_.push_back({wait.fd, wait.events, 0});
        loop_.Wait(fds_);
    }

    bool Show() {
        const tDataFormat format = kFormats.at(options_.format);
        for (const tLinkItem& item : decoder_->Take()) {
            const std::string line =
                options_.json ? ItemJson(item).dump() : ItemLine(item, format, true);
            if (!WriteOut(line + "\n")) return false;
        }
        return true;
    }

    void Write(const std::string& text) {
        if (record_ && !failed_ && std::fputs(text.c_str(), record_.get()) < 0) Fail();
    }
    bool Flush() {
        if (record_ && !failed_ && std::fflush(record_.get()) != 0) Fail();
        return !failed_;
    }
    void Fail() {
        failed_ = true;
        Complain(options_.record + ": " + std::strerror(errno));
    }

    void Summary() const {
        for (tSide side : {tSide::A, tSide::B}) {
            const tSpy::tCounts& c = counts_[static_cast<std::size_t>(side)];
            Complain(std::string("from ") + SideLetter(side) + ": " + std::to_string(c.came) +
                     " bytes, " + std::to_string(c.refused) + " of them refused by " +
                     SideLetter(Other(side)) + ", " + std::to_string(c.receiveErrors) +
                     " receive errors");
        }
    }

    struct tCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    const tSpyOptions& options_;
    tLoop loop_;
    std::unique_ptr<tStack> stacks_[2];
    std::unique_ptr<tLinkDecoder> decoder_;
    std::unique_ptr<std::FILE, tCloser> record_;
    bool failed_ = false;
    tSpy::tCounts counts_[2];
    std::vector<tWaitFd> waits_;
    std::vector<pollfd> fds_;
};

int RunSpy(const tSpyOptions& options) {
    return tSpyRun(options).Run();
}

}  // namespace

tCommand AddSpy(CLI::App& app) {
    auto options = std::make_shared<tSpyOptions>();
    CLI::App* spy = app.add_subcommand(
        "spy",
        "Joins two devices through this program: what arrives on side A is sent on B at "
        "once and the other way round, each side with its own line settings; both "
        "directions are shown in time order (decoded if asked) and kept in a record");
    spy->add_option("-a,--a", options->stacks[0],
                    "Parameter string of side A (one COM or NET layer)")
        ->required()
        ->type_name("STACK");
    spy->add_option("-b,--b", options->stacks[1], "Parameter string of side B")
        ->required()
        ->type_name("STACK");
    spy->add_option(
           "-r,--record", options->record,
           "Keep the record in this file (docs/record-format.md; wirelab-cli decode reads it)")
        ->type_name("FILE");
    spy->add_option("-d,--decode", options->decode,
                    "Show both directions decoded: raw (the bytes), prt, lecom or at")
        ->type_name("DECODER");
    spy->add_option("--decode-a", options->decodeA, "The decoder of what comes from side A")
        ->type_name("DECODER");
    spy->add_option("--decode-b", options->decodeB, "The decoder of what comes from side B")
        ->type_name("DECODER");
    spy->add_option("-f,--format", options->format,
                    "Bytes shown as they are: ascii, hex or dec (default hex)")
        ->check(CLI::IsMember({"ascii", "hex", "dec"}))
        ->type_name("FORMAT");
    spy->add_flag("--json", options->json, "One JSON object per line and item");
    spy->add_option("-s,--seconds", options->seconds,
                    "Stop after this many seconds (default: at Ctrl-C)")
        ->check(Seconds())
        ->type_name("SECONDS");
    AddTimeoutOptions(*spy, options->timeouts);
    spy->footer(
        std::string("Each line starts with the seconds since the first byte and the side the "
                    "bytes came from.\nThe counts of both sides go to standard error at the "
                    "end.\n\n") +
        kExitCodesText);
    return {spy, [options] { return RunSpy(*options); }};
}

}  // namespace wirelab::cli
