// The references the layers' figures are read against (benchmarks/Ratios.h)
// besides the plain framer (benchmarks/PlainBench.cpp): memcpy of the message,
// the CRC-16 with a byte-wise table, and the processor's CRC32C as the ceiling
// of what a checksum can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "benchmarks/BenchData.h"
#include "benchmarks/PlainFramer.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace wirelab::bench {
namespace {

void Memcpy(benchmark::State& state) {
    const Bytes message = RandomBytes(static_cast<std::size_t>(state.range(0)));
    Bytes copy(message.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), message.data(), message.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(message.size()));
}
BENCHMARK(Memcpy)->Arg(256)->Arg(4000);

void Crc16Bytewise(benchmark::State& state) {
    const Bytes block = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PlainCrcOf(block.data(), block.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Crc16Bytewise)->Arg(kCrcFrame)->Arg(kCrcBlock);

#if defined(__x86_64__)
// One chain of 8-byte steps: what a single stream of the instruction gives.
__attribute__((target("sse4.2"))) std::uint32_t Crc32c(const std::uint8_t* data,
                                                       std::size_t length) {
    std::uint64_t crc = 0xFFFFFFFF;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        crc = _mm_crc32_u64(crc, word);
    }
    auto crc32 = static_cast<std::uint32_t>(crc);
    for (; i < length; ++i) crc32 = _mm_crc32_u8(crc32, data[i]);
    return ~crc32;
}

bool HasCrc32c() {
    return __builtin_cpu_supports("sse4.2") != 0;
}
#else
std::uint32_t Crc32c(const std::uint8_t*, std::size_t) {
    return 0;
}
bool HasCrc32c() {
    return false;
}
#endif

void Crc32cHardware(benchmark::State& state) {
    if (!HasCrc32c()) return state.SkipWithError("this processor has no CRC32C instruction");
    const Bytes block = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Crc32c(block.data(), block.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32cHardware)->Arg(kCrcFrame)->Arg(kCrcBlock);

}  // namespace
}  // namespace wirelab::bench
