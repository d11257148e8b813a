// Waiting on a stack's descriptors (TChnVirt::ChWaitFds) as a program's loop
// does: poll() on them, bounded.
#pragma once

#include <poll.h>

#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab::test {

inline std::vector<tWaitFd> WaitFdsOf(TChnVirt& top) {
    std::vector<tWaitFd> fds;
    top.ChWaitFds(fds);
    return fds;
}

// The events that ended a poll() on the stack's descriptors within timeoutMs
// (0: a look without waiting); 0 when none was ready.
inline short Wake(TChnVirt& top, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const tWaitFd& wait : WaitFdsOf(top)) fds.push_back({wait.fd, wait.events, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;
    short events = 0;
    for (const pollfd& fd : fds) events = static_cast<short>(events | fd.revents);
    return events;
}

// Long enough for the kernel to hand bytes over; a poll() ends as soon as they are.
inline constexpr int kWakeBound = 10'000;

}  // namespace wirelab::test
