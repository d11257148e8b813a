// Payload through the framed packet layer over RFC 2217 to ser2net on the
// loopback, beside the same over local pseudo-terminals. Both runs cross the
// same null-modem cable of two pty pairs to a tChnCom at the far end; the
// network run has ser2net and the network port layer in front of it.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/BenchData.h"
#include "benchmarks/BenchStack.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/support/Cable.h"
#include "tests/support/Ser2net.h"

namespace wirelab::bench {
namespace {

// Polls that a frame may take before the run counts it as lost.
constexpr long kFramePolls = 50'000'000;

// The server stands for another machine: it may run on any core, also when
// the benchmark itself is held to one.
void LetRunAnywhere(pid_t pid) {
    cpu_set_t all;
    CPU_ZERO(&all);
    for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN) && cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(static_cast<int>(cpu), &all);
    sched_setaffinity(pid, sizeof all, &all);
}

// Two ptys whose masters are joined: what one side writes, the other reads.
using tCable = PtyCable<PtyCore>;

std::unique_ptr<tLayerStack> Side(const std::string& own, const std::string& below) {
    return ConnectedStack("NAM=PRT " + own + " LSB=32750 | " + below);
}

std::string ComKeys(const PtyCore& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=115200 LRB=4000";
}

// One message from node 1 to node 2 per iteration, carried until it is in.
void Exchange(benchmark::State& state, const std::unique_ptr<tLayerStack>& sideA,
              const std::unique_ptr<tLayerStack>& sideB, tCable& cable) {
    if (!sideA || !sideB) return state.SkipWithError("a side did not connect");
    TChnVirt& a = sideA->Top();
    TChnVirt& b = sideB->Top();
    const auto length = static_cast<std::uint16_t>(state.range(0));
    const Bytes message = RandomBytes(length);
    Bytes buffer(length);
    b.ChReceiveBuffer(buffer.data(), length);
    for (auto _ : state) {
        a.ChSend(message.data(), length);
        std::uint16_t received = 0;
        for (long poll = 0; poll < kFramePolls && received == 0; ++poll) {
            cable.Carry();
            a.ChSendReady();
            if (b.ChReceiveReady() == 0) b.ChReceive(received);
        }
        if (received != length || a.ChSendResult() != 0) return state.SkipWithError("frame lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void PrtOverRfc2217ToSer2net(benchmark::State& state) {
    if (test::Ser2net::Program().empty())
        return state.SkipWithError("ser2net is not installed (Debian package ser2net)");
    ChnStartUp();
    {
        tCable cable;
        const test::Ser2net server(cable.A().SlaveName());
        if (!server.Running()) {
            state.SkipWithError(server.Error().c_str());
        } else {
            LetRunAnywhere(server.Pid());
            const auto a = Side("NOD=1 DNO=2", "NAM=NET HOST='127.0.0.1' PORT=" +
                                                   std::to_string(server.Rfc2217Port()) +
                                                   " BD=115200 LRB=4000");
            const auto b = Side("NOD=2 DNO=1", ComKeys(cable.B()));
            Exchange(state, a, b, cable);
        }
    }
    ChnShutDown();
}

void PrtOverPtyPair(benchmark::State& state) {
    ChnStartUp();
    {
        tCable cable;
        const auto a = Side("NOD=1 DNO=2", ComKeys(cable.A()));
        const auto b = Side("NOD=2 DNO=1", ComKeys(cable.B()));
        Exchange(state, a, b, cable);
    }
    ChnShutDown();
}

// Wall time: ser2net works in a process of its own.
BENCHMARK(PrtOverRfc2217ToSer2net)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(PrtOverPtyPair)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();

}  // namespace
}  // namespace wirelab::bench
