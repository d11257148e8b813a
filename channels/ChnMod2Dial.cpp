// The modem layer's connection machine: hardware init, init strings, dialling
// or waiting for a call, carrier watch, and hardware or software hang-up.
#include <algorithm>

#include "channels/ChnMod2.h"

namespace wirelab {

namespace {

using S = tChnMod2::tModemState;
using R = tChnMod2::tAtResult;

// A failed init string, dial command or hang-up step is repeated this often.
constexpr std::uint8_t kRetryLimit = 1;
// Carrier must follow CONNECT within this time (ms); it is no parameter.
constexpr std::int32_t kCarrierAfterConnect = 1000;
constexpr std::size_t kDialLength = 80;

// Line masks: bit 0 DTR, bit 1 RTS. Inverting kDtrHangUp (0xFA) drops DTR
// and keeps RTS on; applying it raises DTR and drops RTS.
constexpr std::uint8_t kDtrRts = 7;
constexpr std::uint8_t kDtrHangUp = 5;

struct tInitJob {
    tChnMod2::tText text;
    std::uint16_t kind;
    tChnMod2::tTiming delayAfter;
    bool readsAnswer;
    std::uint8_t error;
    S waitState;
};
constexpr tInitJob kInitJobs[] = {
    {tChnMod2::I1S, kAtSend, tChnMod2::DI1, false, tChnMod2::kErrInit1, S::Init1Answer},
    {tChnMod2::I2S, kAtSendRead, tChnMod2::DI2, true, tChnMod2::kErrInit2, S::Init2Answer},
    {tChnMod2::I3S, kAtSendRead, tChnMod2::DI3, true, tChnMod2::kErrInit3, S::Init3Answer},
};
constexpr int kLastInit = 2;

bool FailedOnLine(R result) {
    return result >= R::HwSendError && result <= R::SendTimeOut;
}

}  // namespace

bool tChnMod2::GoTo(tModemState next) {
    timer_.Start();
    connState_ = next;
    return true;
}

bool tChnMod2::JobDone() {
    return AtState() == static_cast<std::uint8_t>(tAtStep::Done);
}

R tChnMod2::TakeAtResult() {
    return static_cast<R>(AtResult());
}

// A job that failed is sent again no sooner than `pause` after its failing
// step began: a line that refuses everything at once is not hammered, and a
// job that timed out has waited already.
std::int32_t tChnMod2::RetryDelay(tTiming pause) const {
    return std::max(0, timing_[pause] - timer_.Count());
}

// One transition; true when the next state runs in the same call.
bool tChnMod2::ConnectStep() {
    switch (connState_) {
        case S::Closed:
        case S::Open:
            return false;
        case S::Connected:
            return master_ && CarrierGoneWhileConnected();
        case S::HwInitHigh:
            if (!Waited(DIH)) return false;
            ChHWSetLinesInverted(kDtrRts);
            return GoTo(S::HwInitLow);
        case S::HwInitLow:
            if (!Waited(DIL)) return false;
            ChHWSetLines(kDtrRts);
            return GoTo(S::HwInitHighAgain);
        case S::HwInitHighAgain:
            return Waited(DIH) && GoTo(S::FirstInit);
        case S::CycleStart:
            return StartCycle();
        case S::FirstInit:
            ChHWReceiveFlush();
            ChReceiveResult();
            StartInit(0);
            return GoTo(S::Init1Answer);
        case S::Init1Answer:
            return InitAnswered(0);
        case S::Init2Answer:
            return InitAnswered(1);
        case S::Init3Answer:
            return InitAnswered(2);
        case S::DialAnswer1:
        case S::DialAnswer2:
        case S::DialAnswer3:
            return DialAnswered();
        case S::DialPause:
            // The next attempt initialises the modem afresh, on a later tick.
            if (Waited(DBU)) GoTo(S::FirstInit);
            return false;
        case S::DialFailed:
            return DialFailed();
        case S::CarrierWait:
            return CarrierAfterConnect();
        case S::HangUpStart:
            return StartHangUp();
        case S::HwHangUpLow:
            if (!Waited(DHL)) return false;
            ChHWSetLines(kDtrHangUp);
            return GoTo(S::HwHangUpHigh);
        case S::HwHangUpHigh:
            return Waited(DHH) && FinishHangUp();
        case S::Escape:
            return EscapeDone();
        case S::EscapeOk:
            return EscapeOkDone();
        case S::HangUpAnswer:
            return HangUpAnswered();
    }
    return false;
}

bool tChnMod2::StartCycle() {
    dialsLeft_ = repeat_ == 0 ? 1 : repeat_;
    if (!hwInit_) return GoTo(S::FirstInit);
    ChHWSetLines(kDtrRts);
    return GoTo(S::HwInitHigh);
}

// --- init strings ----------------------------------------------------------------

void tChnMod2::StartInit(int index) {
    attempts_ = 0;
    RunInit(index);
}

void tChnMod2::RunInit(int index, std::int32_t delayBefore) {
    const tInitJob& init = kInitJobs[index];
    const std::string& command = text_[init.text];
    if (command.empty()) {
        // An empty init string counts as done at once.
        atStep_ = tAtStep::Done;
        atResult_ = R::Ok;
        return;
    }
    AtStart(command, init.kind, delayBefore, timing_[init.delayAfter],
            init.readsAnswer ? timing_[QCA] : 0);
}

bool tChnMod2::InitAnswered(int index) {
    if (!JobDone()) return false;
    const tInitJob& init = kInitJobs[index];
    // An ERROR answer to an init string is accepted; only the line can fail it.
    if (FailedOnLine(TakeAtResult()) || SlotsHoldError()) {
        if (++attempts_ > kRetryLimit) {
            ChSetResult(Code(init.error));
            afterHangUp_ = S::CycleStart;
            return GoTo(S::HangUpStart);
        }
        const std::int32_t pause = RetryDelay(DIH);
        ClearSlots();
        RunInit(index, pause);
        return true;
    }
    if (index < kLastInit) {
        StartInit(index + 1);
        return GoTo(kInitJobs[index + 1].waitState);
    }
    return master_ ? StartDialling() : ListenForCall();
}

// A SLAVE counts as connected now and lets the modem take a call by itself.
bool tChnMod2::ListenForCall() {
    // On a first connect both flushes only refuse (the ready word is 10);
    // after a call they drop a stale block and what waits below.
    ChSendFlush();
    ChSendResult();
    ChReceiveFlush();
    ChReceiveResult();
    EnterConnected();
    return false;
}

void tChnMod2::EnterConnected() {
    timer_.Start();
    connState_ = afterHangUp_ = S::Connected;
    ready_ = state_ = 2;
}

// --- dialling --------------------------------------------------------------------

bool tChnMod2::StartDialling() {
    if (text_[PNN].empty()) {
        ChSetResult(Code(kErrNoPhoneNumber));
        return GoTo(S::HangUpStart);
    }
    attempts_ = 0;
    StartDial();
    return GoTo(S::DialAnswer1);
}

void tChnMod2::StartDial(std::int32_t delayBefore) {
    AtStart((text_[PNS] + text_[PNN]).substr(0, kDialLength), kAtSendRead, delayBefore, 0,
            timing_[QD1]);
}

bool tChnMod2::DialAnswered() {
    if (!JobDone()) return false;
    const R result = TakeAtResult();
    if (FailedOnLine(result)) {
        if (++attempts_ > kRetryLimit) {
            ChSetResult(Code(kErrDial));
            GoTo(S::DialFailed);
            return false;
        }
        const std::int32_t pause = RetryDelay(DIH);
        ClearSlots();
        StartDial(pause);
        return true;
    }
    switch (result) {
        case R::Busy:
        case R::NoCarrier:
            // Another attempt after a pause, without hanging up.
            if (dialsLeft_ > 0) --dialsLeft_;
            if (dialsLeft_ > 0) return GoTo(S::DialPause);
            afterHangUp_ = S::CycleStart;
            return GoTo(S::HangUpStart);
        case R::Connect:
            return GoTo(S::CarrierWait);
        case R::Ok:
        case R::Unknown:
            return WaitForAnotherAnswer();
        default:
            return GoTo(S::DialFailed);
    }
}

bool tChnMod2::WaitForAnotherAnswer() {
    if (connState_ == S::DialAnswer1 && timing_[QD2] > 0) {
        AtStart({}, kAtRead, 0, 0, timing_[QD2]);
        return GoTo(S::DialAnswer2);
    }
    if (connState_ == S::DialAnswer2 && timing_[QD3] > 0) {
        AtStart({}, kAtRead, 0, 0, timing_[QD3]);
        return GoTo(S::DialAnswer3);
    }
    return GoTo(S::DialFailed);
}

bool tChnMod2::DialFailed() {
    if (dialsLeft_ > 0) --dialsLeft_;
    afterHangUp_ = dialsLeft_ > 0 ? S::FirstInit : S::CycleStart;
    return GoTo(S::HangUpStart);
}

bool tChnMod2::CarrierAfterConnect() {
    if (CarrierOn()) {
        ChHWReceiveFlush();
        ChReceiveResult();
        carrier_ = carrierSeen_ = true;
        carrierLost_ = false;
        EnterConnected();
        return false;
    }
    if (!timer_.Elapsed(kCarrierAfterConnect)) return false;
    ChSetResult(Code(kErrNotCD));
    afterHangUp_ = S::CycleStart;
    return GoTo(S::HangUpStart);
}

// A MASTER rebuilds a lost connection while it goes on reporting connected.
bool tChnMod2::CarrierGoneWhileConnected() {
    if (CarrierOn()) return false;
    carrier_ = false;
    carrierLost_ = true;
    ChHWReceiveFlush();
    ChReceiveResult();
    afterHangUp_ = S::CycleStart;
    return GoTo(S::HangUpStart);
}

// --- hang-up -----------------------------------------------------------------------

bool tChnMod2::StartHangUp() {
    carrierLost_ = false;
    attempts_ = 0;
    if (hwHangUp_) {
        ChHWSetLinesInverted(kDtrHangUp);
        return GoTo(S::HwHangUpLow);
    }
    // A hang-up that starts again after a failure first waits DHH.
    const std::int32_t pause = hangUpFailures_ > 0 ? timing_[DHH] : 0;
    if (CarrierOn()) {
        StartEscape(pause);
        return GoTo(S::Escape);
    }
    StartHangUpCommand(pause);
    return GoTo(S::HangUpAnswer);
}

// The guard time DES is waited before the escape in any case.
void tChnMod2::StartEscape(std::int32_t delayBefore) {
    AtStart(text_[SHS], kAtSendRaw, std::max(delayBefore, timing_[DES]), timing_[DES], 0);
}

void tChnMod2::StartHangUpCommand(std::int32_t delayBefore) {
    AtStart(text_[HUS], kAtSendRead, delayBefore, 0, timing_[QCA]);
}

bool tChnMod2::EscapeDone() {
    if (!JobDone()) return false;
    if (TakeAtResult() != R::Ok) return HangUpFailed();
    AtStart({}, kAtRead, 0, 0, timing_[QCA]);
    return GoTo(S::EscapeOk);
}

bool tChnMod2::EscapeOkDone() {
    if (!JobDone()) return false;
    if (TakeAtResult() != R::Ok) return RetryOrFail(&tChnMod2::StartEscape, S::Escape);
    attempts_ = 0;
    StartHangUpCommand(0);
    return GoTo(S::HangUpAnswer);
}

bool tChnMod2::HangUpAnswered() {
    if (!JobDone()) return false;
    if (TakeAtResult() == R::Ok) return FinishHangUp();
    return RetryOrFail(&tChnMod2::StartHangUpCommand, S::HangUpAnswer);
}

// A failed step is tried once more, after a pause; then the hang-up failed.
bool tChnMod2::RetryOrFail(void (tChnMod2::*restart)(std::int32_t), tModemState retryState) {
    if (++attempts_ > kRetryLimit) return HangUpFailed();
    const std::int32_t pause = RetryDelay(DHH);
    ClearSlots();
    (this->*restart)(pause);
    return GoTo(retryState);
}

// A failed hang-up starts again once; one that fails again gives up, so a
// modem that cannot be reached leaves the layer at rest, open, until it is
// told otherwise.
bool tChnMod2::HangUpFailed() {
    ChSetResult(Code(kErrSwHangUp));
    if (++hangUpFailures_ <= kRetryLimit) return GoTo(S::HangUpStart);
    // A block held for a connection that is not coming back is not sent.
    if (afterHangUp_ != S::Open && sendReady_ != static_cast<std::uint16_t>(tSendWord::Idle))
        ChSetSendResult(Code(kErrNotCD));
    afterHangUp_ = S::Open;
    return FinishHangUp();
}

bool tChnMod2::FinishHangUp() {
    hangUpFailures_ = 0;
    GoTo(afterHangUp_);
    if (afterHangUp_ == S::Open) {
        // Disconnected: a block still waiting would go out on a later call.
        ready_ = state_ = 1;
        DropPendingSend();
        receiveReady_ = static_cast<std::uint16_t>(tReceiveWord::Normal);
    }
    carrier_ = carrierLost_ = carrierSeen_ = false;
    return false;
}

}  // namespace wirelab
