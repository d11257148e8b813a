#pragma once
// Time and waiting for the command-line program. The layers' stopwatch moves
// only with tTimer::TickAll(); here it follows the monotonic clock, one step
// per 55 ms of real time. Every wait is a poll() with a bound, woken early by
// input on a descriptor or by a stop signal, so nothing spins and nothing
// blocks the steps.

#include <poll.h>

#include <chrono>
#include <span>

namespace wirelab::cli {

using tClock = std::chrono::steady_clock;
using tTime = tClock::time_point;
using tMillis = std::chrono::milliseconds;

// SIGINT, SIGTERM and SIGHUP only set a flag that every loop looks at; SIGPIPE is
// ignored, so a closed output shows as a failed write.
void InstallStopSignals();
// 0 while no stop signal came, otherwise the number of the first one.
int StopSignal();
// How many stop signals came: a second one during shut-down stops waiting.
int StopSignalCount();

// Longest pause between two polls of a stack.
inline constexpr tMillis kPollInterval{5};

class tLoop {
public:
    tLoop();

    // Waits at most timeout for one of fds (none: just the time-out), ending
    // early at a stop signal, then delivers the 55 ms steps that have passed.
    // Returns poll()'s count of ready descriptors (0 after a time-out or a signal).
    int Wait(std::span<pollfd> fds, tMillis timeout = kPollInterval);
    // Delivers the steps that are due, without waiting.
    void Advance();

private:
    tTime nextStep_;
};

}  // namespace wirelab::cli
