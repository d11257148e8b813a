// Payload over one pseudo-terminal into the serial port layer: framed packets
// through the framed packet layer above it, beside the same payload read raw
// from the serial layer. The benchmark writes the bytes into the master
// itself, so both figures measure the receiving stack and the kernel alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "benchmarks/BenchData.h"
#include "benchmarks/BenchStack.h"
#include "benchmarks/PlainFramer.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/support/Pty.h"

namespace wirelab::bench {
namespace {

// Polls that one message may take before the run counts it as lost.
constexpr long kMessagePolls = 5'000'000;

// A layer buffer that holds the largest frame here whole, as a user moving frames
// of that size gives it: one read then takes a frame that has arrived.
std::string ComKeys(const PtyCore& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=115200 LRB=4096";
}

// Writes the bytes into the master as far as the kernel takes them while
// polling the stack, until arrived() says the message is in; false if it
// never is.
template <class Arrived>
bool Carry(PtyCore& pty, const Bytes& wire, Arrived arrived) {
    std::size_t sent = 0;
    for (long poll = 0; poll < kMessagePolls; ++poll) {
        if (sent < wire.size()) {
            sent += pty.Give(wire.data() + sent, wire.size() - sent);
        }
        if (arrived()) return true;
    }
    return false;
}

void PrtOverPty(benchmark::State& state) {
    ChnStartUp();
    {
        PtyCore pty;
        const auto stack = ConnectedStack("NAM=PRT NOD=2 DNO=1 LSB=32750 | " + ComKeys(pty));
        if (!pty.Made() || !stack) {
            state.SkipWithError("no pseudo-terminal to connect to");
        } else {
            TChnVirt* prt = &stack->Top();
            const auto length = static_cast<std::uint16_t>(state.range(0));
            const Bytes message = RandomBytes(length);
            Bytes wire(FrameRoom(length));
            wire.resize(PlainFrame(2, 1, message.data(), length, wire.data()));
            Bytes buffer(length);
            prt->ChReceiveBuffer(buffer.data(), length);
            const auto arrived = [&] {
                std::uint16_t received = 0;
                if (prt->ChReceiveReady() == 0) prt->ChReceive(received);
                return received == length;
            };
            for (auto _ : state) {
                if (!Carry(pty, wire, arrived) || prt->ChReceiveResult() != 0) {
                    state.SkipWithError("frame lost");
                    break;
                }
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
        }
    }
    ChnShutDown();
}

void ComRawOverPty(benchmark::State& state) {
    ChnStartUp();
    {
        PtyCore pty;
        const auto stack = ConnectedStack(ComKeys(pty));
        if (!pty.Made() || !stack) {
            state.SkipWithError("no pseudo-terminal to connect to");
        } else {
            TChnVirt* com = &stack->Top();
            const auto length = static_cast<std::uint16_t>(state.range(0));
            const Bytes message = RandomBytes(length);
            Bytes buffer(length);
            std::uint16_t total = 0;
            const auto arrived = [&] {
                if (com->ChReceiveReady() != 0) return false;
                std::uint16_t received = 0;
                com->ChReceiveBuffer(buffer.data() + total,
                                     static_cast<std::uint16_t>(length - total));
                com->ChReceive(received);
                total = static_cast<std::uint16_t>(total + received);
                return total == length;
            };
            for (auto _ : state) {
                total = 0;
                if (!Carry(pty, message, arrived) || com->ChReceiveResult() != 0) {
                    state.SkipWithError("bytes lost");
                    break;
                }
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
        }
    }
    ChnShutDown();
}

// Wall time: the kernel hands the bytes over on another processor.
BENCHMARK(PrtOverPty)->Arg(256)->Arg(4000)->UseRealTime();
BENCHMARK(ComRawOverPty)->Arg(256)->Arg(4000)->UseRealTime();

}  // namespace
}  // namespace wirelab::bench
