// A bench clock that the test moves: the monotonic time advances only by
// Advance() and, if asked, by a step at every read; the time of day follows it.
#pragma once

#include <cstdint>

#include "bench/core/BenchClock.h"

namespace wirelab::test {

struct FakeClock : IBenchClock {
    FakeClock() : previous(SetBenchClock(this)) {}
    ~FakeClock() override { SetBenchClock(previous); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::int64_t MonotonicUs() override {
        const std::int64_t now = us;
        us += stepPerRead;
        return now;
    }
    std::int64_t TimeOfDayMs() override { return kStartOfDayMs + (us - kStartUs) / 1000; }
    std::int64_t EpochMs() override { return kStartEpochMs + (us - kStartUs) / 1000; }
    void Advance(std::int64_t ms) { us += ms * 1000; }

    static constexpr std::int64_t kStartUs = 5'000'000;
    // 12:34:56.789
    static constexpr std::int64_t kStartOfDayMs = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
    // 2024-05-17 12:34:56.789 UTC
    static constexpr std::int64_t kStartEpochMs = 1715949296789;
    std::int64_t us = kStartUs;
    std::int64_t stepPerRead = 0;
    IBenchClock* previous;
};

}  // namespace wirelab::test
