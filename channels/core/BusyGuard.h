// The re-entry guard of the layers' ticks.
#pragma once

#include <atomic>
#include <cstdint>

namespace wirelab {

// A tick holds its busy flag for the call; a tick that finds it taken (a nested
// call on the one thread) does nothing and leaves the work to the outer one.
// The flag guards against re-entry on the thread that runs the stack, never
// against another thread, so a plain load and store do: no locked exchange
// and no fence on every tick.
class tBusyGuard {
public:
    explicit tBusyGuard(std::atomic<std::uint32_t>& flag)
        : flag_(flag), entered_(flag.load(std::memory_order_relaxed) == 0) {
        if (entered_) flag_.store(1, std::memory_order_relaxed);
    }
    ~tBusyGuard() {
        if (entered_) flag_.store(0, std::memory_order_relaxed);
    }
    tBusyGuard(const tBusyGuard&) = delete;
    tBusyGuard& operator=(const tBusyGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    std::atomic<std::uint32_t>& flag_;
    bool entered_;
};

}  // namespace wirelab
