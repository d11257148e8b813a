// The clock a bounded wait of the stack service runs on. A wait polls its
// stacks and lets the clock pass between two polls; the clock delivers the
// 55 ms timer events (tTimer::TickAll) that fall due meanwhile, so the layers'
// stopwatches move with it, and it says when the wait is up.
#pragma once

#include <chrono>
#include <cstdint>

namespace wirelab {

class IStackClock {
public:
    virtual ~IStackClock() = default;
    // Lets a little time pass between two polls and delivers the timer events
    // due by then; never waits long (a real clock a few milliseconds at most).
    virtual void Pass() = 0;
    // Milliseconds on this clock since a fixed point of its own.
    virtual std::int64_t NowMs() const = 0;
    // A wait ends early once this holds (the user asked to stop).
    virtual bool Stopped() const { return false; }
};

// For tests: each Pass is one timer event, 55 ms of this clock; no real time
// passes, so a wait ends after an exact number of events.
class tStepClock final : public IStackClock {
public:
    void Pass() override;
    std::int64_t NowMs() const override { return now_; }

private:
    std::int64_t now_ = 0;
};

// For programs without a window: real time, a timer event for every 55 ms of
// it; each Pass sleeps for at most kPause.
class tWallClock final : public IStackClock {
public:
    static constexpr std::chrono::milliseconds kPause{2};

    tWallClock();
    void Pass() override;
    std::int64_t NowMs() const override;

private:
    using tClock = std::chrono::steady_clock;
    tClock::time_point start_;
    tClock::time_point nextEvent_;
};

}  // namespace wirelab
