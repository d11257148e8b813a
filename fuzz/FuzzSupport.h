// What every harness shares: a watchdog over each call into the layers, a
// serial-port opener that never reaches a real device, and the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "channels/net/NetLink.h"
#include "channels/stack/Stack.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {

// Fails the run, naming the call, when one call into the layers does not
// return within the bound (WIRELAB_FUZZ_WATCHDOG_MS, 3000 by default): a
// tick that spins shows as a crash with its input saved, not as a slow run.
// libFuzzer's -timeout stays the outer bound for a whole input.
class tWatch {
public:
    explicit tWatch(const char* what);
    ~tWatch();
    tWatch(const tWatch&) = delete;
    tWatch& operator=(const tWatch&) = delete;
};

// Runs one operation under the watchdog.
template <class Operation>
void Watched(const char* what, Operation operation) {
    const tWatch watch(what);
    operation();
}

// From now on no layer reaches a device or a host of this machine: a device
// name fails with "not found" unless a FakeSerialPort of that name is alive,
// and a network link fails as an unknown host, without any lookup, unless the
// harness serves that host (ServeHosts). A fuzzed DEV='...' never opens a file
// of this machine, a fuzzed HOST='...' never reaches a resolver or a socket.
// The registry of each input (tRegistry) puts this in place too.
void RefuseRealLinks();

// The links of the hosts a harness plays the server of: serve(host, port)
// gives the link, or nullptr for a host it does not serve, which then fails as
// unknown. An empty serve serves none.
void ServeHosts(tNetLinkOpener serve);

// The registry as at program start; one per input, so that instance names
// registered by one input never reach the next.
struct tRegistry {
    tRegistry();
    ~tRegistry();
    tRegistry(const tRegistry&) = delete;
    tRegistry& operator=(const tRegistry&) = delete;
};

// One input through a harness: a fresh registry, then Run(input).Run().
template <class Run>
int RunInput(const std::uint8_t* data, std::size_t size) {
    const tRegistry registry;
    tInput input(data, size);
    Run(input).Run();
    return 0;
}

// Stops the run with a message when an oracle does not hold.
[[noreturn]] void Fail(const std::string& what);

// The stack text names, built and connected through the stack service on a
// step clock; a stack that is refused or does not connect stops the run.
std::unique_ptr<tLayerStack> ConnectedStack(const std::string& text);

}  // namespace wirelab::fuzz
