// The modem layer's connection machine: hardware init, init strings, dialling
// or waiting for a call, carrier watch, and hardware or software hang-up.
#include <algorithm>

#include "channels/modem/ChnMod2Impl.h"

namespace wirelab {

using namespace mod2;

namespace {

using S = tModemState;
using R = tAtResult;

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
    tText text;
    std::uint16_t kind;
    tTiming delayAfter;
    bool readsAnswer;
    std::uint8_t error;
    S waitState;
};
constexpr tInitJob kInitJobs[] = {
    {I1S, kMod2AtSend, DI1, false, tChnMod2::kErrInit1, S::Init1Answer},
    {I2S, kMod2AtSendRead, DI2, true, tChnMod2::kErrInit2, S::Init2Answer},
    {I3S, kMod2AtSendRead, DI3, true, tChnMod2::kErrInit3, S::Init3Answer},
};
constexpr int kLastInit = 2;

}  // namespace

bool tChnMod2::tImpl::GoTo(tModemState next) {
    timer.Start();
    connState = next;
    return true;
}

bool tChnMod2::tImpl::JobDone() {
    return at.State() == tAtStep::Done;
}

// A job that failed is sent again no sooner than `pause` after its failing
// step began: a line that refuses everything at once is not hammered, and a
// job that timed out has waited already.
std::int32_t tChnMod2::tImpl::RetryDelay(tTiming pause) const {
    return std::max(0, timing[pause] - timer.Count());
}

