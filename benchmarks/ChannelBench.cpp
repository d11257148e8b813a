// Throughput of the framed packet layer over the simulated line, and of the CRC.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channels/ChnMBox.h"
#include "channels/ChnPrt.h"
#include "channels/ChnStartUp.h"
#include "channels/Crc16.h"

namespace wirelab {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Prt = std::unique_ptr<tChnPrt, ChnDeleter>;

Bytes RandomBytes(std::size_t count) {
    std::mt19937 random(42);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Mailboxes of the largest size, so that every frame fits at once.
constexpr std::uint16_t kLineSize = 65535;

Prt Side(const std::string& own, const tMailBox& receive, const tMailBox& send) {
    Prt prt(new tChnPrt);
    prt->ChSetParam(own + " LSB=32750 | NAM=MBOX RMB=" + std::to_string(receive.Handle()) +
                    " SMB=" + std::to_string(send.Handle()) + " LRB=1000");
    prt->ChOpen();
    prt->ChConnect();
    return prt;
}

void PrtPayload(benchmark::State& state) {
    ChnStartUp();
    {
        tMailBox toA(kLineSize);
        tMailBox toB(kLineSize);
        Prt a = Side("NOD=1 DNO=2", toA, toB);
        Prt b = Side("NOD=2 DNO=1", toB, toA);
        const auto length = static_cast<std::uint16_t>(state.range(0));
        const Bytes message = RandomBytes(length);
        Bytes buffer(length);
        b->ChReceiveBuffer(buffer.data(), length);
        for (auto _ : state) {
            a->ChSend(message.data(), length);
            std::uint16_t received = 0;
            if (b->ChReceiveReady() == 0) b->ChReceive(received);
            if (received != length || a->ChSendResult() != 0) {
                state.SkipWithError("frame lost");
                break;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
    }
    ChnShutDown();
}
BENCHMARK(PrtPayload)->Arg(16)->Arg(256)->Arg(4096);

void Crc16Block(benchmark::State& state) {
    const Bytes block = RandomBytes(64 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tCrc16::Of(block.data(), block.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(block.size()));
}
BENCHMARK(Crc16Block);

}  // namespace
}  // namespace wirelab
