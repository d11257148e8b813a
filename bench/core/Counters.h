#pragma once
// What a channel has moved since it was built or last reset: bytes and
// messages each way, and the line errors its hardware layer reported.

#include <cstdint>
#include <string>

#include "channels/core/ChnVirt.h"

namespace wirelab {

struct tChannelCounters {
    std::uint64_t receivedBytes = 0;
    std::uint64_t receivedMessages = 0;
    std::uint64_t sentBytes = 0;
    std::uint64_t sentMessages = 0;
    // Receive errors, each time the layer reported one (an overflow of the
    // input queue counts as an overrun).
    std::uint64_t overruns = 0;
    std::uint64_t parityErrors = 0;
    std::uint64_t framingErrors = 0;
    std::uint64_t breaks = 0;

    bool operator==(const tChannelCounters&) const = default;

    // A receive code of the serial or the network port names the line errors
    // in its low byte; other codes are not counted.
    void CountReceiveCode(tChnResult code, bool fromLineLayer);
};

// "RX 1 234 B · TX 56 B" (with messages for a stack of messages) and
// "overrun 0 · parity 0 · framing 0 · break 0", on two lines.
std::string CountersText(const tChannelCounters& counters, bool messages);

}  // namespace wirelab
