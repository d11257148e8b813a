// The stopwatch of the layers: it counts 55 ms steps delivered by TickAll().
#pragma once

#include <cstdint>

namespace wirelab {

class tTimer {
public:
    static constexpr std::int32_t kStep = 55;  // ms per timer event

    tTimer() = default;
    ~tTimer();
    tTimer(const tTimer&) = delete;
    tTimer& operator=(const tTimer&) = delete;

    // Restarts from 0; the next step comes a full step later.
    void Start();
    bool Elapsed(std::int32_t ms) const { return count_ >= ms; }
    std::int32_t Count() const { return count_; }

    // One timer event to every started stopwatch. The bench calls it from a
    // 55 ms timer; tests call it themselves, so time in tests is exact.
    static void TickAll();

private:
    void Tick();

    std::int32_t count_ = 0;
    bool started_ = false;
};

}  // namespace wirelab
