// Payload through the framed packet layer over RFC 2217 to ser2net on the
// loopback, beside the same over local pseudo-terminals. Both runs cross the
// same null-modem cable of two pty pairs to a tChnCom at the far end; the
// network run has ser2net and the network port layer in front of it. Then the
// network port's own reads from a flooding server, beside a plain socket loop.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/BenchData.h"
#include "benchmarks/BenchStack.h"
#include "channels/net/Rfc2217.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/support/Cable.h"
#include "tests/support/ComPortPeer.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TcpPeer.h"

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

// --- the network port's reads beside a plain socket loop ---------------------
// A server on the loopback floods the client, in this thread: the network
// port layer at its default LRB=0 takes the bytes with ChReceiveReady and
// ChReceive into the buffer the stack service gives a byte stream, the plain
// loop with recv into one of the same size. Both run the same sends.

constexpr std::size_t kReceiveBlock = tLayerStack::kByteChunk;

// No 0xFF: the bytes on the wire are those received, with Telnet or without.
Bytes FloodPayload(std::size_t count) {
    Bytes bytes = RandomBytes(count);
    for (auto& byte : bytes)
        if (byte == telnet::kIac) byte = 0xFE;
    return bytes;
}

// Sends the payload from the server while receive() takes bytes in; false if
// it is not all in within the polls.
template <class Receive>
bool Flood(test::TcpPeer& server, const Bytes& payload, Receive receive) {
    std::size_t sent = 0;
    std::size_t got = 0;
    for (long poll = 0; poll < kFramePolls && got < payload.size(); ++poll) {
        if (sent < payload.size())
            sent += server.SendSome(payload.data() + sent, payload.size() - sent);
        got += receive();
    }
    return got == payload.size();
}

template <class Receive>
void RunFlood(benchmark::State& state, test::TcpPeer& server, Receive receive) {
    const Bytes payload = FloodPayload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        if (!Flood(server, payload, receive)) return state.SkipWithError("bytes lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void PlainSocketReceive(benchmark::State& state) {
    test::TcpPeer server;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !server.Accept()) {
        if (fd >= 0) close(fd);
        return state.SkipWithError("no loopback connection");
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    Bytes buffer(kReceiveBlock);
    RunFlood(state, server, [&]() -> std::size_t {
        const ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    });
    close(fd);
}

// The stack built and driven up through the stack service while the server
// is served; nullptr when it does not come up.
std::unique_ptr<tLayerStack> ServedStack(test::ComPortPeer& server, const std::string& text) {
    tBuildError error;
    std::unique_ptr<tLayerStack> stack = tLayerStack::Build(text, error);
    if (!stack) return nullptr;
    stack->Drive(tStackGoal::Connected);
    for (long poll = 0; poll < kFramePolls && !stack->Settled() && stack->Failure().empty();
         ++poll) {
        server.Serve();
        stack->Step();
    }
    // Every command of the connect is read: from now on nothing waits unread.
    server.Serve();
    return stack->Settled() && server.tcp.Connected() ? std::move(stack) : nullptr;
}

void NetReceive(benchmark::State& state, bool raw) {
    ChnStartUp();
    {
        test::ComPortPeer server;
        if (raw) server.greeting.clear();
        const auto stack = ServedStack(
            server, "NAM=NET HOST='127.0.0.1' PORT=" + std::to_string(server.tcp.Port()) +
                        (raw ? " MODE=RAW" : " MODE=RFC2217"));
        if (!stack) {
            state.SkipWithError("the network port did not connect");
        } else {
            TChnVirt& net = stack->Top();
            RunFlood(state, server.tcp, [&]() -> std::size_t {
                if (net.ChReceiveReady() != 0) return 0;
                std::uint16_t length = 0;
                net.ChReceive(length);
                return length;
            });
        }
    }
    ChnShutDown();
}

void NetRawReceive(benchmark::State& state) {
    NetReceive(state, true);
}

void NetRfc2217Receive(benchmark::State& state) {
    NetReceive(state, false);
}

BENCHMARK(PlainSocketReceive)->Arg(4000)->Arg(65536);
BENCHMARK(NetRawReceive)->Arg(4000)->Arg(65536);
BENCHMARK(NetRfc2217Receive)->Arg(4000)->Arg(65536);

}  // namespace
}  // namespace wirelab::bench
