// The plain framer over the messages the framed packet layer moves: the
// reference of the layer's figures. Built into the benchmark binary and, alone,
// into a binary of its own (benchmarks/CMakeLists.txt), which checks that the
// copy in the benchmark binary runs as fast as one built by itself.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "benchmarks/BenchData.h"
#include "benchmarks/PlainFramer.h"

namespace wirelab::bench {
namespace {

// Frames the message and takes the frame apart again, one byte at a time.
void PlainExchange(benchmark::State& state, const Bytes& message) {
    const auto length = static_cast<std::uint16_t>(message.size());
    Bytes wire(FrameRoom(length));
    Bytes received(length);
    for (auto _ : state) {
        const std::size_t size = PlainFrame(2, 1, message.data(), length, wire.data());
        PlainDeframer deframer(received.data(), length);
        bool complete = false;
        for (std::size_t i = 0; i < size; ++i) complete = deframer.Feed(wire[i]);
        if (!complete || deframer.Length() != length) {
            state.SkipWithError("frame lost");
            break;
        }
        benchmark::DoNotOptimize(received.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void PlainFramer(benchmark::State& state) {
    PlainExchange(state, RandomBytes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(PlainFramer)->Arg(1)->Arg(16)->Arg(256)->Arg(4000);

void PlainFramerAllDle(benchmark::State& state) {
    PlainExchange(state, AllDle(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(PlainFramerAllDle)->Arg(256)->Arg(4000);

}  // namespace
}  // namespace wirelab::bench
