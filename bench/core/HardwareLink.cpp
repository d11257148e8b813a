#include "bench/core/HardwareLink.h"

#include <utility>

namespace wirelab {

bool tHardwareLink::Watch(std::unique_ptr<IStackHardware> hardware) {
    const bool attempt = state_ == tLinkState::Attempting;
    hardware_ = std::move(hardware);
    state_ = hardware_ ? tLinkState::Watching : tLinkState::Idle;
    attempts_ = 0;
    return attempt;
}

bool tHardwareLink::Answers(TChnVirt& top) {
    if (state_ != tLinkState::Watching) return true;
    if (hardware_->Answers(top)) return true;
    state_ = tLinkState::Down;
    hinted_ = false;
    // The first look may find it at once: a device that went and came back.
    seenAbsent_ = true;
    lookTimer_.Start();
    return false;
}

void tHardwareLink::CameToRest() {
    if (state_ == tLinkState::Attempting) state_ = tLinkState::Down;
}

void tHardwareLink::Forget() {
    state_ = tLinkState::Idle;
    hardware_.reset();
    attempts_ = 0;
}

std::optional<std::string> tHardwareLink::Returned() {
    if (state_ != tLinkState::Down) return std::nullopt;
    const bool byAttempt = hardware_->FoundByAttempt();
    const bool hinted = std::exchange(hinted_, false) && !byAttempt;
    if (!hinted && !lookTimer_.Elapsed(kLookIntervalMs)) return std::nullopt;
    lookTimer_.Start();
    const std::string where = hardware_->Locate();
    const bool wasAbsent = std::exchange(seenAbsent_, where.empty()) || byAttempt;
    // Present all along (the node stayed while the device did not answer):
    // try again only when the devices change.
    if (where.empty() || (!hinted && !wasAbsent)) return std::nullopt;
    state_ = tLinkState::Attempting;
    ++attempts_;
    return where;
}

}  // namespace wirelab
