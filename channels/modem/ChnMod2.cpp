// The modem layer's parameters, its reach into the layer below, opening and
// closing, and the data path; its use of the AT engine and the connection
// machine have files of their own (ChnMod2At.cpp, ChnMod2Dial.cpp).
#include "channels/modem/ChnMod2.h"

#include <algorithm>
#include <string_view>

#include "channels/core/BusyGuard.h"
#include "channels/core/Tokenizer.h"
#include "channels/modem/ChnMod2Impl.h"

namespace wirelab {

using namespace mod2;

namespace {

constexpr std::string_view kKeys =
    "MAS|HWI|HWH|REP|SFC|I1S|I2S|I3S|PNS|PNN|OKS|ERS|COS|BUS|NCS|SHS|HUS|"
    "DES|DIL|DIH|DHL|DHH|DI1|DI2|DI3|DBU|QAT|QCA|QD1|QD2|QD3|";
enum tWordKey { kMAS = 1, kHWI, kHWH, kREP, kSFC };
constexpr int kFirstTextKey = kSFC + 1;
constexpr int kFirstTimingKey = kFirstTextKey + kTextCount;

constexpr std::size_t kTextLength = 40;

// A layer below that never reports the wanted state must not hang the caller:
// nothing below can make progress inside one call anyway.
constexpr int kLowerWaitPolls = 100;
// The layer below may take ticks to open and connect (a network port's TCP
// connect and Telnet negotiation, bounded by its own connect time-out); one
// that never gets there is given up after this many ms.
constexpr std::int32_t kLowerOpenTimeOut = 30000;

constexpr std::array<std::int32_t, kTimingCount> kTimingDefaults = {
    2000, 2000, 5000, 2000, 5000, 2000, 500, 500, 60000, 500, 5000, 10000, 5000, 5000};
constexpr std::array<const char*, kTextCount> kTextDefaults = {
    "ATZ", "", "", "ATD", "", "OK", "ERROR", "CONNECT", "BUSY", "NO CARRIER", "+++", "ATH"};

constexpr tResultText kResultTexts[] = {
    {tChnMod2::kErrModemError, "Modem responds ERROR"},
    {tChnMod2::kErrModemNoCarrier, "Modem responds NO CARRIER"},
    {tChnMod2::kErrUnknownAnswer, "Unknown Answer from Modem"},
    {tChnMod2::kErrTooLongAnswer, "Too Long Answer from Modem"},
    {tChnMod2::kErrHwSend, "HW Send Error"},
    {tChnMod2::kErrHwReceive, "HW Receive Error"},
    {tChnMod2::kErrReceiveTimeOut, "TimeOut while Receive"},
    {tChnMod2::kErrSendTimeOut, "TimeOut while Send"},
    {tChnMod2::kErrInit1, "Error in 1.Init AT Cmd"},
    {tChnMod2::kErrInit2, "Error in 2.Init AT Cmd"},
    {tChnMod2::kErrInit3, "Error in 3.Init AT Cmd"},
    {tChnMod2::kErrNoPhoneNumber, "Phone Number Absent"},
    {tChnMod2::kErrDial, "Dial Number Error"},
    {tChnMod2::kErrNotCD, "Not CD"},
    {tChnMod2::kErrSwHangUp, "SW HangUp Error"},
};

std::string_view KeyName(int index) {
    return kKeys.substr(static_cast<std::size_t>(index - 1) * 4, 3);
}

const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

}  // namespace

tChnMod2::tImpl::tImpl(tChnMod2& layer) : self(layer), timing(kTimingDefaults) {
    std::copy(kTextDefaults.begin(), kTextDefaults.end(), text.begin());
}

namespace {

constexpr tLayerInfo kInfo{.typeName = "MOD2", .type = &typeid(tChnMod2)};

}  // namespace

tChnMod2::tChnMod2() : impl_(std::make_unique<tImpl>(*this)) {
    Describe(kInfo);
    SetParamKeys(kKeys);
    sendReady_ = Word(tSendWord::Idle);
}

// The stopwatch and the job record go with the private state.
tChnMod2::~tChnMod2() = default;

tChnMod2::tModemState tChnMod2::ConnectionState() const {
    return impl_->connState;
}

// --- parameters --------------------------------------------------------------

tChnResult tChnMod2::ChSetParamItem(const std::string& key, tCmd& cmd) {
    const int index = KeyIndex(key, kKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    if (index < kFirstTextKey) return impl_->SetWordKey(index, cmd);
    if (index < kFirstTimingKey) {
        impl_->text[index - kFirstTextKey] = cmd.NextQuoted().substr(0, kTextLength);
        return 0;
    }
    return ReadInt(cmd, INT32_MIN, INT32_MAX, impl_->timing[index - kFirstTimingKey])
               ? 0
               : Code(kParamStringError);
}

tChnResult tChnMod2::tImpl::SetWordKey(int index, tCmd& cmd) {
    bool accepted = false;
    switch (index) {
        case kMAS:
            accepted = ReadChoice(cmd, "MASTER", "SLAVE", master);
            break;
        case kHWI:
            accepted = ReadOnOff(cmd, hwInit);
            break;
        case kHWH:
            accepted = ReadOnOff(cmd, hwHangUp);
            break;
        case kREP:
            accepted = ReadInt(cmd, 0, 255, repeat);
            break;
        case kSFC:
            accepted = SetFlowLine(cmd.NextUpWord());
            break;
        default:
            break;
    }
    return accepted ? 0 : self.Code(kParamStringError);
}

bool tChnMod2::tImpl::SetFlowLine(const std::string& word) {
    if (word.empty()) return false;
    if (word[0] == 'N' || word[0] == '0') {
        flowLine = tFlowLine::None;
    } else if (word == "CTS" || word[0] == '1') {
        flowLine = tFlowLine::CTS;
    } else if (word == "DSR" || word[0] == '2') {
        flowLine = tFlowLine::DSR;
    } else {
        return false;
    }
    return true;
}

void tChnMod2::ChGetParam(const std::string& selector, std::string& text) {
    text.clear();
    if (selector.empty() || selector == "1") {
        impl_->RenderFlags(text);
    } else if (selector == "2") {
        impl_->RenderTexts(text);
    } else if (selector == "3") {
        impl_->RenderTimings(text);
    }
}

void tChnMod2::tImpl::RenderFlags(std::string& out) const {
    out += "NAM=" + self.Name();
    out += std::string(" MAS=") + (master ? "MASTER" : "SLAVE");
    out += std::string(" HWI=") + OnOff(hwInit);
    out += std::string(" HWH=") + OnOff(hwHangUp);
    out += " REP=" + IntText(repeat);
    out += std::string(" SFC=") + FlowLineName(flowLine);
}

void tChnMod2::tImpl::RenderTexts(std::string& out) const {
    for (int i = 0; i < kTextCount; ++i) {
        out += ' ';
        out += KeyName(kFirstTextKey + i);
        out += "='" + text[i] + "'";
    }
}

void tChnMod2::tImpl::RenderTimings(std::string& out) const {
    for (int i = 0; i < kTimingCount; ++i) {
        out += ' ';
        out += KeyName(kFirstTimingKey + i);
        out += "=" + IntText(timing[i]);
    }
}

// --- numbered parameters -------------------------------------------------------

void tChnMod2::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (!OwnClass(cls)) {
        TChnVirt::ChSetBinParam(cls, number, value);
        return;
    }
    if (number >= kMod2AtSend && number <= kMod2AtReadAgain) {
        impl_->StartCallerJob(number, value);
        return;
    }
    if (number != bpModemLines && number != bpDTR && number != bpRTS) {
        ChSetResult(Code(kGlobalError));
        return;
    }
    if (impl_->LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChSetBinParam(next_->ClassNumber(), number,
                         number == bpModemLines ? (value & 0xFF) : value);
    ChSetResult(next_->ChResult());
}

void tChnMod2::tImpl::StartCallerJob(std::uint16_t kind, std::intptr_t value) {
    // The job parameters carry a pointer in the value, as the channel interface has it.
    const auto* caller =
        reinterpret_cast<const tAtCmdBuff*>(value);  // NOLINT(performance-no-int-to-ptr)
    if (caller == nullptr) {
        self.ChSetResult(self.Code(kGlobalError));
        return;
    }
    self.AtStart(caller->Cmd, kind, caller->DelayBefore, caller->DelayAfter, caller->TimeOut);
}

std::uint32_t tChnMod2::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (!OwnClass(cls)) return TChnVirt::ChGetBinParam(cls, number);
    switch (number) {
        case bpModemLines:
            return ChHWModemStatus();
        case bpCTS:
        case bpDSR:
        case bpRI:
        case bpDCD:
            return (ChHWModemStatus() & (kModemCTS << (number - bpCTS))) != 0 ? 1 : 0;
        case bpMod2ConnState:
            return Word(impl_->connState);
        case bpMod2AtStep:
            return AtState();
        case bpMod2AtResult:
            return static_cast<std::uint32_t>(AtResult());
        default:
            ChSetResult(Code(kGlobalError));
            return 0;
    }
}

// --- the layer below, without the connected check -----------------------------

bool tChnMod2::tImpl::LowerMissing(void (TChnVirt::*report)(tChnResult)) {
    if (self.next_ != nullptr) return false;
    (self.*report)(self.Code(kNextNotExists));
    return true;
}

bool tChnMod2::tImpl::LowerClosed(void (TChnVirt::*report)(tChnResult)) {
    if (self.ready_ != kStateClosed) return false;
    (self.*report)(self.Code(kNotOpen));
    return true;
}

std::uint16_t tChnMod2::ChHWReceiveReady() {
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult) ||
        impl_->LowerClosed(&TChnVirt::ChSetReceiveResult))
        return kNotReady;
    const std::uint16_t ready = next_->ChReceiveReady();
    ChSetReceiveResult(next_->ChReceiveResult());
    return ready;
}

