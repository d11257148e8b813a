// Two bottom layers joined transparently: what arrives on side A is sent on B
// at once and the other way round, byte for byte, each side with its own line
// settings. Nothing is changed, dropped or held longer than one read; a send
// that the other side refuses (its queue full, its device gone) is counted and
// noted in the record. Both directions go into one record in time order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/core/WaitFd.h"
#include "channels/spy/Record.h"

namespace wirelab {

// Microseconds of a monotonic clock.
class tMicroClock {
public:
    virtual ~tMicroClock() = default;
    virtual std::uint64_t NowUs() = 0;
};

// The machine's monotonic clock.
tMicroClock& SteadyMicroClock();

class tSpy {
public:
    // Counts of one side: what came from it and what became of it.
    struct tCounts {
        std::uint64_t came = 0;           // bytes that arrived on this side
        std::uint64_t refused = 0;        // of them, bytes the other side did not take
        std::uint64_t refusals = 0;       // sends of them that the other side refused
        std::uint64_t receiveErrors = 0;  // codes this side reported while read
    };

    // Most bytes taken from a side at a time: no layer below refuses a send of them.
    static constexpr std::uint16_t kBlock = 1024;

    // a and b are the caller's connected layers; the spy only reads and sends.
    tSpy(TChnVirt& a, TChnVirt& b, tMicroClock& clock = SteadyMicroClock());

    // Every line of the record as it happens: data forwarded, refusals, receive errors.
    std::function<void(const tRecordLine&)> onRecord;

    // One read on each side, A first, its bytes sent on to the other side at once;
    // never waits. The bytes that came.
    std::size_t Poll();

    const tCounts& Counts(tSide side) const { return counts_[Index(side)]; }

    // Adds the descriptors both sides wait on: a caller sleeps in poll() on them
    // and calls Poll as soon as one is ready, so that no byte waits for a timer.
    void WaitFds(std::vector<tWaitFd>& fds) const;

private:
    static std::size_t Index(tSide side) { return static_cast<std::size_t>(side); }
    TChnVirt& Layer(tSide side) const { return *layers_[Index(side)]; }
    std::size_t Forward(tSide from);
    void Note(tSide side, std::string text);
    std::uint64_t Stamp();

    std::array<TChnVirt*, 2> layers_;
    tMicroClock& clock_;
    std::optional<std::uint64_t> start_;  // clock time of the first line
    std::array<tCounts, 2> counts_{};
    std::array<tChnResult, 2> lastReceiveCode_{};  // noted once while it repeats
    std::vector<std::uint8_t> block_;
};

// "Error in COM \"Global Error\": /dev/ttyS1: Input/output error" for a code of
// the stack under layer.
std::string ResultDescription(TChnVirt& layer, tChnResult code);

}  // namespace wirelab
