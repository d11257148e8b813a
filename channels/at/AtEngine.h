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
#include <vector>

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
// Information lines one command may give before its final result code; more
// end the job with tAtResult::TooLong.
constexpr std::size_t kMaxAtLines = 64;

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
    bool readsAnswer;     // an answer is read and judged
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

// A job that sends a command and reads its answer reads up to the command's
// final result code: a line that begins with one of the layer's answer texts,
// "+CME ERROR", "+CMS ERROR", "NO DIALTONE" or "NO ANSWER" (the last four give
// tAtResult::OtherLine), or the "> " prompt where the job awaits one. The
// lines before it (information lines, and unsolicited ones such as RING or
// +CMTI) are kept for the layer's machine to search. A job that only reads
// takes the next line, as a wait for a further answer does, unless it is told
// to wait for a final result code.
//
// A command whose final result code no job read (one sent without reading its
// answer, one whose job ended with its answer begun, one whose job was
// replaced) leaves that code owed: the next job that sends waits for it (at
// most its own time-out from the last byte) before it sends, and drops it. So
// an answer never becomes the answer of the command after it.
//
// The time-out counts from the last byte that arrived: a long line at a slow
// rate is not cut. The layer below may take QAT, and beyond it the time the
// command takes on a line of 1 200 baud, to send it.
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

    // Where a job's answer ends.
    enum class tAwait : std::uint8_t {
        Answer,     // as its kind reads: the final result code, or one line
        FinalCode,  // the final result code, also for a job that only reads
        Prompt,     // the final result code or the "> " prompt, the moment it arrives
    };

    // The stopwatch is the layer's: its machines restart it at their own steps.
    // A fresh engine runs no job: it is done, with result Ok.
    tAtEngine(tAtLine& line, tTimer& watch, tSetup setup);

    // Takes a new job in place of the one running and restarts the stopwatch;
    // its first step is the caller's to run.
    void Start(std::string cmd, std::uint16_t kind, std::int32_t delayBefore,
               std::int32_t delayAfter, std::int32_t timeOut, tAwait await = tAwait::Answer);
    // Advances the job as far as it goes without waiting.
    void Step();
    // Ends the job at once with result.
    void Finish(tAtResult result);
    // One Step, then the step the job is in.
    tAtStep State();
    tAtStep CurrentStep() const { return step_; }
    // The result of the finished job, cleared by taking it.
    tAtResult TakeResult();
    // The line that ended the job (upper case): its final result code, the
    // prompt, or at a time-out the last line read.
    const std::string& Answer() const { return job_.Answer; }
    // The lines the command gave before its final result code, in order (upper
    // case), without the echo.
    const std::vector<std::string>& Lines() const { return lines_; }
    // Whether the job ended at a final result code or the prompt it awaited.
    bool Final() const { return final_; }
    // Nothing of the command stays in memory: it carried a secret.
    void ForgetCommand();

private:
    enum class tLineRead : std::uint8_t { Line, None, Error, LineFeedInside, TooLong };

    bool Advance();
    bool Waited(std::int32_t ms) const { return ms == 0 || watch_.Elapsed(ms); }
    bool AwaitFlowLine();
    bool SendCommand();
    bool SettleOwed();
    bool AwaitEarlierSend();
    bool AwaitSent();
    bool ReadAnswer();
    bool TakeLine(std::string line);
    bool AtTimeOut();
    bool Ends(const std::string& line, tAtResult& result) const;
    bool IsEcho(const std::string& line) const;
    bool IsPrompt(const std::string& text) const;
    bool ReadsToFinal() const {
        return await_ != tAwait::Answer || (kind_.sends && kind_.readsAnswer);
    }
    tLineRead ReadLine(std::string& line);
    bool Go(tAtStep next);
    bool End(tAtResult result);  // Finish, and the call goes no further
    bool EndWith(std::string line, tAtResult result);

    tAtLine& line_;
    tTimer& watch_;
    tSetup setup_;
    tAtCmdBuff job_;
    tAtKind kind_{};
    tAwait await_ = tAwait::Answer;
    // The bytes handed to the layer below, which may keep them until it has
    // written them: only a flushed send lets them change.
    std::string wire_;
    std::string incoming_;  // the line arriving, upper case
    std::vector<std::string> lines_;
    bool owed_ = false;            // an earlier command's final result code is still to come
    bool final_ = false;           // the job ended at a final result code
    std::uint64_t received_ = 0;   // bytes read from the layer below
    std::size_t settleLines_ = 0;  // lines read while waiting for an owed code
    tAtStep step_ = tAtStep::Done;
    tAtResult result_ = tAtResult::Ok;
};

}  // namespace wirelab
