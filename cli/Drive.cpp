#include "cli/Drive.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/Device.h"
#include "cli/Exit.h"

namespace wirelab::cli {

CLI::Validator Seconds() {
    return {[](std::string& text) -> std::string {
                double value = 0;
                const char* end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, value);
                if (error == std::errc() && stop == end && value > 0 && value <= kLongestSeconds)
                    return {};
                return "'" + text + "' is no number of seconds above 0 and up to " +
                       std::to_string(static_cast<std::int64_t>(kLongestSeconds));
            },
            ""};
}

void AddTimeoutOptions(CLI::App& command, tTimeouts& timeouts) {
    command
        .add_option("--connect-timeout", timeouts.connect,
                    "Seconds to open and connect the stacks (default 60)")
        ->check(Seconds())
        ->type_name("SECONDS");
    command
        .add_option("--close-timeout", timeouts.close,
                    "Seconds to disconnect and close them at the end (default 10)")
        ->check(Seconds())
        ->type_name("SECONDS");
}

tTime After(double seconds) {
    return tClock::now() +
           std::chrono::duration_cast<tClock::duration>(std::chrono::duration<double>(seconds));
}

tWaitEnd StepUntil(tLoop& loop, std::span<tStack* const> stacks, tTime deadline,
                   const std::function<bool()>& done) {
    while (!done()) {
        if (StopSignal() != 0) return tWaitEnd::Stopped;
        if (tClock::now() >= deadline) return tWaitEnd::TimedOut;
        bool moved = false;
        for (tStack* stack : stacks) {
            stack->Step();
            moved = moved || stack->Moved();
        }
        if (LostStack(stacks) != nullptr) return tWaitEnd::HardwareLost;
        loop.Wait({}, moved ? tMillis{0} : kPollInterval);
    }
    return tWaitEnd::Done;
}

const tStack* LostStack(std::span<tStack* const> stacks) {
    const auto lost = std::find_if(stacks.begin(), stacks.end(),
                                   [](const tStack* stack) { return !stack->Lost().empty(); });
    return lost == stacks.end() ? nullptr : *lost;
}

namespace {

bool AnyFailed(std::span<tStack* const> stacks) {
    return std::any_of(stacks.begin(), stacks.end(),
                       [](const tStack* stack) { return !stack->Failure().empty(); });
}

}  // namespace

int BringUp(tLoop& loop, std::span<tStack* const> stacks, const tTimeouts& timeouts) {
    for (tStack* stack : stacks) stack->Up();
    const tWaitEnd end = StepUntil(loop, stacks, After(timeouts.connect), [&] {
        if (AnyFailed(stacks)) return true;
        return std::all_of(stacks.begin(), stacks.end(),
                           [](const tStack* stack) { return stack->Connected(); });
    });
    if (end == tWaitEnd::Done && !AnyFailed(stacks)) {
        for (const tStack* stack : stacks) ShowLineSettings(*stack);
        return kExitOk;
    }
    int code = kExitStack;
    if (end == tWaitEnd::Stopped) code = StopExit();
    if (end == tWaitEnd::TimedOut)
        Complain("the stack is not connected after " + SecondsText(timeouts.connect) +
                 " s (--connect-timeout)");
    const char* names[] = {"A", "B"};
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        if (stacks[i]->Failure().empty()) continue;
        Complain((stacks.size() > 1 ? std::string("stack ") + names[i % 2] + ": " : "") +
                 stacks[i]->Failure());
    }
    ShutDown(loop, stacks, timeouts);
    return code;
}

void ShowLineSettings(const tStack& stack) {
    for (const std::string& line : LineSettings(stack.Top())) Complain(line);
}

void ShutDown(tLoop& loop, std::span<tStack* const> stacks, const tTimeouts& timeouts) {
    for (tStack* stack : stacks) stack->Down();
    const int signals = StopSignalCount();
    const tTime deadline = After(timeouts.close);
    while (tClock::now() < deadline && StopSignalCount() == signals) {
        if (std::all_of(stacks.begin(), stacks.end(),
                        [](const tStack* stack) { return stack->Settled(); }))
            return;
        for (tStack* stack : stacks) stack->Step();
        loop.Wait({});
    }
    for (tStack* stack : stacks)
        if (!stack->Settled()) stack->ForceClose();
}

int StopExit() {
    return StopSignal() != 0 ? SignalExit(StopSignal()) : kExitOk;
}

}  // namespace wirelab::cli
