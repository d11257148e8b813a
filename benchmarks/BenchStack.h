// The stacks the benchmarks measure, built and connected through the stack
// service; the measured loops then call the layers themselves.
#pragma once

#include <memory>
#include <string>

#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"

namespace wirelab::bench {

// Bound of the real time a stack may take to connect (a server on the loopback).
inline constexpr std::int64_t kConnectMs = 10'000;

// The stack text names, connected; nullptr when it is refused or does not
// connect in time.
inline std::unique_ptr<tLayerStack> ConnectedStack(const std::string& text) {
    tBuildError error;
    std::unique_ptr<tLayerStack> stack = tLayerStack::Build(text, error);
    tWallClock clock;
    if (!stack || stack->Up(clock, kConnectMs) != tWaitEnd::Reached) return nullptr;
    return stack;
}

}  // namespace wirelab::bench
