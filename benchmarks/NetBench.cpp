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
#include "benchmarks/Pty.h"
#include "channels/prt/ChnPrt.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/support/Ser2net.h"

namespace wirelab::bench {
namespace {

using Prt = std::unique_ptr<tChnPrt, ChnDeleter>;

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
struct tCable {
    void Carry() {
        Move(a.master, b.master, aToB);
        Move(b.master, a.master, bToA);
    }
    static void Move(int from, int to, Bytes& inFlight) {
        std::array<std::uint8_t, 4096> chunk{};
        for (ssize_t got; (got = read(from, chunk.data(), chunk.size())) > 0;)
            inFlight.insert(inFlight.end(), chunk.data(), chunk.data() + got);
        if (inFlight.empty()) return;
        const ssize_t taken = write(to, inFlight.data(), inFlight.size());
        if (taken > 0) inFlight.erase(inFlight.begin(), inFlight.begin() + taken);
    }

    tPty a;
    tPty b;
    Bytes aToB;
    Bytes bToA;
};

Prt Side(const std::string& own, const std::string& below) {
    Prt prt(new tChnPrt);
    prt->ChSetParam(own + " LSB=32750 | " + below);
    prt->ChOpen();
    prt->ChConnect();
    for (long poll = 0; poll < kFramePolls && prt->ChState() != 2 && prt->ChResult() == 0; ++poll) {
    }
    return prt;
}

std::string ComKeys(const tPty& pty) {
    return "NAM=COM DEV='" + pty.name + "' BD=115200 LRB=4000";
}

// One message from node 1 to node 2 per iteration, carried until it is in.
void Exchange(benchmark::State& state, tChnPrt& a, tChnPrt& b, tCable& cable) {
    if (a.ChState() != 2 || b.ChState() != 2) return state.SkipWithError("a side did not connect");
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
        const test::Ser2net server(cable.a.name);
        if (!server.Running()) {
            state.SkipWithError(server.Error().c_str());
        } else {
            LetRunAnywhere(server.Pid());
            Prt a = Side("NOD=1 DNO=2",
                         "NAM=NET HOST='127.0.0.1' PORT=" + std::to_string(server.Rfc2217Port()) +
                             " BD=115200 LRB=4000");
            Prt b = Side("NOD=2 DNO=1", ComKeys(cable.b));
            Exchange(state, *a, *b, cable);
        }
    }
    ChnShutDown();
}

void PrtOverPtyPair(benchmark::State& state) {
    ChnStartUp();
    {
        tCable cable;
        Prt a = Side("NOD=1 DNO=2", ComKeys(cable.a));
        Prt b = Side("NOD=2 DNO=1", ComKeys(cable.b));
        Exchange(state, *a, *b, cable);
    }
    ChnShutDown();
}

// Wall time: ser2net works in a process of its own.
BENCHMARK(PrtOverRfc2217ToSer2net)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(PrtOverPtyPair)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();

}  // namespace
}  // namespace wirelab::bench
