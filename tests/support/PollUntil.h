// The one bounded wait of the tests: a condition asked again after each step
// until it holds, so that a fault fails its test instead of hanging the run.
#pragma once

#include <sched.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "channels/core/Timer.h"

namespace wirelab {

// How far a wait may go. Steps and Stopwatch bound a wait in the test's own
// time; Tries and RealTime bound a wait on the kernel or another process, and
// give up the CPU after every step so that the other side gets to run.
class tBound {
public:
    // At most count steps.
    static constexpr tBound Steps(std::int64_t count) { return {count, {}, false}; }
    // As many steps as the stopwatch needs for ms (rounded up), for a step that
    // ticks tTimer::TickAll() once.
    static constexpr tBound Stopwatch(std::int32_t ms) {
        return Steps((ms + tTimer::kStep - 1) / tTimer::kStep);
    }
    // At most count steps, each followed by sched_yield().
    static constexpr tBound Tries(std::int64_t count) { return {count, {}, true}; }
    // Steps, each followed by sched_yield(), until the time has passed on the
    // machine's clock, whatever the speed of the machine.
    static constexpr tBound RealTime(std::chrono::milliseconds time) { return {-1, time, true}; }

    bool Yields() const { return yields_; }
    // Whether a wait that began at start and has taken `taken` steps must end.
    bool Passed(std::int64_t taken, std::chrono::steady_clock::time_point start) const {
        if (steps_ >= 0) return taken >= steps_;
        return std::chrono::steady_clock::now() - start >= time_;
    }

private:
    constexpr tBound(std::int64_t steps, std::chrono::milliseconds time, bool yields)
        : steps_(steps), time_(time), yields_(yields) {}

    std::int64_t steps_;  // -1: bounded by time_
    std::chrono::milliseconds time_;
    bool yields_;
};

// The kernel, and a thread of the test's own, work on another CPU: the kernel
// hands bytes between the two sides of a pseudo-terminal a little later.
inline constexpr tBound kKernelWait = tBound::Tries(1'000'000);
// Real sockets and processes (ser2net, the program under test).
inline constexpr tBound kRealTimeWait = tBound::RealTime(std::chrono::seconds(10));

// Asks done(); while it does not hold and the bound has not passed, runs one
// step() and asks again. done() is asked before the first step and after the
// last, so a bound of n steps runs step() at most n times. A step is what
// moves the test's world on: tTimer::TickAll() and a poll of the stacks, or a
// look at the sockets or the child process. True when done() held.
template <class Done, class Step>
bool PollUntil(Done&& done, Step&& step, tBound bound) {
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t taken = 0;; ++taken) {
        if (done()) return true;
        if (bound.Passed(taken, start)) return false;
        step();
        if (bound.Yields()) sched_yield();
    }
}

// The same without a step of its own, for a done() that polls by itself: it
// asks a layer whether it is ready, or reads what has arrived, then answers.
template <class Done>
bool PollUntil(Done&& done, tBound bound) {
    return PollUntil(
        std::forward<Done>(done), [] {}, bound);
}

}  // namespace wirelab
