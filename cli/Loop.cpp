#include "cli/Loop.h"

#include <signal.h>

#include <algorithm>

#include "channels/core/Timer.h"

namespace wirelab::cli {

namespace {

volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gStopCount = 0;

void OnStopSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
    gStopCount = gStopCount + 1;
}

constexpr tMillis kStep{tTimer::kStep};
// After a stall (a suspended process) the steps missed are delivered a bounded
// number per call, so one call never loops for long.
constexpr int kMostStepsPerCall = 1000;

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends a running poll() at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Closing the terminal the program runs in: the stacks are closed as for SIGTERM.
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int StopSignal() {
    return gStopSignal;
}

int StopSignalCount() {
    return gStopCount;
}

tLoop::tLoop() : nextStep_(tClock::now() + kStep) {}

void tLoop::Advance() {
    const tTime now = tClock::now();
    for (int i = 0; i < kMostStepsPerCall && now >= nextStep_; ++i) {
        tTimer::TickAll();
        nextStep_ += kStep;
    }
}

int tLoop::Wait(std::span<pollfd> fds, tMillis timeout) {
    const auto untilStep = std::chrono::ceil<tMillis>(nextStep_ - tClock::now());
    const tMillis wait = std::clamp(std::min(timeout, untilStep), tMillis{0}, timeout);
    // A stop signal ends the poll early; one that comes just before it costs
    // at most this one bounded wait.
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    Advance();
    return ready < 0 ? 0 : ready;
}

}  // namespace wirelab::cli