std::uint8_t tChnMod2::ChHWReceiveChar() {
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult) ||
        impl_->LowerClosed(&TChnVirt::ChSetReceiveResult))
        return 0;
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void tChnMod2::ChHWReceiveFlush() {
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult) ||
        impl_->LowerClosed(&TChnVirt::ChSetReceiveResult))
        return;
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
}

void tChnMod2::ChHWSend(const std::uint8_t* data, std::uint16_t length) {
    if (impl_->LowerMissing(&TChnVirt::ChSetSendResult) ||
        impl_->LowerClosed(&TChnVirt::ChSetSendResult))
        return;
    next_->ChSend(data, length);
    ChSetSendResult(next_->ChSendResult());
}

std::uint16_t tChnMod2::ChHWSendReady() {
    if (impl_->LowerMissing(&TChnVirt::ChSetSendResult)) return 0;
    if (impl_->LowerClosed(&TChnVirt::ChSetSendResult)) return kNotReady;
    const std::uint16_t ready = next_->ChSendReady();
    ChSetSendResult(next_->ChSendResult());
    return ready;
}

void tChnMod2::ChHWSendFlush() {
    if (impl_->LowerMissing(&TChnVirt::ChSetSendResult) ||
        impl_->LowerClosed(&TChnVirt::ChSetSendResult))
        return;
    next_->ChSendFlush();
    ChSetSendResult(next_->ChSendResult());
}

