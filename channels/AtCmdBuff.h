// One AT command job, shared by the layers that talk AT commands to a modem or
// phone; a caller can run a command of its own through a layer with it.
#pragma once

#include <cstdint>
#include <string>

namespace wirelab {

// What a job does: send a command and read its answer, or parts of that.
constexpr std::uint16_t kAtSend = 513;       // send Cmd + CR, read nothing
constexpr std::uint16_t kAtRead = 514;       // send nothing, read one answer line
constexpr std::uint16_t kAtSendRead = 515;   // send Cmd + CR, skip its echo, read the answer
constexpr std::uint16_t kAtSendRaw = 516;    // send Cmd as it is, no CR, read nothing
constexpr std::uint16_t kAtReadAgain = 517;  // as kAtRead

// Steps of a running AT job, as a caller polling it sees them; Done means its
// result is ready.
enum class tAtStep : std::uint8_t {
    Start = 0,
    Delay = 1,  // waiting out DelayBefore
    FlowControl = 2,
    Send = 3,
    Sending = 4,
    DelayAfter = 5,
    Answer = 6,
    Evaluate = 7,
    Done = 8,
};

// The most steps one call of an AT layer's machine takes. The machines wait
// for the line on later calls; the bound keeps a chain of steps that never
// waits (a line that fails every job at once, a peer that answers within the
// call) from holding the caller.
constexpr int kMaxStepsPerCall = 64;

// Runs step() while it asks to go on, at most kMaxStepsPerCall times.
template <class Step>
void RunSteps(Step&& step) {
    for (int n = 0; n < kMaxStepsPerCall && step(); ++n) {
    }
}

struct tAtCmdBuff {
    std::uint16_t CmdKind = 0;
    std::int32_t DelayBefore = 0;  // ms after the start before anything is sent
    std::int32_t DelayAfter = 0;   // ms after sending before the answer is read
    std::int32_t TimeOut = 0;      // ms for the flow-control line and for each answer line
    std::string Cmd;
    std::string Answer;
};

}  // namespace wirelab