// One transition; true when the next state runs in the same call.
bool tChnMod2::tImpl::ConnectStep() {
    switch (connState) {
        case S::Closed:
        case S::Open:
            return false;
        case S::OpeningBelow:
        case S::ConnectingBelow:
            return OpenStep();
        case S::Connected:
            return master && CarrierGoneWhileConnected();
        case S::HwInitHigh:
            if (!Waited(DIH)) return false;
            self.ChHWSetLinesInverted(kDtrRts);
            return GoTo(S::HwInitLow);
        case S::HwInitLow:
            if (!Waited(DIL)) return false;
            self.ChHWSetLines(kDtrRts);
            return GoTo(S::HwInitHighAgain);
        case S::HwInitHighAgain:
            return Waited(DIH) && GoTo(S::FirstInit);
        case S::CycleStart:
            return StartCycle();
        case S::FirstInit:
            self.ChHWReceiveFlush();
            self.ChReceiveResult();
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
            self.ChHWSetLines(kDtrHangUp);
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

bool tChnMod2::tImpl::StartCycle() {
    dialsLeft = repeat == 0 ? 1 : repeat;
    if (!hwInit) return GoTo(S::FirstInit);
    self.ChHWSetLines(kDtrRts);
    return GoTo(S::HwInitHigh);
}

// --- init strings ----------------------------------------------------------------

void tChnMod2::tImpl::StartInit(int index) {
    attempts = 0;
    RunInit(index);
}

void tChnMod2::tImpl::RunInit(int index, std::int32_t delayBefore) {
    const tInitJob& init = kInitJobs[index];
    const std::string& command = text[init.text];
    if (command.empty()) {
        // An empty init string counts as done at once.
        at.Finish(R::Ok);
        return;
    }
    self.AtStart(command, init.kind, delayBefore, timing[init.delayAfter],
                 init.readsAnswer ? timing[QCA] : 0);
}

bool tChnMod2::tImpl::InitAnswered(int index) {
    if (!JobDone()) return false;
    const tInitJob& init = kInitJobs[index];
    // An ERROR answer to an init string is accepted; only the line can fail it.
    if (FailedOnLine(at.TakeResult()) || SlotsHoldError()) {
        if (++attempts > kRetryLimit) {
            self.ChSetResult(self.Code(init.error));
            afterHangUp = S::CycleStart;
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
    return master ? StartDialling() : ListenForCall();
}

// A SLAVE counts as connected now and lets the modem take a call by itself.
bool tChnMod2::tImpl::ListenForCall() {
    // On a first connect both flushes only refuse (the ready word is still the
    // connecting one); after a call they drop a stale block and what waits below.
    self.ChSendFlush();
    self.ChSendResult();
    self.ChReceiveFlush();
    self.ChReceiveResult();
    EnterConnected();
    return false;
}

void tChnMod2::tImpl::EnterConnected() {
    timer.Start();
    connState = afterHangUp = S::Connected;
    self.ready_ = self.state_ = kStateConnected;
}

// --- dialling --------------------------------------------------------------------

bool tChnMod2::tImpl::StartDialling() {
    if (text[PNN].empty()) {
        self.ChSetResult(self.Code(kErrNoPhoneNumber));
        return GoTo(S::HangUpStart);
    }
    attempts = 0;
    StartDial();
    return GoTo(S::DialAnswer1);
}

void tChnMod2::tImpl::StartDial(std::int32_t delayBefore) {
    self.AtStart((text[PNS] + text[PNN]).substr(0, kDialLength), kMod2AtSendRead, delayBefore, 0,
                 timing[QD1]);
}

bool tChnMod2::tImpl::DialAnswered() {
    if (!JobDone()) return false;
    const R result = at.TakeResult();
    if (FailedOnLine(result)) {
        if (++attempts > kRetryLimit) {
            self.ChSetResult(self.Code(kErrDial));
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
            if (dialsLeft > 0) --dialsLeft;
            if (dialsLeft > 0) return GoTo(S::DialPause);
            afterHangUp = S::CycleStart;
            return GoTo(S::HangUpStart);
        case R::Connect:
            return GoTo(S::CarrierWait);
        case R::Ok:
        case R::OtherLine:
            return WaitForAnotherAnswer();
        default:
            return GoTo(S::DialFailed);
    }
}

bool tChnMod2::tImpl::WaitForAnotherAnswer() {
    if (connState == S::DialAnswer1 && timing[QD2] > 0) {
        self.AtStart({}, kMod2AtRead, 0, 0, timing[QD2]);
        return GoTo(S::DialAnswer2);
    }
    if (connState == S::DialAnswer2 && timing[QD3] > 0) {
        self.AtStart({}, kMod2AtRead, 0, 0, timing[QD3]);
        return GoTo(S::DialAnswer3);
    }
    return GoTo(S::DialFailed);
}

bool tChnMod2::tImpl::DialFailed() {
    if (dialsLeft > 0) --dialsLeft;
    afterHangUp = dialsLeft > 0 ? S::FirstInit : S::CycleStart;
    return GoTo(S::HangUpStart);
}

bool tChnMod2::tImpl::CarrierAfterConnect() {
    if (CarrierOn()) {
        // In place of a flush, which might drop the first data with the line's
        // end or leave the line's end to come as data.
        DropRestOfConnectLine();
        carrier = carrierSeen = true;
        carrierLost = false;
        EnterConnected();
        return false;
    }
    if (!timer.Elapsed(kCarrierAfterConnect)) return false;
    self.ChSetResult(self.Code(kErrNotCD));
    afterHangUp = S::CycleStart;
    return GoTo(S::HangUpStart);
}

// A MASTER rebuilds a lost connection while it goes on reporting connected.
bool tChnMod2::tImpl::CarrierGoneWhileConnected() {
    if (CarrierOn()) return false;
    carrier = false;
    carrierLost = true;
    self.ChHWReceiveFlush();
    self.ChReceiveResult();
    afterHangUp = S::CycleStart;
    return GoTo(S::HangUpStart);
}

// --- hang-up -----------------------------------------------------------------------

bool tChnMod2::tImpl::StartHangUp() {
    carrierLost = false;
    attempts = 0;
    if (hwHangUp) {
        self.ChHWSetLinesInverted(kDtrHangUp);
        return GoTo(S::HwHangUpLow);
    }
    // A hang-up that starts again after a failure first waits DHH.
    const std::int32_t pause = hangUpFailures > 0 ? timing[DHH] : 0;
    if (CarrierOn()) {
        StartEscape(pause);
        return GoTo(S::Escape);
    }
    StartHangUpCommand(pause);
    return GoTo(S::HangUpAnswer);
}

// The guard time DES is waited before the escape in any case.
void tChnMod2::tImpl::StartEscape(std::int32_t delayBefore) {
    self.AtStart(text[SHS], kMod2AtSendRaw, std::max(delayBefore, timing[DES]), timing[DES], 0);
}

void tChnMod2::tImpl::StartHangUpCommand(std::int32_t delayBefore) {
    self.AtStart(text[HUS], kMod2AtSendRead, delayBefore, 0, timing[QCA]);
}

bool tChnMod2::tImpl::EscapeDone() {
    if (!JobDone()) return false;
    if (at.TakeResult() != R::Ok) return HangUpFailed();
    self.AtStart({}, kMod2AtRead, 0, 0, timing[QCA]);
    return GoTo(S::EscapeOk);
}

bool tChnMod2::tImpl::EscapeOkDone() {
    if (!JobDone()) return false;
    if (at.TakeResult() != R::Ok) return RetryOrFail(&tImpl::StartEscape, S::Escape);
    attempts = 0;
    StartHangUpCommand(0);
    return GoTo(S::HangUpAnswer);
}

bool tChnMod2::tImpl::HangUpAnswered() {
    if (!JobDone()) return false;
    if (at.TakeResult() == R::Ok) return FinishHangUp();
    return RetryOrFail(&tImpl::StartHangUpCommand, S::HangUpAnswer);
}

// A failed step is tried once more, after a pause; then the hang-up failed.
bool tChnMod2::tImpl::RetryOrFail(void (tImpl::*restart)(std::int32_t), tModemState retryState) {
    if (++attempts > kRetryLimit) return HangUpFailed();
    const std::int32_t pause = RetryDelay(DHH);
    ClearSlots();
    (this->*restart)(pause);
    return GoTo(retryState);
}

// A failed hang-up starts again once; one that fails again gives up, so a
// modem that cannot be reached leaves the layer at rest, open, until it is
// told otherwise.
bool tChnMod2::tImpl::HangUpFailed() {
    self.ChSetResult(self.Code(kErrSwHangUp));
    if (++hangUpFailures <= kRetryLimit) return GoTo(S::HangUpStart);
    // A block held for a connection that is not coming back is not sent.
    if (afterHangUp != S::Open && self.sendReady_ != Word(tSendWord::Idle))
        self.ChSetSendResult(self.Code(kErrNotCD));
    afterHangUp = S::Open;
    return FinishHangUp();
}

bool tChnMod2::tImpl::FinishHangUp() {
    hangUpFailures = 0;
    GoTo(afterHangUp);
    if (afterHangUp == S::Open) {
        // Disconnected: a block still waiting would go out on a later call.
        self.ready_ = self.state_ = kStateOpen;
        DropPendingSend();
        self.receiveReady_ = Word(tReceiveWord::Normal);
    }
    carrier = carrierLost = carrierSeen = droppingCallAnswer = false;
    return false;
}

}  // namespace wirelab
