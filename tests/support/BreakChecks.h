#pragma once
// What the serial port and the network port refuse alike about a break, once
// connected: a duration out of range, a second break while one is on, and a
// send during it.

#include <gtest/gtest.h>

#include <cstdint>

#include "channels/core/ChnVirt.h"
#include "channels/serial/LineKeys.h"

namespace wirelab {

// Leaves a break of 100 ms on, begun by the layer once.
inline void ExpectBreakRefusals(TChnVirt& layer, ClassNum cls) {
    for (const std::intptr_t ms : {std::intptr_t{0}, std::intptr_t{-5}, std::intptr_t{10001}}) {
        layer.ChSetBinParam(cls, bpBreak, ms);
        EXPECT_EQ(layer.ChResult(), cls | kGlobalError) << ms << " ms";
    }
    layer.ChSetBinParam(cls, bpBreak, 100);
    ASSERT_EQ(layer.ChResult(), 0);
    layer.ChSetBinParam(cls, bpBreak, 100);
    EXPECT_EQ(layer.ChResult(), cls | kNotSendReady) << "a second break";
    layer.ChSend("x", 1);
    EXPECT_EQ(layer.ChSendResult(), cls | kNotSendReady) << "a send during the break";
    EXPECT_EQ(layer.ChGetBinParam(cls, bpBreak), 1u);
}

}  // namespace wirelab
