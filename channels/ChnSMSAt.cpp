// The SMS layer's AT engine: one command job, advanced a step at a time
// without waiting. The connect machine, the send machine, the message poll and
// a caller (through the numbered parameters) take turns with it; each takes
// only the answers of the jobs it started.
#include <algorithm>
#include <utility>

#include "channels/ChnCom.h"
#include "channels/ChnSMSImpl.h"

namespace wirelab {

using namespace sms;

namespace {

constexpr std::size_t kMaxAnswer = 512;  // a PDU line with its service-centre part fits

struct tKind {
    bool sends, appendsCr, flushesReceive, readsAnswer, skipsEcho;
};

tKind KindOf(std::uint16_t kind) {
    switch (kind & 0xFF) {
        case kSmsAtSend:
            return {true, true, true, false, false};
        case kSmsAtSendRead:
            return {true, true, true, true, true};
        case kSmsAtSendRaw:
            return {true, false, true, false, false};
        default:
            return {false, false, false, true, false};  // kSmsAtRead, kSmsAtReadAgain
    }
}

char UpChar(std::uint8_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

void tChnSMS::tImpl::AtStart(std::string cmd, std::uint16_t kind, std::int32_t before,
                             std::int32_t after, std::int32_t timeOut, tOwner by) {
    job.CmdKind = kind;
    job.DelayBefore = before;
    job.DelayAfter = after;
    job.TimeOut = timeOut;
    job.Cmd = std::move(cmd);
    job.Answer.clear();
    step = tAtStep::Start;
    result = 0;
    owner = by;
    watch.Start();
    AtStep();
}

void tChnSMS::tImpl::Command(std::string cmd, tOwner by, std::int32_t before) {
    AtStart(std::move(cmd), kSmsAtSendRead, before, 0, Time(kQCA), by);
}

void tChnSMS::tImpl::WaitLine(tOwner by, std::int32_t timeOut) {
    AtStart({}, kSmsAtRead, 0, 0, timeOut, by);
}

void tChnSMS::tImpl::Finish(std::int32_t r) {
    result = r;
    step = tAtStep::Done;
}

void tChnSMS::tImpl::AtStep() {
    if (Lower() == nullptr) {
        self.ChSetResult(self.Code(kNextNotExists));
        Finish(kAtNoLower);
        return;
    }
    RunSteps([this] { return StepOnce(); });
}

std::uint8_t tChnSMS::tImpl::AtState() {
    AtStep();
    return static_cast<std::uint8_t>(step);
}

std::int32_t tChnSMS::tImpl::AtResult() {
    return std::exchange(result, 0);
}

// One step; true when the walk goes on within this call.
bool tChnSMS::tImpl::StepOnce() {
    switch (step) {
        case tAtStep::Start:
        case tAtStep::Delay:
            if (job.DelayBefore != 0 && !watch.Elapsed(job.DelayBefore)) return false;
            watch.Start();
            step = tAtStep::FlowControl;
            return true;
        case tAtStep::FlowControl:
            if (FlowLineOn()) {
                step = tAtStep::Send;
                return true;
            }
            if (watch.Elapsed(job.TimeOut)) Finish(kAtSendTimeOut);
            return false;
        case tAtStep::Send:
            return SendCommand();
        case tAtStep::Sending:
            if (Lower()->ChSendReady() == 0) {
                watch.Start();
                step = tAtStep::DelayAfter;
                return true;
            }
            if (watch.Elapsed(Time(kQAT))) Finish(kAtSendTimeOut);
            return false;
        case tAtStep::DelayAfter:
            if (job.DelayAfter != 0 && !watch.Elapsed(job.DelayAfter)) return false;
            watch.Start();
            step = tAtStep::Answer;
            return true;
        case tAtStep::Answer:
            return ReadAnswer();
        case tAtStep::Evaluate:
            Evaluate();
            return true;
        case tAtStep::Done:
            return false;
    }
    return false;
}

bool tChnSMS::tImpl::FlowLineOn() {
    static constexpr std::uint16_t kLineOf[] = {0, bpCTS, bpDSR};
    if (set.sfc == 0 || set.sfc > 2) return true;
    TChnVirt& lower = *Lower();
    const bool on = lower.ChGetBinParam(lower.ClassNumber(), kLineOf[set.sfc]) != 0;
    return lower.ChResult() == 0 && on;
}

bool tChnSMS::tImpl::SendCommand() {
    TChnVirt& lower = *Lower();
    const tKind kind = KindOf(job.CmdKind);
    lower.ChSendFlush();
    if (lower.ChSendResult() != 0) {
        Finish(kAtSendError);
        return false;
    }
    if (!kind.sends) {
        if (lower.ChSendReady() == 0) {
            step = tAtStep::DelayAfter;
            return true;
        }
        watch.Start();
        if (watch.Elapsed(Time(kQAT))) Finish(kAtSendTimeOut);
        return false;
    }
    if (kind.flushesReceive) {
        lower.ChReceiveFlush();
        if (lower.ChReceiveResult() != 0) {
            Finish(kAtSendError);
            return false;
        }
    }
    if (kind.appendsCr) job.Cmd += '\r';
    wire = job.Cmd;
    lower.ChSend(wire.data(),
                 static_cast<std::uint16_t>(std::min<std::size_t>(wire.size(), 0xFFFF)));
    if (lower.ChSendResult() != 0) {
        Finish(kAtSendError);
        return false;
    }
    watch.Start();
    step = tAtStep::Sending;
    return false;
}

bool tChnSMS::tImpl::ReadAnswer() {
    if (!KindOf(job.CmdKind).readsAnswer) {
        Finish(kAtOk);
        return false;
    }
    TChnVirt& lower = *Lower();
    while (lower.ChReceiveReady() == 0) {
        const char c = UpChar(lower.ChReceiveChar());
        // The layer below reports its own receive errors; this layer's
        // slot holds the poll's errors for the caller and is left alone.
        if (lower.ChReceiveResult() != 0) {
            Finish(kAtReceiveError);
            return false;
        }
        if (c == '\r' || c == '\n') {
            if (job.Answer.empty()) continue;
            if (c == '\n') {
                Finish(kAtLineFeed);
                return false;
            }
            watch.Start();
            step = tAtStep::Evaluate;
            return true;
        }
        if (job.Answer.size() >= kMaxAnswer) {
            Finish(kAtLineFeed);
            return false;
        }
        job.Answer += c;
    }
    if (!watch.Elapsed(job.TimeOut)) return false;
    if (job.Answer.empty()) {
        Finish(kAtNoAnswer);
        return false;
    }
    watch.Start();
    step = tAtStep::Evaluate;
    return true;
}

void tChnSMS::tImpl::Evaluate() {
    if (KindOf(job.CmdKind).skipsEcho && job.Answer + '\r' == job.Cmd) {
        job.Answer.clear();
        watch.Start();
        step = tAtStep::Answer;
        return;
    }
    const std::string_view line = job.Answer;
    if (line.starts_with(Text(kOKS)))
        Finish(kAtOk);
    else if (line.starts_with(Text(kERS)))
        Finish(kAtError);
    else
        Finish(kAtLine);
}

// One step of the machine's job; true with its result once it is done.
bool tChnSMS::tImpl::JobDone(tOwner by, std::int32_t& r) {
    if (owner != by) {
        r = kAtTakenOver;
        return true;
    }
    if (AtState() != static_cast<std::uint8_t>(tAtStep::Done)) return false;
    r = AtResult();
    return true;
}

}  // namespace wirelab
