#include "bench/core/RepeatSchedule.h"

#include <algorithm>

namespace wirelab {

void tRepeatSchedule::Start(std::int64_t nowUs, std::int32_t intervalMs) {
    running_ = true;
    intervalUs_ = std::int64_t{intervalMs} * 1000;
    dueUs_ = nowUs + intervalUs_;
}

void tRepeatSchedule::Sent(std::int64_t nowUs) {
    dueUs_ += intervalUs_;
    if (dueUs_ <= nowUs) dueUs_ = nowUs + intervalUs_;
}

std::optional<std::int64_t> tRepeatSchedule::UsUntilDue(std::int64_t nowUs) const {
    if (!running_) return std::nullopt;
    return std::max<std::int64_t>(0, dueUs_ - nowUs);
}

}  // namespace wirelab
