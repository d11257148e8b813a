// Checks on a whole stack that the layer-behind-peer harnesses share.
#pragma once

#include <cstdint>
#include <string>

#include "channels/core/ChnVirt.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/FakeSerialPort.h"

namespace wirelab::fuzz {

// The bench's poll of one stack: state, then every result slot read.
inline std::uint16_t PollState(TChnVirt& top) {
    const std::uint16_t state = top.ChState();
    top.ChResult();
    top.ChSendResult();
    top.ChReceiveResult();
    return state;
}

// A stack whose top reports closed holds nothing open below it: every layer
// is closed and the serial port is released, so the next open can succeed.
inline void CheckClosedThrough(TChnVirt& top, const FakeSerialPort& port) {
    if (top.StateWord() != 0) return;
    for (const TChnVirt* layer = top.Next(); layer != nullptr; layer = layer->Next()) {
        if (layer->StateWord() != 0) {
            Fail(top.TypeName() + " reports closed while " + layer->TypeName() +
                 " below it is in state " + std::to_string(layer->StateWord()));
        }
    }
    if (port.IsOpen()) Fail(top.TypeName() + " reports closed while the serial port is held");
}

}  // namespace wirelab::fuzz
