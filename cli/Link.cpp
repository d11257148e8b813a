// link: two stacks driven against each other, messages counted end to end.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <random>

#include "cli/Commands.h"
#include "cli/Drive.h"
#include "cli/Exit.h"
#include "cli/LinkRecord.h"
#include "cli/Output.h"

namespace wirelab::cli {

namespace {

struct tLinkOptions {
    std::string stacks[2];
    int count = 100;
    double seconds = 0;
    std::string size = "16-128";
    std::uint32_t seed = 0;
    bool seedGiven = false;
    bool json = false;
    double drain = 5;
    tTimeouts timeouts;
};

constexpr tMillis kProgressEvery{250};

// The figures of one direction of the test.
struct tDirection {
    std::string name;  // "A->B"
    tStack* from = nullptr;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;  // distinct records that arrived intact
    std::uint32_t duplicated = 0;
    std::uint32_t corrupted = 0;
    std::uint32_t reordered = 0;  // arrived after a later one
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::vector<bool> seen;
    std::int64_t highest = -1;
    std::unique_ptr<tRecordStream> stream;  // byte stacks only
    tTime lastArrival{};

    std::uint32_t Lost() const { return sent - received; }
    bool Clean() const {
        return Lost() == 0 && duplicated == 0 && corrupted == 0 && reordered == 0;
    }

    void Count(const tRecord& record) {
        lastArrival = tClock::now();
        if (record.sequence >= sent) {
            // Intact but never sent: damage the checksum did not catch.
            ++corrupted;
            return;
        }
        if (seen[record.sequence]) {
            ++duplicated;
            return;
        }
        seen[record.sequence] = true;
        ++received;
        bytesReceived += record.payload;
        if (static_cast<std::int64_t>(record.sequence) < highest) ++reordered;
        highest = std::max<std::int64_t>(highest, record.sequence);
    }

    void Arrived(std::span<const std::uint8_t> data) {
        if (!stream) {
            if (const auto record = ReadRecord(data))
                Count(*record);
            else
                ++corrupted;
            return;
        }
        stream->Add(data);
        TakeStream();
    }

    void TakeStream() {
        while (const auto record = stream->Next()) Count(*record);
    }