void tChnMod2::ChHWSetLines(std::uint8_t mask) {
    if (impl_->LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChSetBinParam(next_->ClassNumber(), bpModemLines, mask);
    ChSetResult(next_->ChResult());
}

void tChnMod2::ChHWSetLinesInverted(std::uint8_t mask) {
    ChHWSetLines(static_cast<std::uint8_t>(mask ^ 0xFF));
}

std::uint8_t tChnMod2::ChHWModemStatus() {
    if (impl_->LowerMissing(&TChnVirt::ChSetResult)) return 0;
    const std::uint32_t status = next_->ChGetBinParam(next_->ClassNumber(), bpModemLines);
    ChSetResult(next_->ChResult());
    return static_cast<std::uint8_t>(status & 0xFF);
}

// --- result slots as the retry logic sees them ---------------------------------

bool tChnMod2::tImpl::SlotsHoldError() {
    const tChnResult general = self.ChResult();
    const tChnResult receive = self.ChReceiveResult();
    const tChnResult send = self.ChSendResult();
    self.ChSetResult(general);
    self.ChSetReceiveResult(receive);
    self.ChSetSendResult(send);
    return general != 0 || receive != 0 || send != 0;
}

void tChnMod2::tImpl::ClearSlots() {
    self.ChResult();
    self.ChReceiveResult();
    self.ChSendResult();
}

// --- opening and closing ----------------------------------------------------------

bool tChnMod2::tImpl::LowerFailed() {
    const tChnResult result = self.next_->ChResult();
    self.ChSetResult(result);
    return result != 0;
}

bool tChnMod2::tImpl::WaitLower(std::uint16_t wanted, std::uint8_t boundError) {
    for (int poll = 0; poll < kLowerWaitPolls; ++poll) {
        if (LowerFailed()) return false;
        if (self.next_->ChReady() == wanted) return !LowerFailed();
    }
    self.ChSetResult(self.Code(boundError));
    return false;
}

void tChnMod2::ChOpen() {
    if (ready_ != kStateClosed) {
        ChSetResult(Code(kNotClose));
        return;
    }
    tImpl& m = *impl_;
    if (m.LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChOpen();
    m.openWatch.Start();
    m.SetOpening(tModemState::OpeningBelow);
    ChTick();
}

bool tChnMod2::tImpl::OpeningBelow() const {
    return connState == tModemState::OpeningBelow || connState == tModemState::ConnectingBelow;
}

// The state word stays closed until the layer below is connected.
void tChnMod2::tImpl::SetOpening(tModemState step) {
    connState = step;
    self.ready_ = Word(step);
}

// One step of opening: the layer below opened, then connected, on this tick
// or a later one.
bool tChnMod2::tImpl::OpenStep() {
    if (LowerMissing(&TChnVirt::ChSetResult)) return FailOpen();
    if (LowerFailed()) return FailOpen();
    const std::uint16_t below = self.next_->ChReady();
    if (LowerFailed()) return FailOpen();
    if (connState == tModemState::OpeningBelow && below == kStateOpen) {
        self.next_->ChConnect();
        SetOpening(tModemState::ConnectingBelow);
        return true;
    }
    if (connState == tModemState::ConnectingBelow && below == kStateConnected) {
        carrierLost = false;
        self.ready_ = self.state_ = kStateOpen;
        connState = tModemState::Open;
        return false;
    }
    if (!openWatch.Elapsed(kLowerOpenTimeOut)) return false;
    self.ChSetResult(self.Code(kOpenError));
    return FailOpen();
}

// A failed open leaves nothing open below; its error stays the result.
bool tChnMod2::tImpl::FailOpen() {
    if (self.next_ != nullptr) {
        self.next_->ChClose();
        WaitLower(kStateClosed, kCloseError);
    }
    connState = tModemState::Closed;
    self.ready_ = self.state_ = kStateClosed;
    return false;
}

void tChnMod2::ChClose() {
    if (ready_ == kStateClosed) return;
    tImpl& m = *impl_;
    if (m.LowerMissing(&TChnVirt::ChSetResult)) return;
    // While opening, the layer below may be neither open nor connected yet.
    if (!m.OpeningBelow()) {
        next_->ChDisConnect();
        if (!m.WaitLower(kStateOpen, kCloseError)) return;
    }
    next_->ChClose();
    if (!m.WaitLower(kStateClosed, kCloseError)) return;
    m.DropPendingSend();
    ready_ = state_ = kStateClosed;
    m.connState = tModemState::Closed;
    m.hangUpFailures = 0;
    receiveReady_ = Word(tReceiveWord::Normal);
    m.carrier = m.carrierLost = m.carrierSeen = m.droppingCallAnswer = false;
}

void tChnMod2::ChConnect() {
    if (ready_ != kStateOpen) {
        ChSetResult(Code(kNotOpen));
        return;
    }
    impl_->connState = impl_->afterHangUp = tModemState::CycleStart;
    ready_ = kReadyConnecting;
    ChTick();
}

void tChnMod2::ChDisConnect() {
    if (ready_ == kStateClosed || ready_ == kStateOpen || impl_->OpeningBelow()) return;
    impl_->afterHangUp = tModemState::Open;
    impl_->connState = tModemState::HangUpStart;
    impl_->hangUpFailures = 0;
    ready_ = kReadyDisconnecting;
    ChTick();
}

std::uint16_t tChnMod2::ChState() {
    ChTick();
    return state_;
}

std::uint16_t tChnMod2::ChReady() {
    ChTick();
    return ready_;
}

void tChnMod2::ChTick() {
    const tBusyGuard guard(impl_->tickBusy);
    if (!guard.Entered()) return;
    RunSteps([this] { return impl_->ConnectStep(); });
}

// --- send machine --------------------------------------------------------------

void tChnMod2::ChSend(const void* data, std::uint16_t length) {
    if (ready_ != kStateConnected) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    if (length == 0) return;
    impl_->pendingData = static_cast<const std::uint8_t*>(data);
    impl_->pendingLength = length;
    sendReady_ = Word(tSendWord::Waiting);
    ChSendTick();
}

std::uint16_t tChnMod2::ChSendReady() {
    ChSendTick();
    return ready_ == kStateConnected ? sendReady_ : kNotReady;
}

void tChnMod2::ChSendFlush() {
    if (ready_ != kStateConnected) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    ChHWSendFlush();
    impl_->DropPendingSend();
}

void tChnMod2::tImpl::DropPendingSend() {
    pendingData = nullptr;
    pendingLength = 0;
    self.sendReady_ = Word(tSendWord::Idle);
}

void tChnMod2::ChSendTick() {
    const tBusyGuard guard(impl_->sendTickBusy);
    if (!guard.Entered()) return;
    // A block waits only on a connected layer; a disconnect in progress must
    // never be turned into a redial by the data path.
    if (ready_ != kStateConnected) return;
    RunSteps([this] { return impl_->SendStep(); });
}

// One step of the send machine; true when the next runs at once.
bool tChnMod2::tImpl::SendStep() {
    switch (static_cast<tSendWord>(self.sendReady_)) {
        case tSendWord::Waiting:
            return HandOverPending();
        case tSendWord::Sending:
            return SendFinishedOrRequeued();
        default:
            return false;
    }
}

bool tChnMod2::tImpl::HandOverPending() {
    if (master) {
        if (self.ChReady() != kStateConnected || connState != tModemState::Connected) return false;
    } else if (!CarrierOn()) {
        self.ChSendFlush();
        carrierLost = true;
        self.ChSetSendResult(self.Code(kErrNotCD));
        return false;
    }
    self.ChHWSend(pendingData, pendingLength);
    self.sendReady_ = Word(tSendWord::Sending);
    return true;
}

// True only when a MASTER lost the carrier mid-block and queued it again.
bool tChnMod2::tImpl::SendFinishedOrRequeued() {
    if (self.ChHWSendReady() == 0) {
        DropPendingSend();
        return false;
    }
    if (CarrierOn()) return false;
    carrier = false;
    carrierLost = true;
    connState = tModemState::HangUpStart;
    afterHangUp = tModemState::CycleStart;
    if (master) {
        self.sendReady_ = Word(tSendWord::Waiting);
        return true;
    }
    self.ChSetSendResult(self.Code(kErrNotCD));
    DropPendingSend();
    return false;
}

// --- receive machine -------------------------------------------------------------

void tChnMod2::ChReceiveTick() {
    tImpl& m = *impl_;
    const tBusyGuard guard(m.receiveTickBusy);
    if (!guard.Entered()) return;
    switch (static_cast<tReceiveWord>(receiveReady_)) {
        case tReceiveWord::Idle:
        case tReceiveWord::Normal:
            // Only a connecting or connected layer rebuilds its line.
            if (ready_ != kStateConnected && ready_ != kReadyConnecting) return;
            if (!m.ReceiveCarrierGone()) return;
            ChHWReceiveFlush();
            m.carrier = false;
            m.connState = tModemState::HangUpStart;
            m.afterHangUp = tModemState::CycleStart;
            receiveReady_ = Word(tReceiveWord::Blocked);
            [[fallthrough]];
        case tReceiveWord::Blocked:
            if (ChReady() == kStateConnected && m.connState == tModemState::Connected) {
                receiveReady_ = Word(tReceiveWord::Normal);
            }
            return;
    }
}

bool tChnMod2::tImpl::ReceiveCarrierGone() {
    if (droppingCallAnswer) droppingCallAnswer = !DropCallAnswer();
    if (master) return carrierLost || !CarrierOn();
    carrier = CarrierOn();
    if (carrier && !carrierSeen) {
        carrierSeen = true;
        StartDroppingCallAnswer();
        droppingCallAnswer = !DropCallAnswer();
    }
    if (!carrierLost && (carrier || !carrierSeen)) return false;
    carrierLost = true;
    return true;
}

std::uint16_t tChnMod2::ChReceiveReady() {
    ChReceiveTick();
    if (!impl_->DataOpen() || !impl_->carrier || impl_->droppingCallAnswer) return kNotReady;
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult)) return kNotReady;
    const std::uint16_t ready = next_->ChReceiveReady();
    ChSetReceiveResult(next_->ChReceiveResult());
    return ready;
}

