// The modem layer's parameters, its reach into the layer below, opening and
// closing, and the data path; the AT engine and the connection machine have
// files of their own (ChnMod2At.cpp, ChnMod2Dial.cpp).
#include "channels/ChnMod2.h"

#include <algorithm>
#include <string_view>

#include "channels/BusyGuard.h"
#include "channels/Tokenizer.h"

namespace wirelab {

namespace {

constexpr std::string_view kKeys =
    "MAS|HWI|HWH|REP|SFC|I1S|I2S|I3S|PNS|PNN|OKS|ERS|COS|BUS|NCS|SHS|HUS|"
    "DES|DIL|DIH|DHL|DHH|DI1|DI2|DI3|DBU|QAT|QCA|QD1|QD2|QD3|";
enum tWordKey { kMAS = 1, kHWI, kHWH, kREP, kSFC };
constexpr int kFirstTextKey = kSFC + 1;
constexpr int kFirstTimingKey = kFirstTextKey + tChnMod2::kTextCount;

constexpr std::size_t kTextLength = 40;
constexpr std::size_t kResultTextLength = 40;

// A layer below that never reports the wanted state must not hang the caller:
// nothing below can make progress inside one call anyway.
constexpr int kLowerWaitPolls = 100;

constexpr std::array<std::int32_t, tChnMod2::kTimingCount> kTimingDefaults = {
    2000, 2000, 5000, 2000, 5000, 2000, 500, 500, 60000, 500, 5000, 10000, 5000, 5000};
constexpr std::array<const char*, tChnMod2::kTextCount> kTextDefaults = {
    "ATZ", "", "", "ATD", "", "OK", "ERROR", "CONNECT", "BUSY", "NO CARRIER", "+++", "ATH"};

struct tResultText {
    std::uint8_t number;
    const char* text;
};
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

bool ReadOnOff(const std::string& word, bool& setting) {
    if (word != "ON" && word != "OFF") return false;
    setting = word == "ON";
    return true;
}

}  // namespace

tChnMod2::tChnMod2() : timing_(kTimingDefaults) {
    SetTypeName("MOD2");
    SetParamKeys(kKeys);
    sendReady_ = static_cast<std::uint16_t>(tSendWord::Idle);
    std::copy(kTextDefaults.begin(), kTextDefaults.end(), text_.begin());
}

// The stopwatch and the job record are members and go with the object.
tChnMod2::~tChnMod2() = default;

// --- parameters --------------------------------------------------------------

tChnResult tChnMod2::ChSetParamItem(const std::string& key, tCmd& cmd) {
    const int index = KeyIndex(key, kKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    if (index < kFirstTextKey) return SetWordKey(index, cmd);
    if (index < kFirstTimingKey) {
        text_[index - kFirstTextKey] = cmd.NextQuoted().substr(0, kTextLength);
        return 0;
    }
    std::int32_t value = 0;
    bool error = false;
    cmd.NextInt(value, error);
    if (error) return Code(kParamStringError);
    timing_[index - kFirstTimingKey] = value;
    return 0;
}

tChnResult tChnMod2::SetWordKey(int index, tCmd& cmd) {
    bool accepted = false;
    if (index == kREP) {
        std::int32_t value = 0;
        bool error = false;
        cmd.NextInt(value, error);
        accepted = !error && value >= 0 && value <= 255;
        if (accepted) repeat_ = static_cast<std::uint8_t>(value);
        return accepted ? 0 : Code(kParamStringError);
    }
    const std::string word = cmd.NextUpWord();
    switch (index) {
        case kMAS:
            accepted = word == "MASTER" || word == "SLAVE";
            if (accepted) master_ = word == "MASTER";
            break;
        case kHWI:
            accepted = ReadOnOff(word, hwInit_);
            break;
        case kHWH:
            accepted = ReadOnOff(word, hwHangUp_);
            break;
        case kSFC:
            accepted = SetFlowLine(word);
            break;
        default:
            break;
    }
    return accepted ? 0 : Code(kParamStringError);
}

bool tChnMod2::SetFlowLine(const std::string& word) {
    if (word.empty()) return false;
    if (word[0] == 'N' || word[0] == '0') {
        flowLine_ = tFlowLine::None;
    } else if (word == "CTS" || word[0] == '1') {
        flowLine_ = tFlowLine::CTS;
    } else if (word == "DSR" || word[0] == '2') {
        flowLine_ = tFlowLine::DSR;
    } else {
        return false;
    }
    return true;
}

void tChnMod2::ChGetParam(const std::string& selector, std::string& text) {
    text.clear();
    if (selector.empty() || selector == "1") {
        RenderFlags(text);
    } else if (selector == "2") {
        RenderTexts(text);
    } else if (selector == "3") {
        RenderTimings(text);
    }
}

void tChnMod2::RenderFlags(std::string& text) const {
    static constexpr const char* kFlowNames[] = {"N", "CTS", "DSR"};
    text += "NAM=" + Name();
    text += std::string(" MAS=") + (master_ ? "MASTER" : "SLAVE");
    text += std::string(" HWI=") + OnOff(hwInit_);
    text += std::string(" HWH=") + OnOff(hwHangUp_);
    text += " REP=" + IntText(repeat_);
    text += std::string(" SFC=") + kFlowNames[static_cast<int>(flowLine_)];
}

void tChnMod2::RenderTexts(std::string& text) const {
    for (int i = 0; i < kTextCount; ++i) {
        text += ' ';
        text += KeyName(kFirstTextKey + i);
        text += "='" + text_[i] + "'";
    }
}

void tChnMod2::RenderTimings(std::string& text) const {
    for (int i = 0; i < kTimingCount; ++i) {
        text += ' ';
        text += KeyName(kFirstTimingKey + i);
        text += "=" + IntText(timing_[i]);
    }
}

// --- numbered parameters -------------------------------------------------------

void tChnMod2::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (!OwnClass(cls)) {
        TChnVirt::ChSetBinParam(cls, number, value);
        return;
    }
    if (number >= kAtSend && number <= kAtReadAgain) {
        StartCallerJob(number, value);
        return;
    }
    if (number != bpModemLines && number != bpDTR && number != bpRTS) {
        ChSetResult(Code(kGlobalError));
        return;
    }
    if (LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChSetBinParam(next_->ClassNumber(), number,
                         number == bpModemLines ? (value & 0xFF) : value);
    ChSetResult(next_->ChResult());
}

void tChnMod2::StartCallerJob(std::uint16_t kind, std::intptr_t value) {
    const auto* caller = reinterpret_cast<const tAtCmdBuff*>(value);
    if (caller == nullptr) {
        ChSetResult(Code(kGlobalError));
        return;
    }
    AtStart(caller->Cmd, kind, caller->DelayBefore, caller->DelayAfter, caller->TimeOut);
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
        case kBpConnState:
            return static_cast<std::uint32_t>(connState_);
        case kBpAtState:
            return AtState();
        case kBpAtResult:
            return static_cast<std::uint32_t>(AtResult());
        default:
            ChSetResult(Code(kGlobalError));
            return 0;
    }
}

// --- the layer below, without the connected check -----------------------------

bool tChnMod2::LowerMissing(void (TChnVirt::*report)(tChnResult)) {
    if (next_ != nullptr) return false;
    (this->*report)(Code(kNextNotExists));
    return true;
}

bool tChnMod2::LowerClosed(void (TChnVirt::*report)(tChnResult)) {
    if (ready_ != 0) return false;
    (this->*report)(Code(kNotOpen));
    return true;
}

std::uint16_t tChnMod2::ChHWReceiveReady() {
    if (LowerMissing(&TChnVirt::ChSetReceiveResult) || LowerClosed(&TChnVirt::ChSetReceiveResult))
        return 1;
    const std::uint16_t ready = next_->ChReceiveReady();
    ChSetReceiveResult(next_->ChReceiveResult());
    return ready;
}

std::uint8_t tChnMod2::ChHWReceiveChar() {
    if (LowerMissing(&TChnVirt::ChSetReceiveResult) || LowerClosed(&TChnVirt::ChSetReceiveResult))
        return 0;
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void tChnMod2::ChHWReceiveFlush() {
    if (LowerMissing(&TChnVirt::ChSetReceiveResult) || LowerClosed(&TChnVirt::ChSetReceiveResult))
        return;
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
}

void tChnMod2::ChHWSend(const std::uint8_t* data, std::uint16_t length) {
    if (LowerMissing(&TChnVirt::ChSetSendResult) || LowerClosed(&TChnVirt::ChSetSendResult)) return;
    next_->ChSend(data, length);
    ChSetSendResult(next_->ChSendResult());
}

std::uint16_t tChnMod2::ChHWSendReady() {
    if (LowerMissing(&TChnVirt::ChSetSendResult)) return 0;
    if (LowerClosed(&TChnVirt::ChSetSendResult)) return 1;
    const std::uint16_t ready = next_->ChSendReady();
    ChSetSendResult(next_->ChSendResult());
    return ready;
}

void tChnMod2::ChHWSendFlush() {
    if (LowerMissing(&TChnVirt::ChSetSendResult) || LowerClosed(&TChnVirt::ChSetSendResult)) return;
    next_->ChSendFlush();
    ChSetSendResult(next_->ChSendResult());
}

void tChnMod2::ChHWSetLines(std::uint8_t mask) {
    if (LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChSetBinParam(next_->ClassNumber(), bpModemLines, mask);
    ChSetResult(next_->ChResult());
}

void tChnMod2::ChHWSetLinesInverted(std::uint8_t mask) {
    ChHWSetLines(static_cast<std::uint8_t>(mask ^ 0xFF));
}

std::uint8_t tChnMod2::ChHWModemStatus() {
    if (LowerMissing(&TChnVirt::ChSetResult)) return 0;
    const std::uint32_t status = next_->ChGetBinParam(next_->ClassNumber(), bpModemLines);
    ChSetResult(next_->ChResult());
    return static_cast<std::uint8_t>(status & 0xFF);
}

// --- result slots as the retry logic sees them ---------------------------------

bool tChnMod2::SlotsHoldError() {
    const tChnResult general = ChResult();
    const tChnResult receive = ChReceiveResult();
    const tChnResult send = ChSendResult();
    ChSetResult(general);
    ChSetReceiveResult(receive);
    ChSetSendResult(send);
    return general != 0 || receive != 0 || send != 0;
}

void tChnMod2::ClearSlots() {
    ChResult();
    ChReceiveResult();
    ChSendResult();
}

// --- opening and closing ----------------------------------------------------------

bool tChnMod2::LowerFailed() {
    const tChnResult result = next_->ChResult();
    ChSetResult(result);
    return result != 0;
}

bool tChnMod2::WaitLower(std::uint16_t wanted, std::uint8_t boundError) {
    for (int poll = 0; poll < kLowerWaitPolls; ++poll) {
        if (LowerFailed()) return false;
        if (next_->ChReady() == wanted) return !LowerFailed();
    }
    ChSetResult(Code(boundError));
    return false;
}

void tChnMod2::ChOpen() {
    if (ready_ != 0) {
        ChSetResult(Code(kNotClose));
        return;
    }
    if (LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChOpen();
    if (!WaitLower(1, kOpenError)) return;
    next_->ChConnect();
    if (!WaitLower(2, kOpenError)) return;
    carrierLost_ = false;
    ready_ = state_ = 1;
    connState_ = tModemState::Open;
}

void tChnMod2::ChClose() {
    if (ready_ == 0) return;
    if (LowerMissing(&TChnVirt::ChSetResult)) return;
    next_->ChDisConnect();
    if (!WaitLower(1, kCloseError)) return;
    next_->ChClose();
    if (!WaitLower(0, kCloseError)) return;
    DropPendingSend();
    ready_ = state_ = 0;
    connState_ = tModemState::Closed;
    receiveReady_ = static_cast<std::uint16_t>(tReceiveWord::Normal);
    carrier_ = carrierLost_ = carrierSeen_ = false;
}

void tChnMod2::ChConnect() {
    if (ready_ != 1) {
        ChSetResult(Code(kNotOpen));
        return;
    }
    connState_ = afterHangUp_ = tModemState::CycleStart;
    ready_ = 10;
    ChTick();
}

void tChnMod2::ChDisConnect() {
    if (ready_ <= 1) return;
    afterHangUp_ = tModemState::Open;
    connState_ = tModemState::HangUpStart;
    ready_ = 30;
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
    const tBusyGuard guard(tickBusy_);
    if (!guard.Entered()) return;
    while (ConnectStep()) {
    }
}

// --- send machine --------------------------------------------------------------

void tChnMod2::ChSend(const void* data, std::uint16_t length) {
    if (ready_ != 2) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    if (length == 0) return;
    pendingData_ = static_cast<const std::uint8_t*>(data);
    pendingLength_ = length;
    sendReady_ = static_cast<std::uint16_t>(tSendWord::Waiting);
    ChSendTick();
}

std::uint16_t tChnMod2::ChSendReady() {
    ChSendTick();
    return ready_ == 2 ? sendReady_ : 1;
}

void tChnMod2::ChSendFlush() {
    if (ready_ != 2) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    ChHWSendFlush();
    DropPendingSend();
}

void tChnMod2::DropPendingSend() {
    pendingData_ = nullptr;
    pendingLength_ = 0;
    sendReady_ = static_cast<std::uint16_t>(tSendWord::Idle);
}

void tChnMod2::ChSendTick() {
    const tBusyGuard guard(sendTickBusy_);
    if (!guard.Entered()) return;
    // A block waits only on a connected layer; a disconnect in progress must
    // never be turned into a redial by the data path.
    if (ready_ != 2) return;
    for (;;) {
        switch (static_cast<tSendWord>(sendReady_)) {
            case tSendWord::Waiting:
                if (!HandOverPending()) return;
                break;
            case tSendWord::Sending:
                if (!SendFinishedOrRequeued()) return;
                break;
            default:
                return;
        }
    }
}

bool tChnMod2::HandOverPending() {
    if (master_) {
        if (ChReady() != 2 || connState_ != tModemState::Connected) return false;
    } else if (!CarrierOn()) {
        ChSendFlush();
        carrierLost_ = true;
        ChSetSendResult(Code(kErrNotCD));
        return false;
    }
    ChHWSend(pendingData_, pendingLength_);
    sendReady_ = static_cast<std::uint16_t>(tSendWord::Sending);
    return true;
}

// True only when a MASTER lost the carrier mid-block and queued it again.
bool tChnMod2::SendFinishedOrRequeued() {
    if (ChHWSendReady() == 0) {
        DropPendingSend();
        return false;
    }
    if (CarrierOn()) return false;
    carrier_ = false;
    carrierLost_ = true;
    connState_ = tModemState::HangUpStart;
    afterHangUp_ = tModemState::CycleStart;
    if (master_) {
        sendReady_ = static_cast<std::uint16_t>(tSendWord::Waiting);
        return true;
    }
    ChSetSendResult(Code(kErrNotCD));
    DropPendingSend();
    return false;
}

// --- receive machine -------------------------------------------------------------

void tChnMod2::ChReceiveTick() {
    const tBusyGuard guard(receiveTickBusy_);
    if (!guard.Entered()) return;
    switch (static_cast<tReceiveWord>(receiveReady_)) {
        case tReceiveWord::Idle:
        case tReceiveWord::Normal:
            // Only a connecting or connected layer rebuilds its line.
            if ((ready_ != 2 && ready_ != 10) || !ReceiveCarrierGone()) return;
            ChHWReceiveFlush();
            carrier_ = false;
            connState_ = tModemState::HangUpStart;
            afterHangUp_ = tModemState::CycleStart;
            receiveReady_ = static_cast<std::uint16_t>(tReceiveWord::Blocked);
            [[fallthrough]];
        case tReceiveWord::Blocked:
            if (ChReady() == 2 && connState_ == tModemState::Connected) {
                receiveReady_ = static_cast<std::uint16_t>(tReceiveWord::Normal);
            }
            return;
    }
}

bool tChnMod2::ReceiveCarrierGone() {
    if (master_) return carrierLost_ || !CarrierOn();
    carrier_ = CarrierOn();
    if (carrier_ && !carrierSeen_) {
        carrierSeen_ = true;
        DropCallAnswer();
    }
    if (!carrierLost_ && (carrier_ || !carrierSeen_)) return false;
    carrierLost_ = true;
    return true;
}

std::uint16_t tChnMod2::ChReceiveReady() {
    ChReceiveTick();
    if (!DataOpen() || !carrier_) return 1;
    if (LowerMissing(&TChnVirt::ChSetReceiveResult)) return 1;
    const std::uint16_t ready = next_->ChReceiveReady();
    ChSetReceiveResult(next_->ChReceiveResult());
    return ready;
}

void tChnMod2::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!DataOpen()) {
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
    if (LowerMissing(&TChnVirt::ChSetReceiveResult)) return 0;
    if (!DataOpen()) {
        ChSetReceiveResult(Code(kNotConnect));
        return 0;
    }
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void tChnMod2::ChReceiveFlush() {
    if (LowerMissing(&TChnVirt::ChSetReceiveResult)) return;
    if (!DataOpen()) {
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
    const auto number = static_cast<std::uint8_t>(code & 0xFF);
    for (const tResultText& entry : kResultTexts) {
        if (entry.number == number) return std::string(entry.text).substr(0, kResultTextLength);
    }
    return {};
}

}  // namespace wirelab
