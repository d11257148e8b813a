// The AT engine of the layers that talk AT commands to a modem or phone (the
// modem and the SMS layer), and the little their machines share besides. The
// engine runs one command job at a time, advanced a step at a time without
// waiting; the answer line is collected across as many calls as needed. A
// layer gives it a way to the layer below (tAtLine), its kinds of job and its
// answer texts. Only those layers' own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"

namespace wirelab {

// --- the machines of the layers that run the engine ---------------------------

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

// The value a machine's state takes in its word (ready, send-ready,
// receive-ready).
template <class State>
constexpr std::uint16_t Word(State state) {
    return static_cast<std::uint16_t>(state);
}

// What ChSendReady and ChReceiveReady of an AT layer answer while its data path
// is shut.
constexpr std::uint16_t kNotReady = 1;

// --- the engine ------------------------------------------------------------------

// An answer line longer than this ends its job with tAtResult::TooLong, so a
// peer that never ends its line cannot grow it without bound. A PDU line with
// its service-centre part fits.
constexpr std::size_t kMaxAtAnswer = 512;

// Answer lines are compared in upper case: a to z only, so that bytes above 127
// read the same whatever the locale.
constexpr char AtUpper(std::uint8_t byte) {
    return static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
}

// The job failed on the line: the send, the receive or a time-out.
constexpr bool FailedOnLine(tAtResult result) {
    return result >= tAtResult::SendError && result <= tAtResult::SendTimeOut;
}

// The control line that must be on before a command is sent (the key SFC).
enum class tFlowLine : std::uint8_t { None = 0, CTS = 1, DSR = 2 };

// "N", "CTS" or "DSR", as the layers render SFC.
const char* FlowLineName(tFlowLine line);

// What a job of one kind does; each layer numbers its kinds itself.
struct tAtKind {
    std::uint16_t number;
    bool sends;           // Cmd goes to the layer below
    bool appendsCr;       // followed by CR
    bool flushesReceive;  // what waits below is dropped before the send
    bool readsAnswer;     // an answer line is read and judged
    bool skipsEcho;       // a line equal to the command is its echo, not its answer
};

// A line that begins with text gives result; an empty text matches every line.
struct tAtAnswer {
    const std::string* text;
    tAtResult result;
};

// The layer below as the engine reaches it. Each false is a refusal that the
// layer below reported.
class tAtLine {
public:
    virtual bool SendFlush() = 0;
    virtual bool Send(const std::uint8_t* data, std::uint16_t length) = 0;
    virtual bool SendDone() = 0;  // the last send has gone out
    virtual bool ReceiveFlush() = 0;
    virtual bool ByteWaiting() = 0;
    virtual bool ReceiveByte(std::uint8_t& byte) = 0;  // false: it came with a receive error
    virtual bool LineOn(tFlowLine line) = 0;

protected:
    ~tAtLine() = default;
};

class tAtEngine {
public:
    // What the engine takes from its layer; the settings are read at each use,
    // so a changed key applies to the next step.
    struct tSetup {
        std::span<const tAtKind> kinds;      // a number not among them reads one line
        std::span<const tAtAnswer> answers;  // tried in order
        const tFlowLine& flowLine;           // SFC
        const std::int32_t& sendTimeOut;     // QAT, ms
    };

    // The stopwatch is the layer's: its machines restart it at their own steps.
    tAtEngine(tAtLine& line, tTimer& watch, tSetup setup);

    // Takes a new job in place of the one running and restarts the stopwatch;
    // its first step is the caller's to run.
    void Start(std::string cmd, std::uint16_t kind, std::int32_t delayBefore,
               std::int32_t delayAfter, std::int32_t timeOut);
    // Advances the job as far as it goes without waiting.
    void Step();
    // Ends the job at once with result.
    void Finish(tAtResult result);
    // One Step, then the step the job is in.
    tAtStep State();
    tAtStep CurrentStep() const { return step_; }
    // The result of the finished job, cleared by taking it.
    tAtResult TakeResult();
    // The answer line read (upper case).
    const std::string& Answer() const { return job_.Answer; }
    // Nothing of the command stays in memory: it carried a secret.
    void ForgetCommand();

private:
    bool Advance();
    bool Waited(std::int32_t ms) const { return ms == 0 || watch_.Elapsed(ms); }
    bool AwaitFlowLine();
    bool SendCommand();
    bool AwaitEarlierSend();
    bool AwaitSent();
    bool ReadAnswer();
    bool Evaluate();
    bool Go(tAtStep next);
    bool End(tAtResult result);  // Finish, and the call goes no further

    tAtLine& line_;
    tTimer& watch_;
    tSetup setup_;
    tAtCmdBuff job_;
    tAtKind kind_{};
    // The bytes handed to the layer below, which may keep them until it has
    // written them: only a flushed send lets them change.
    std::string wire_;
    tAtStep step_ = tAtStep::Start;
    tAtResult result_ = tAtResult::Ok;
};

}  // namespace wirelab
