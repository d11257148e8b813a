#include "channels/core/Timer.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace wirelab {

namespace {

std::vector<tTimer*>& Running() {
    static std::vector<tTimer*> running;
    return running;
}

}  // namespace

tTimer::~tTimer() {
    if (!started_) return;
    auto& running = Running();
    running.erase(std::find(running.begin(), running.end(), this));
}

void tTimer::Start() {
    count_ = 0;
    if (!started_) Running().push_back(this);
    started_ = true;
}

void tTimer::Tick() {
    // Saturates just below the largest count instead of wrapping.
    if (count_ < std::numeric_limits<std::int32_t>::max() - kStep) count_ += kStep;
}

void tTimer::TickAll() {
    for (tTimer* timer : Running()) timer->Tick();
}

}  // namespace wirelab
