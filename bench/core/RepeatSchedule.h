#pragma once
// When a repeated send is due, on the bench's monotonic clock rather than the
// stopwatch's 55 ms steps: the sends keep the interval the user set. A send
// that had to wait for the line starts the next interval from when it went,
// so a slow line never gets a burst of sends that fell due while it was busy.

#include <cstdint>
#include <optional>

namespace wirelab {

class tRepeatSchedule {
public:
    // The first repeat falls due intervalMs after nowUs.
    void Start(std::int64_t nowUs, std::int32_t intervalMs);
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    bool Due(std::int64_t nowUs) const { return running_ && nowUs >= dueUs_; }
    // The send due went out at nowUs; the next falls due an interval after the
    // one before, or after nowUs when it went late by an interval or more.
    void Sent(std::int64_t nowUs);
    // Microseconds until the next send falls due (0 when due); nullopt when
    // not running.
    std::optional<std::int64_t> UsUntilDue(std::int64_t nowUs) const;

private:
    bool running_ = false;
    std::int64_t dueUs_ = 0;
    std::int64_t intervalUs_ = 0;
};

}  // namespace wirelab
