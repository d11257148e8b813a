#pragma once
// The clocks of the bench: a monotonic one for read budgets and line gaps, and
// the local time of day for time stamps. Tests put a clock of their own in place.

#include <cstdint>

namespace wirelab {

class IBenchClock {
public:
    virtual ~IBenchClock() = default;
    // Microseconds from any fixed origin; never goes back.
    virtual std::int64_t MonotonicUs() = 0;
    // Milliseconds since local midnight.
    virtual std::int64_t TimeOfDayMs() = 0;
    // Milliseconds since 1970-01-01 00:00 UTC, for stamps with the date.
    virtual std::int64_t EpochMs() = 0;
};

// The clock in place: the system's unless a test has put its own.
IBenchClock& BenchClock();
// Puts a clock in place (nullptr brings back the system's); returns the one before.
IBenchClock* SetBenchClock(IBenchClock* clock);

}  // namespace wirelab
