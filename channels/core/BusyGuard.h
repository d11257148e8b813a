// The re-entry guard of the layers' ticks.
#pragma once

#include <atomic>
#include <cstdint>

namespace wirelab {

// A tick holds its busy flag for the call; a tick that finds it taken (a nested
// call on the one thread) does nothing and leaves the work to the outer one.
class tBusyGuard {
public:
    explicit tBusyGuard(std::atomic<std::uint32_t>& flag)
        : flag_(flag), entered_(flag.exchange(1) == 0) {}
    ~tBusyGuard() {
        if (entered_) flag_.store(0);
    }
    tBusyGuard(const tBusyGuard&) = delete;
    tBusyGuard& operator=(const tBusyGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    std::atomic<std::uint32_t>& flag_;
    bool entered_;
};

}  // namespace wirelab
