// Payload through the framed packet layer over the simulated line, and the
// CRC it uses; read against the references (benchmarks/References.cpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "benchmarks/BenchData.h"
#include "benchmarks/BenchStack.h"
#include "channels/prt/Crc16.h"
#include "channels/stack/ChnStartUp.h"

namespace wirelab::bench {
namespace {

// Mailboxes of the largest size, so that every frame fits at once.
constexpr std::uint16_t kLineSize = 65535;

std::unique_ptr<tLayerStack> Side(const std::string& own, const tSimLine& line, char side) {
    return ConnectedStack("NAM=PRT " + own + " LSB=32750 | " + line.Params(side) + " LRB=1000");
}

// One message from node 1 to node 2 per iteration, sent and collected.
void Exchange(benchmark::State& state, TChnVirt& a, TChnVirt& b, const Bytes& message) {
    const auto length = static_cast<std::uint16_t>(message.size());
    Bytes buffer(length);
    b.ChReceiveBuffer(buffer.data(), length);
    for (auto _ : state) {
        a.ChSend(message.data(), length);
        std::uint16_t received = 0;
        if (b.ChReceiveReady() == 0) b.ChReceive(received);
        if (received != length || a.ChSendResult() != 0) {
            state.SkipWithError("frame lost");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void PrtExchange(benchmark::State& state, const Bytes& message) {
    ChnStartUp();
    {
        const tSimLine line(kLineSize);
        const auto a = Side("NOD=1 DNO=2", line, 'A');
        const auto b = Side("NOD=2 DNO=1", line, 'B');
        if (a && b)
            Exchange(state, a->Top(), b->Top(), message);
        else
            state.SkipWithError("a side did not connect");
    }
    ChnShutDown();
}

// Runs a benchmark with the CRC's table kernel, as the layer computed it before
// it had the folding one, and then goes back to the fastest.
void TableCrc(const benchmark::State&) {
    tCrc16::UseKernel(tCrc16::tKernel::Table);
}
void FastestCrc(const benchmark::State&) {
    if (!tCrc16::UseKernel(tCrc16::tKernel::CarryLess)) tCrc16::UseKernel(tCrc16::tKernel::Table);
}

void PrtPayload(benchmark::State& state) {
    PrtExchange(state, RandomBytes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(PrtPayload)->Arg(1)->Arg(16)->Arg(256)->Arg(4000);

void PrtPayloadTableCrc(benchmark::State& state) {
    PrtPayload(state);
}
BENCHMARK(PrtPayloadTableCrc)->Arg(4000)->Setup(TableCrc)->Teardown(FastestCrc);

void PrtAllDle(benchmark::State& state) {
    PrtExchange(state, AllDle(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(PrtAllDle)->Arg(256)->Arg(4000);

void Crc16Block(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const Bytes block = RandomBytes(length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tCrc16::Of(block.data(), block.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(length));
}
BENCHMARK(Crc16Block)->Arg(kCrcFrame)->Arg(kCrcBlock);

void Crc16BlockTable(benchmark::State& state) {
    Crc16Block(state);
}
BENCHMARK(Crc16BlockTable)->Arg(kCrcFrame)->Arg(kCrcBlock)->Setup(TableCrc)->Teardown(FastestCrc);

}  // namespace
}  // namespace wirelab::bench
