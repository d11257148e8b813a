#pragma once
// The hardware under a channel's stack across its absences: watched while the
// stack is connected, and when it has gone away, looked for again without
// spinning (on a hint that devices changed, or once a second) until it is
// back and the controller builds the stack again. It knows the hardware only
// through IStackHardware; the controller does the building.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bench/core/StackHardware.h"
#include "channels/core/Timer.h"
#include "ports/Ports.h"

namespace wirelab {

enum class tLinkState : std::uint8_t {
    Idle,        // no hardware known: nothing watched, nothing awaited
    Watching,    // the stack is connected; its hardware is looked at every tick
    Down,        // the hardware went away; the stack is down or on its way down
    Attempting,  // the hardware is back; the stack is being built again
};

class tHardwareLink {
public:
    // How long the link waits between two looks when no hint comes (a
    // pseudo-terminal's folder is not watched).
    static constexpr std::int32_t kLookIntervalMs = 1000;

    void SetRoots(const tPortRoots& roots) { roots_ = roots; }

    // The stack has connected: its hardware is watched from now on. True when
    // this ends an attempt.
    bool Connected(TChnVirt& top) { return Watch(HardwareOf(top, roots_)); }
    // The same for the hardware given (nullptr: none to watch).
    bool Watch(std::unique_ptr<IStackHardware> hardware);
    // One look while connected; false when the hardware has just gone away.
    bool Answers(TChnVirt& top);
    // The channel came to rest: an attempt that was running has failed.
    void CameToRest();
    // The user took the channel over: nothing is watched or awaited any more.
    void Forget();
    // Devices may have appeared or gone: look again at the next chance.
    void MayHaveChanged() { hinted_ = true; }
    // While down: where the hardware is back, once per return (a hint or a
    // look after it was seen absent); the attempt then starts. Empty else.
    // Hardware found only by an attempt is tried at every look, once a second.
    std::optional<std::string> Returned();

    tLinkState State() const { return state_; }
    // The hardware watched or awaited; nullptr in Idle.
    IStackHardware* Hardware() const { return hardware_.get(); }
    // Attempts since the hardware went away.
    int Attempts() const { return attempts_; }

private:
    tPortRoots roots_;
    tLinkState state_ = tLinkState::Idle;
    std::unique_ptr<IStackHardware> hardware_;
    tTimer lookTimer_;
    bool hinted_ = false;
    bool seenAbsent_ = true;
    int attempts_ = 0;
};

}  // namespace wirelab
