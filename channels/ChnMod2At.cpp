// The AT engine of the modem layer: one command job, advanced a step at a time
// without waiting; the answer line is collected across as many calls as needed.
#include <cctype>

#include "channels/ChnMod2.h"

namespace wirelab {

namespace {

constexpr char kLineEnd = '\r';
constexpr char kLineFeed = '\n';

}  // namespace

void tChnMod2::AtStart(const std::string& command, std::uint16_t kind, std::int32_t delayBefore,
                       std::int32_t delayAfter, std::int32_t timeOut) {
    job_.Cmd = command;
    job_.CmdKind = kind;
    job_.DelayBefore = delayBefore;
    job_.DelayAfter = delayAfter;
    job_.TimeOut = timeOut;
    job_.Answer.clear();
    atStep_ = tAtStep::Start;
    atResult_ = tAtResult::Ok;
    timer_.Start();
    AtStep();
}

void tChnMod2::AtStep() {
    RunSteps([this] { return AtAdvance(); });
}

std::uint8_t tChnMod2::AtState() {
    AtStep();
    return static_cast<std::uint8_t>(atStep_);
}

std::int32_t tChnMod2::AtResult() {
    const tAtResult result = atResult_;
    atResult_ = tAtResult::Ok;
    return static_cast<std::int32_t>(result);
}

void tChnMod2::AtFinish(tAtResult result) {
    atResult_ = result;
    atStep_ = tAtStep::Done;
}

bool tChnMod2::AtWaited(std::int32_t ms) const {
    return ms == 0 || timer_.Elapsed(ms);
}

// One step of the job; true when the next step can run at once.
bool tChnMod2::AtAdvance() {
    switch (atStep_) {
        case tAtStep::Start:
        case tAtStep::Delay:
            if (!AtWaited(job_.DelayBefore)) return false;
            timer_.Start();
            atStep_ = tAtStep::FlowControl;
            return true;
        case tAtStep::FlowControl:
            return AtFlowControl();
        case tAtStep::Send:
            return AtSendCommand();
        case tAtStep::Sending:
            if (ChHWSendReady() == 0) {
                timer_.Start();
                atStep_ = tAtStep::DelayAfter;
                return true;
            }
            if (timer_.Elapsed(timing_[QAT])) AtFinish(tAtResult::SendTimeOut);
            return false;
        case tAtStep::DelayAfter:
            if (!AtWaited(job_.DelayAfter)) return false;
            timer_.Start();
            atStep_ = tAtStep::Answer;
            return true;
        case tAtStep::Answer:
            return AtReadAnswer();
        case tAtStep::Evaluate:
            return AtEvaluate();
        case tAtStep::Done:
            return false;
    }
    return false;
}

bool tChnMod2::AtFlowControl() {
    if (flowLine_ != tFlowLine::None) {
        const std::uint8_t line = flowLine_ == tFlowLine::CTS ? kModemCTS : kModemDSR;
        if ((ChHWModemStatus() & line) == 0) {
            if (timer_.Elapsed(job_.TimeOut)) AtFinish(tAtResult::SendTimeOut);
            return false;
        }
    }
    atStep_ = tAtStep::Send;
    return true;
}

bool tChnMod2::AtSendCommand() {
    ChHWSendFlush();
    switch (job_.CmdKind) {
        case kAtSend:
        case kAtSendRead:
            ChHWReceiveFlush();
            job_.Cmd += kLineEnd;
            [[fallthrough]];
        case kAtSendRaw:
            if (job_.Cmd.size() > UINT16_MAX) {
                AtFinish(tAtResult::HwSendError);
                return false;
            }
            ChHWSend(reinterpret_cast<const std::uint8_t*>(job_.Cmd.data()),
                     static_cast<std::uint16_t>(job_.Cmd.size()));
            if (ChSendResult() != 0) {
                AtFinish(tAtResult::HwSendError);
            } else {
                timer_.Start();
                atStep_ = tAtStep::Sending;
            }
            return false;
        default:
            // Nothing to send: only wait until an earlier send has gone out.
            if (ChHWSendReady() == 0) {
                atStep_ = tAtStep::DelayAfter;
                return true;
            }
            if (timer_.Elapsed(timing_[QAT])) AtFinish(tAtResult::SendTimeOut);
            return false;
    }
}

bool tChnMod2::AtReadAnswer() {
    if (job_.CmdKind == kAtSend || job_.CmdKind == kAtSendRaw) {
        AtFinish(tAtResult::Ok);
        return false;
    }
    while (ChHWReceiveReady() == 0) {
        const char byte = static_cast<char>(std::toupper(ChHWReceiveChar()));
        if (ChReceiveResult() != 0) {
            AtFinish(tAtResult::HwReceiveError);
            return false;
        }
        if (byte != kLineEnd && byte != kLineFeed) {
            job_.Answer += byte;
        } else if (!job_.Answer.empty()) {
            if (byte == kLineFeed) {
                AtFinish(tAtResult::TooLong);
                return false;
            }
            timer_.Start();
            atStep_ = tAtStep::Evaluate;
            return true;
        }
    }
    if (!timer_.Elapsed(job_.TimeOut)) return false;
    if (job_.Answer.empty()) {
        AtFinish(tAtResult::ReceiveTimeOut);
        return false;
    }
    // A partial line at the time-out is judged as it is.
    timer_.Start();
    atStep_ = tAtStep::Evaluate;
    return true;
}

bool tChnMod2::AtEvaluate() {
    if (job_.CmdKind == kAtSendRead && job_.Answer + kLineEnd == job_.Cmd) {
        // The modem's echo of the command: the answer is still to come.
        job_.Answer.clear();
        timer_.Start();
        atStep_ = tAtStep::Answer;
        return true;
    }
    static constexpr struct {
        tText text;
        tAtResult result;
    } kAnswers[] = {
        {OKS, tAtResult::Ok},        {COS, tAtResult::Connect}, {BUS, tAtResult::Busy},
        {NCS, tAtResult::NoCarrier}, {ERS, tAtResult::Error},
    };
    for (const auto& answer : kAnswers) {
        if (job_.Answer.starts_with(text_[answer.text])) {
            AtFinish(answer.result);
            return false;
        }
    }
    AtFinish(tAtResult::Unknown);
    return false;
}

// What the modem said when it took the call is no data: its lines up to and
// including the CONNECT line go, and what follows that line is the caller's
// first data, which may already be waiting. Without a CONNECT line everything
// waiting is the modem's.
void tChnMod2::DropCallAnswer() {
    std::string line;
    while (ChHWReceiveReady() == 0) {
        const char byte = static_cast<char>(std::toupper(ChHWReceiveChar()));
        if (ChReceiveResult() != 0) return ChHWReceiveFlush();
        if (byte == kLineFeed) {
            if (line.starts_with(text_[COS])) return;
            line.clear();
        } else if (byte != kLineEnd) {
            line += byte;
        }
    }
}

}  // namespace wirelab