void tChnMod2::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!impl_->DataOpen()) {
        ChSetReceiveResult(Code(kNotConnect));
        return;
    }
    if (receiveBuffer_ == nullptr) {
        ChSetReceiveResult(Code(kGlobalError));
        return;
    }
    bool error = false;
    while (!error && length < receiveSize_ && ChReceiveReady() == 0) {
        receiveBuffer_[length] = ChReceiveChar();
        error = ChReceiveResult() != 0;
        ++length;
    }
    if (error) ChSetReceiveResult(Code(kGlobalError));
}

std::uint8_t tChnMod2::ChReceiveChar() {
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult)) return 0;
    if (!impl_->DataOpen()) {
        ChSetReceiveResult(Code(kNotConnect));
        return 0;
    }
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void tChnMod2::ChReceiveFlush() {
    if (impl_->LowerMissing(&TChnVirt::ChSetReceiveResult)) return;
    if (!impl_->DataOpen()) {
        ChSetReceiveResult(Code(kNotConnect));
        return;
    }
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
}

// --- result texts -------------------------------------------------------------------

std::string tChnMod2::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!OwnClass(code) || !text.empty()) return text;
    return ResultTextOf(kResultTexts, static_cast<std::uint8_t>(code & 0xFF));
}

}  // namespace wirelab
