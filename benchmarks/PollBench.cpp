// What an idle stack costs a program that drives many, per stack: framed packet
// stacks over the serial port on pseudo-terminal pairs, connected, with nothing
// arriving. "IdleTick" asks each stack once whether a message waits (the poll
// of a tick); "IdleWait" looks once at all their descriptors with poll(), as a
// loop that sleeps until one is ready does. Both at 1, 64 and 256 stacks, per
// stack: flat is the goal.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels/stack/ChnStartUp.h"
#include "channels/stack/Stack.h"
#include "channels/stack/StackClock.h"
#include "tests/support/Pty.h"

namespace wirelab::bench {
namespace {

// The stacks and the pseudo-terminals under them; empty when one did not come up.
struct tIdleStacks {
    explicit tIdleStacks(std::size_t count) {
        ChnStartUp();
        ptys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            ptys.push_back(std::make_unique<PtyCore>());
            tBuildError error;
            auto stack = tLayerStack::Build(
                "NAM=PRT NOD=1 DNO=2 LSB=1000 | NAM=COM " + ptys.back()->DevKey() + " BD=115200",
                error);
            tStepClock clock;
            if (!ptys.back()->Made() || !stack || stack->Up(clock, 5000) != tWaitEnd::Reached) {
                Fail();
                return;
            }
            stacks.push_back(std::move(stack));
        }
        for (const auto& stack : stacks) {
            std::vector<tWaitFd> waits;
            stack->Top().ChWaitFds(waits);
            for (const tWaitFd& wait : waits) fds.push_back({wait.fd, wait.events, 0});
        }
    }
    ~tIdleStacks() {
        stacks.clear();
        ChnShutDown();
    }
    tIdleStacks(const tIdleStacks&) = delete;
    tIdleStacks& operator=(const tIdleStacks&) = delete;

    void Fail() {
        stacks.clear();
        ok = false;
    }

    bool ok = true;
    std::vector<std::unique_ptr<PtyCore>> ptys;
    std::vector<std::unique_ptr<tLayerStack>> stacks;
    std::vector<pollfd> fds;
};

void IdleTick(benchmark::State& state) {
    tIdleStacks idle(static_cast<std::size_t>(state.range(0)));
    if (!idle.ok) return state.SkipWithError("a stack over a pseudo-terminal did not come up");
    for (auto _ : state) {
        for (const auto& stack : idle.stacks) benchmark::DoNotOptimize(stack->Receivable());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void IdleWait(benchmark::State& state) {
    tIdleStacks idle(static_cast<std::size_t>(state.range(0)));
    if (!idle.ok) return state.SkipWithError("a stack over a pseudo-terminal did not come up");
    for (auto _ : state) {
        benchmark::DoNotOptimize(poll(idle.fds.data(), idle.fds.size(), 0));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(IdleTick)->Arg(1)->Arg(64)->Arg(256);
BENCHMARK(IdleWait)->Arg(1)->Arg(64)->Arg(256);

}  // namespace
}  // namespace wirelab::bench
