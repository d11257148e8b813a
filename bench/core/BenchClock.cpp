#include "bench/core/BenchClock.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace wirelab {

namespace {

class tSystemClock final : public IBenchClock {
public:
    std::int64_t MonotonicUs() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::int64_t TimeOfDayMs() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL +
               now.tv_nsec / 1000000;
    }
    std::int64_t EpochMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

tSystemClock systemClock;
IBenchClock* clockInPlace = &systemClock;

}  // namespace

IBenchClock& BenchClock() {
    return *clockInPlace;
}

IBenchClock* SetBenchClock(IBenchClock* clock) {
    return std::exchange(clockInPlace, clock != nullptr ? clock : &systemClock);
}

}  // namespace wirelab
