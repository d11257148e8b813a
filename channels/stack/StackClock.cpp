#include "channels/stack/StackClock.h"

#include <thread>

#include "channels/core/Timer.h"

namespace wirelab {

namespace {

constexpr std::chrono::milliseconds kEvent{tTimer::kStep};
// After a stall (a suspended process) the events missed are delivered a
// bounded number per Pass, so one Pass never loops for long.
constexpr int kMostEventsPerPass = 1000;

}  // namespace

void tStepClock::Pass() {
    tTimer::TickAll();
    now_ += tTimer::kStep;
}

tWallClock::tWallClock() : start_(tClock::now()), nextEvent_(start_ + kEvent) {}

void tWallClock::Pass() {
    std::this_thread::sleep_for(kPause);
    const tClock::time_point now = tClock::now();
    for (int i = 0; i < kMostEventsPerPass && now >= nextEvent_; ++i) {
        tTimer::TickAll();
        nextEvent_ += kEvent;
    }
}

std::int64_t tWallClock::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(tClock::now() - start_).count();
}

}  // namespace wirelab