    void Finish() {
        if (!stream) return;
        stream->Finish();
        TakeStream();
        corrupted += static_cast<std::uint32_t>(stream->Damaged());
    }
};

bool ParseSizes(const std::string& text, std::size_t& low, std::size_t& high) {
    const std::size_t dash = text.find('-');
    try {
        std::size_t used = 0;
        low = std::stoul(text.substr(0, dash), &used);
        if (used != text.substr(0, dash).size()) return false;
        high = low;
        if (dash != std::string::npos) {
            const std::string rest = text.substr(dash + 1);
            high = std::stoul(rest, &used);
            if (used != rest.size()) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return low <= high && high <= 65535 - kRecordOverhead;
}

class tLinkTest {
public:
    tLinkTest(const tLinkOptions& options, std::size_t low, std::size_t high)
        : options_(options), sizes_(low, high), rng_(options.seed), longest_(high) {}

    int Run() {
        if (const int code = Build(); code != kExitOk) return code;
        tStack* stacks[] = {stacks_[0].get(), stacks_[1].get()};
        if (const int code = BringUp(loop_, stacks, options_.timeouts); code != kExitOk)
            return code;
        Exchange(stacks);
        for (tDirection& direction : directions_) direction.Finish();
        if (progressShown_) std::fprintf(stderr, "\r%60s\r", "");
        const int stop = StopExit();
        const std::string lost = Lost();
        ShutDown(loop_, stacks, options_.timeouts);
        if (!lost.empty()) Complain(lost);
        Report();
        if (stop != kExitOk) return stop;
        if (!lost.empty()) return kExitStack;
        return Passed() ? kExitOk : kExitFailed;
    }

private:
    int Build() {
        for (int i = 0; i < 2; ++i) {
            tBuildError error;
            const char side = i == 0 ? 'A' : 'B';
            stacks_[i] = tStack::Build(options_.stacks[i], &line_, side, error);
            if (!stacks_[i]) {
                Complain(std::string("stack ") + side + ": " + error.message);
                return kExitUsage;
            }
            if (stacks_[i]->Kind() == tDataKind::Lecom || stacks_[i]->Kind() == tDataKind::Sms) {
                Complain(std::string("stack ") + side +
                         ": link tests run over byte and packet stacks, not LECOM or SMS");
                return kExitUsage;
            }
        }
        for (int i = 0; i < 2; ++i) {
            tDirection& direction = directions_[i];
            direction.name = i == 0 ? "A->B" : "B->A";
            direction.from = stacks_[i].get();
            tStack& to = *stacks_[1 - i];
            if (to.Kind() == tDataKind::Bytes)
                direction.stream = std::make_unique<tRecordStream>(longest_);
            to.onData = [&direction](std::span<const std::uint8_t> data) {
                direction.Arrived(data);
            };
            const std::string side = i == 0 ? "B" : "A";
            to.onError = [this, side](std::string_view operation, const std::string& text) {
                std::string key = side;
                key.append(" ").append(operation).append(": ").append(text);
                ++errors_[key];
            };
        }
        return kExitOk;
    }

    bool Sending(const tDirection& direction) const {
        if (options_.seconds > 0) return tClock::now() < sendEnd_;
        return direction.sent < static_cast<std::uint32_t>(options_.count);
    }

    void SendNext(tDirection& direction) {
        if (!Sending(direction) || direction.from->Pending() != 0) return;
        std::vector<std::uint8_t> payload(sizes_(rng_));
        for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(rng_());
        direction.from->Send(MakeRecord(direction.sent, payload));
        direction.seen.push_back(false);
        ++direction.sent;
        direction.bytesSent += payload.size();
    }

    bool AllArrived() const {
        return std::all_of(std::begin(directions_), std::end(directions_),
                           [](const tDirection& d) { return d.received == d.sent; });
    }

    void Exchange(std::span<tStack* const> stacks) {
        start_ = tClock::now();
        sendEnd_ = After(options_.seconds);
        tTime drainEnd{};
        while (StopSignal() == 0) {
            const bool sending = Sending(directions_[0]) || Sending(directions_[1]);
            for (tDirection& direction : directions_) SendNext(direction);
            bool moved = false;
            for (tStack* stack : stacks) {
                stack->Step();
                moved = moved || stack->Moved();
            }
            // A stack whose hardware went away ends the test: nothing more can arrive.
            if (!Lost().empty()) break;
            if (!sending) {
                if (drainEnd == tTime{}) drainEnd = After(options_.drain);
                if (AllArrived() || tClock::now() >= drainEnd) break;
            }
            Progress();
            loop_.Wait({}, moved ? tMillis{0} : kPollInterval);
        }
        end_ = tClock::now();
    }

    void Progress() {
        if (isatty(STDERR_FILENO) == 0 || tClock::now() < nextProgress_) return;
        nextProgress_ = tClock::now() + kProgressEvery;
        progressShown_ = true;
        std::fprintf(stderr, "\r%s %u sent %u received   %s %u sent %u received   errors %zu ",
                     directions_[0].name.c_str(), directions_[0].sent, directions_[0].received,
                     directions_[1].name.c_str(), directions_[1].sent, directions_[1].received,
                     errors_.size());
        std::fflush(stderr);
    }

    // "stack A: /dev/pts/3 gone" for the first stack whose hardware went away.
    std::string Lost() const {
        for (int i = 0; i < 2; ++i)
            if (!stacks_[i]->Lost().empty())
                return std::string("stack ") + (i == 0 ? "A" : "B") + ": " + stacks_[i]->Lost();
        return {};
    }

    bool Passed() const {
        return Lost().empty() && errors_.empty() && directions_[0].Clean() &&
               directions_[1].Clean();
    }

    double Seconds() const { return std::chrono::duration<double>(end_ - start_).count(); }

    static double Throughput(const tDirection& direction, tTime start) {
        const double seconds = std::chrono::duration<double>(direction.lastArrival - start).count();
        return direction.received == 0 || seconds <= 0
                   ? 0
                   : static_cast<double>(direction.bytesReceived) / seconds;
    }

    void Report() const {
        if (options_.json) return ReportJson();
        std::string text;
        char line[256];
        std::snprintf(line, sizeof line,
                      "link test: %u + %u messages, payloads of %s bytes, seed %u, %.3f s\n",
                      directions_[0].sent, directions_[1].sent, options_.size.c_str(),
                      options_.seed, Seconds());
        text += line;
        text +=
            "direction      sent  received      lost  duplicated  corrupted  out-of-order"
            "   payload B/s\n";
        for (const tDirection& d : directions_) {
            std::snprintf(line, sizeof line, "%-9s %9u %9u %9u %11u %10u %13u %13.0f\n",
                          d.name.c_str(), d.sent, d.received, d.Lost(), d.duplicated, d.corrupted,
                          d.reordered, Throughput(d, start_));
            text += line;
        }
        if (const std::string lost = Lost(); !lost.empty()) text += "stopped: " + lost + "\n";
        if (errors_.empty()) text += "errors: none\n";
        for (const auto& [error, count] : errors_)
            text += "error: " + error + " (" + std::to_string(count) + "x)\n";
        text += Passed() ? "result: pass\n" : "result: FAIL\n";
        WriteOut(text);
    }

    void ReportJson() const {
        nlohmann::ordered_json report;
        report["stacks"] = {{"a", options_.stacks[0]}, {"b", options_.stacks[1]}};
        report["seed"] = options_.seed;
        report["payload_sizes"] = options_.size;
        report["seconds"] = Seconds();
        for (const tDirection& d : directions_) {
            report["directions"][d.name == "A->B" ? "a_to_b" : "b_to_a"] = {
                {"sent", d.sent},
                {"received", d.received},
                {"lost", d.Lost()},
                {"duplicated", d.duplicated},
                {"corrupted", d.corrupted},
                {"out_of_order", d.reordered},
                {"payload_bytes_sent", d.bytesSent},
                {"payload_bytes_received", d.bytesReceived},
                {"payload_bytes_per_second", Throughput(d, start_)}};
        }
        report["errors"] = nlohmann::ordered_json::array();
        for (const auto& [error, count] : errors_)
            report["errors"].push_back({{"error", error}, {"count", count}});
        report["interrupted"] = StopSignal() != 0;
        // The stack whose hardware went away, and where; null when none did.
        if (const std::string lost = Lost(); !lost.empty())
            report["hardware_lost"] = lost;
        else
            report["hardware_lost"] = nullptr;
        report["passed"] = Passed();
        WriteOut(JsonText(report));
    }

    const tLinkOptions& options_;
    std::uniform_int_distribution<std::size_t> sizes_;
    std::mt19937 rng_;
    std::size_t longest_;
    tLoop loop_;
    tSimLine line_;
    std::unique_ptr<tStack> stacks_[2];
    tDirection directions_[2];
    std::map<std::string, int> errors_;
    tTime start_{};
    tTime end_{};
    tTime sendEnd_{};
    tTime nextProgress_{};
    bool progressShown_ = false;
};

int RunLink(tLinkOptions options) {
    std::size_t low = 0;
    std::size_t high = 0;
    if (!ParseSizes(options.size, low, high)) {
        Complain("--size wants a byte count or a range like 16-256 (at most " +
                 std::to_string(65535 - kRecordOverhead) + ")");
        return kExitUsage;
    }
    if (!options.seedGiven) options.seed = std::random_device{}();
    tLinkTest test(options, low, high);
    return test.Run();
}

}  // namespace

tCommand AddLink(CLI::App& app) {
    auto options = std::make_shared<tLinkOptions>();
    CLI::App* link = app.add_subcommand(
        "link",
        "Drives two stacks against each other: random payloads with a sequence number and a "
        "checksum go both ways, and the messages sent, received, lost, duplicated, corrupted "
        "and out of order are counted, with the throughput and the errors the layers "
        "reported. Stacks with an MBOX layer are joined by the simulated line. Exit 1 when "
        "anything was lost, damaged or reported.");
    link->add_option("-a,--a", options->stacks[0], "Parameter string of stack A")
        ->required()
        ->type_name("STACK");
    link->add_option("-b,--b", options->stacks[1], "Parameter string of stack B")
        ->required()
        ->type_name("STACK");
    CLI::Option* count =
        link->add_option("-n,--count", options->count, "Messages each way (default 100)")
            ->check(CLI::Range(1, 100000000))
            ->type_name("N");
    link->add_option("-s,--seconds", options->seconds,
                     "Send for this many seconds instead of a count")
        ->check(Seconds())
        ->excludes(count)
        ->type_name("SECONDS");
    link->add_option("--size", options->size,
                     "Payload bytes of each message, or a range MIN-MAX (default 16-128)")
        ->type_name("BYTES");
    link->add_option("--seed", options->seed, "Seed of the random payloads (default: random)")
        ->each([options](const std::string&) { options->seedGiven = true; })
        ->type_name("N");
    link->add_option("--drain-timeout", options->drain,
                     "Seconds to wait for messages still under way after sending (default 5)")
        ->check(Seconds())
        ->type_name("SECONDS");
    link->add_flag("--json", options->json, "The report as JSON on standard output");
    AddTimeoutOptions(*link, options->timeouts);
    link->footer(kExitCodesText);
    return {link, [options] { return RunLink(*options); }};
}

}  // namespace wirelab::cli
