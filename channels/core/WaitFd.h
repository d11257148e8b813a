// A descriptor a stack waits on between ticks (TChnVirt::ChWaitFds).
#pragma once

namespace wirelab {

// The descriptor and the poll() events on which the layer has work: POLLIN,
// bytes or a message to read; POLLOUT, output it could not hand over yet, or a
// connect under way.
struct tWaitFd {
    int fd;
    short events;

    bool operator==(const tWaitFd&) const = default;
};

}  // namespace wirelab
