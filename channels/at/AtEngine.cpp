#include "channels/at/AtEngine.h"

#include <algorithm>
#include <utility>

namespace wirelab {

namespace {

constexpr char kLineEnd = '\r';
constexpr char kLineFeed = '\n';

// A kind number that the layer's table does not name sends nothing and reads
// one line.
constexpr tAtKind kReadOnly{0, false, false, false, true, false};

}  // namespace

const char* FlowLineName(tFlowLine line) {
    switch (line) {
        case tFlowLine::CTS:
            return "CTS";
        case tFlowLine::DSR:
            return "DSR";
        case tFlowLine::None:
            break;
    }
    return "N";
}

tAtEngine::tAtEngine(tAtLine& line, tTimer& watch, tSetup setup)
    : line_(line), watch_(watch), setup_(setup), kind_(kReadOnly) {}

void tAtEngine::Start(std::string cmd, std::uint16_t kind, std::int32_t delayBefore,
                      std::int32_t delayAfter, std::int32_t timeOut) {
    job_.CmdKind = kind;
    job_.DelayBefore = delayBefore;
    job_.DelayAfter = delayAfter;
    job_.TimeOut = timeOut;
    job_.Cmd = std::move(cmd);
    job_.Answer.clear();
    const auto row = std::find_if(setup_.kinds.begin(), setup_.kinds.end(),
                                  [kind](const tAtKind& k) { return k.number == kind; });
    kind_ = row == setup_.kinds.end() ? kReadOnly : *row;
    step_ = tAtStep::Start;
    result_ = tAtResult::Ok;
    watch_.Start();
}

void tAtEngine::Step() {
    RunSteps([this] { return Advance(); });
}

void tAtEngine::Finish(tAtResult result) {
    result_ = result;
    step_ = tAtStep::Done;
}

tAtStep tAtEngine::State() {
    Step();
    return step_;
}

tAtResult tAtEngine::TakeResult() {
    return std::exchange(result_, tAtResult::Ok);
}

void tAtEngine::ForgetCommand() {
    job_.Cmd.clear();
    wire_.clear();
}

bool tAtEngine::Go(tAtStep next) {
    step_ = next;
    return true;
}

bool tAtEngine::End(tAtResult result) {
    Finish(result);
    return false;
}

// One step of the job; true when the next step can run at once.
bool tAtEngine::Advance() {
    switch (step_) {
        case tAtStep::Start:
        case tAtStep::Delay:
            if (!Waited(job_.DelayBefore)) return false;
            watch_.Start();
            return Go(tAtStep::FlowControl);
        case tAtStep::FlowControl:
            return AwaitFlowLine();
        case tAtStep::Send:
            return SendCommand();
        case tAtStep::Sending:
            return AwaitSent();
        case tAtStep::DelayAfter:
            if (!Waited(job_.DelayAfter)) return false;
            watch_.Start();
            return Go(tAtStep::Answer);
        case tAtStep::Answer:
            return ReadAnswer();
        case tAtStep::Evaluate:
            return Evaluate();
        case tAtStep::Done:
            return false;
    }
    return false;
}

bool tAtEngine::AwaitFlowLine() {
    if (setup_.flowLine != tFlowLine::None && !line_.LineOn(setup_.flowLine)) {
        if (watch_.Elapsed(job_.TimeOut)) Finish(tAtResult::SendTimeOut);
        return false;
    }
    return Go(tAtStep::Send);
}

// Sending ends the call: the layer below writes on its own tick.
bool tAtEngine::SendCommand() {
    if (!line_.SendFlush()) return End(tAtResult::SendError);
    if (!kind_.sends) return AwaitEarlierSend();
    if (kind_.flushesReceive && !line_.ReceiveFlush()) return End(tAtResult::SendError);
    if (kind_.appendsCr) job_.Cmd += kLineEnd;
    // A command the layer below cannot take whole is not sent cut.
    if (job_.Cmd.size() > UINT16_MAX) return End(tAtResult::SendError);
    wire_ = job_.Cmd;
    if (!line_.Send(reinterpret_cast<const std::uint8_t*>(wire_.data()),
                    static_cast<std::uint16_t>(wire_.size())))
        return End(tAtResult::SendError);
    watch_.Start();
    step_ = tAtStep::Sending;
    return false;
}

// Nothing to send: the job waits until an earlier send has gone out, at most
// QAT from the end of the delay before. The next call runs the whole step
// again, its send flush included.
bool tAtEngine::AwaitEarlierSend() {
    if (line_.SendDone()) return Go(tAtStep::DelayAfter);
    if (watch_.Elapsed(setup_.sendTimeOut)) Finish(tAtResult::SendTimeOut);
    return false;
}

bool tAtEngine::AwaitSent() {
    if (line_.SendDone()) {
        watch_.Start();
        return Go(tAtStep::DelayAfter);
    }
    if (watch_.Elapsed(setup_.sendTimeOut)) Finish(tAtResult::SendTimeOut);
    return false;
}

bool tAtEngine::ReadAnswer() {
    if (!kind_.readsAnswer) return End(tAtResult::Ok);
    while (line_.ByteWaiting()) {
        std::uint8_t byte = 0;
        if (!line_.ReceiveByte(byte)) return End(tAtResult::ReceiveError);
        const char c = AtUpper(byte);
        if (c != kLineEnd && c != kLineFeed) {
            if (job_.Answer.size() >= kMaxAtAnswer) return End(tAtResult::TooLong);
            job_.Answer += c;
        } else if (!job_.Answer.empty()) {
            if (c == kLineFeed) return End(tAtResult::TooLong);
            watch_.Start();
            return Go(tAtStep::Evaluate);
        }
    }
    if (!watch_.Elapsed(job_.TimeOut)) return false;
    if (job_.Answer.empty()) return End(tAtResult::ReceiveTimeOut);
    // A partial line at the time-out is judged as it is.
    watch_.Start();
    return Go(tAtStep::Evaluate);
}

bool tAtEngine::Evaluate() {
    if (kind_.skipsEcho && job_.Answer + kLineEnd == job_.Cmd) {
        // The echo of the command: the answer is still to come.
        job_.Answer.clear();
        watch_.Start();
        return Go(tAtStep::Answer);
    }
    for (const tAtAnswer& answer : setup_.answers) {
        if (job_.Answer.starts_with(*answer.text)) return End(answer.result);
    }
    return End(tAtResult::OtherLine);
}

}  // namespace wirelab
