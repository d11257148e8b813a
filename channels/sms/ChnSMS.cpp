// The SMS layer's keys and rendering groups, its numbered parameters (the
// caller's AT job) and the channel operations; its use of the AT engine, the
// connect machine and the send machine with the message poll have files of
// their own (ChnSMSAt.cpp, ChnSMSConnect.cpp, ChnSMSTransfer.cpp).
#include "channels/sms/ChnSMS.h"

#include <algorithm>
#include <string_view>

#include "channels/core/BusyGuard.h"
#include "channels/core/Tokenizer.h"
#include "channels/sms/ChnSMSImpl.h"

namespace wirelab {

using namespace sms;

namespace {

constexpr std::string_view kKeys =
    "PIN|PUK|SCN|TXT|RRM|SFC|I1S|I2S|I3S|OKS|ERS|SHS|DES|DI1|DI2|DI3|DBP|DAP|DBM|QAT|QCA|QAS|QSS|"
    "LNG|QLP|";
constexpr int kKeyWidth = 4;  // three letters and the bar
enum tKey {
    kPin = 1,
    kPuk,
    kScn,
    kTxt,
    kRrm,
    kSfc,
    kFirstText,
    kFirstTime = kFirstText + kTextCount,
    kLng = kFirstTime + kTimeCount,
    kQlp,
};

constexpr std::size_t kPinLength = 8;
constexpr std::size_t kPukLength = 12;
constexpr std::size_t kScnLength = 16;
constexpr std::size_t kTextLength = 40;

std::string_view KeyName(int index) {
    return kKeys.substr(static_cast<std::size_t>(index - 1) * kKeyWidth, 3);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr tLayerInfo kInfo{.typeName = "SMS",
                           .type = &typeid(tChnSMS),
                           .data = tDataKind::Sms,
                           .largestMessage = 65535,
                           .recordSize = sizeof(tSmsMsg),
                           .wholeLengthKey = "LNG"};

}  // namespace

tChnSMS::tChnSMS() : impl_(std::make_unique<tImpl>(*this)) {
    Describe(kInfo);
    SetParamKeys(kKeys);
    sendReady_ = Word(tSend::Idle);
}

tChnSMS::~tChnSMS() = default;

std::string tChnSMS::PhoneIdentity() const {
    return impl_->identity;
}

std::string tChnSMS::ReceiveErrorDetail() const {
    return impl_->receiveErrorDetail;
}

std::string tChnSMS::SendErrorDetail() const {
    return impl_->sendErrorDetail;
}

// --- parameters ----------------------------------------------------------------

namespace {

// A SIM secret or number as the phone takes it: digits only, cut to its field.
bool ReadDigits(tCmd& cmd, std::size_t length, bool allowEmpty, std::string& value) {
    const std::string text = cmd.NextQuoted();
    if (!AllDigits(text) || (text.empty() && !allowEmpty)) return false;
    value = text.substr(0, length);
    return true;
}

// A new PIN or PUK is entered again even where the old one was refused.
bool ReadSecret(tCmd& cmd, std::size_t length, std::string& value, bool& refused) {
    const std::string old = value;
    const bool ok = ReadDigits(cmd, length, false, value);
    if (value != old) refused = false;
    return ok;
}

// Unlike the modem layer's, no digit forms.
bool ReadFlowControl(tCmd& cmd, tFlowLine& value) {
    const std::string word = cmd.NextUpWord();
    if (word == "CTS")
        value = tFlowLine::CTS;
    else if (word == "DSR")
        value = tFlowLine::DSR;
    else if (!word.empty() && word.front() == 'N')
        value = tFlowLine::None;
    else
        return false;
    return true;
}

// I1S..SHS are texts, DES..QSS times in ms.
bool ReadTextOrTime(tCmd& cmd, int index, tSettings& set) {
    if (index < kFirstTime) {
        set.texts[index - kFirstText] = cmd.NextQuoted().substr(0, kTextLength);
        return true;
    }
    return ReadInt(cmd, INT32_MIN, INT32_MAX, set.times[index - kFirstTime]);
}

const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

}  // namespace

tChnResult tChnSMS::ChSetParamItem(const std::string& key, tCmd& cmd) {
    const int index = KeyIndex(key, kKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    tSettings& set = impl_->set;
    bool ok = true;
    switch (index) {
        case kPin:
            ok = ReadSecret(cmd, kPinLength, set.pin, impl_->pinRefused);
            break;
        case kPuk:
            ok = ReadSecret(cmd, kPukLength, set.puk, impl_->pukRefused);
            break;
        case kScn:
            ok = ReadDigits(cmd, kScnLength, true, set.scn);
            break;
        case kTxt:
            ok = ReadOnOff(cmd, set.txt);
            break;
        case kRrm:
            ok = ReadOnOff(cmd, set.rrm);
            break;
        case kSfc:
            ok = ReadFlowControl(cmd, set.flowLine);
            break;
        case kLng:
            ok = ReadOnOff(cmd, set.lng);
            break;
        case kQlp:
            ok = ReadInt(cmd, 0, INT32_MAX, set.qlp);
            if (ok) impl_->parts.SetTimeOut(set.qlp);
            break;
        default:
            ok = ReadTextOrTime(cmd, index, set);
    }
    return ok ? 0 : Code(kParamStringError);
}

void tChnSMS::ChGetParam(const std::string& selector, std::string& text) {
    const tSettings& set = impl_->set;
    text.clear();
    if (selector.empty() || selector == "1") {
        text = "NAM=" + Name() + " SCN='" + set.scn + "' TXT=" + OnOff(set.txt) +
               " RRM=" + OnOff(set.rrm) + " SFC=" + FlowLineName(set.flowLine);
        // The long messages render only when on, with their time-out beside.
        if (set.lng) text += " LNG=ON QLP=" + IntText(set.qlp);
    } else if (selector == "2") {
        for (int t = 0; t < kTextCount; ++t)
            text += " " + std::string(KeyName(kFirstText + t)) + "='" + set.texts[t] + "'";
    } else if (selector == "3") {
        for (int t = 0; t < kTimeCount; ++t)
            text += " " + std::string(KeyName(kFirstTime + t)) + "=" + IntText(set.times[t]);
    }
}

// --- numbered parameters -------------------------------------------------------

namespace {

// While the machines run they use the one AT job themselves.
bool MachinesUseJob(std::uint16_t ready) {
    return ready != kStateClosed && ready != kStateOpen;
}

}  // namespace

void tChnSMS::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (!OwnClass(cls)) {
        TChnVirt::ChSetBinParam(cls, number, value);
        return;
    }
    if (number == bpSmsFlushParts) {
        impl_->parts.Flush();
        impl_->DrainParts();
        return;
    }
    // The job parameters carry a pointer in the value, as the channel interface has it.
    const auto* caller =
        reinterpret_cast<const tAtCmdBuff*>(value);  // NOLINT(performance-no-int-to-ptr)
    if (number < kSmsAtSend || number > kSmsAtReadAgain || caller == nullptr ||
        MachinesUseJob(ready_)) {
        ChSetResult(Code(kGlobalError));
        return;
    }
    impl_->AtStart(caller->Cmd, number, caller->DelayBefore, caller->DelayAfter, caller->TimeOut,
                   tOwner::Caller);
}

std::uint32_t tChnSMS::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (!OwnClass(cls)) return TChnVirt::ChGetBinParam(cls, number);
    const bool machines = MachinesUseJob(ready_);
    switch (number) {
        case bpSmsUndelivered:
            return static_cast<std::uint32_t>(impl_->ready.size() + impl_->parts.Waiting());
        case bpSmsAtStep:
            return machines ? static_cast<std::uint8_t>(impl_->at.CurrentStep()) : impl_->AtState();
        case bpSmsAtResult:
            return machines ? 0 : static_cast<std::uint32_t>(impl_->AtResult());
        default:
            ChSetResult(Code(kGlobalError));
            return 0;
    }
}

// --- states ----------------------------------------------------------------------

void tChnSMS::ChOpen() {
    if (ready_ != kStateClosed) {
        ChSetResult(Code(kNotClose));
    } else if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
    } else {
        next_->ChOpen();
        ready_ = Word(tReady::Opening);
        ChTick();
    }
}

void tChnSMS::ChClose() {
    if (ready_ == kStateClosed) return;
    if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
        return;
    }
    impl_->CancelAbandoned();
    next_->ChClose();
    ready_ = Word(tReady::DisconnectingBelow);
    ChTick();
}

void tChnSMS::ChConnect() {
    if (ready_ != kStateOpen) {
        ChSetResult(Code(kNotOpen));
    } else if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
    } else {
        ready_ = Word(tReady::InitStart);
        ChTick();
    }
}

void tChnSMS::ChDisConnect() {
    // Opening and closing the layer below are left to finish.
    const bool lowerBusy = ready_ >= Word(tReady::Opening) && ready_ < Word(tReady::InitStart);
    if (ready_ == kStateClosed || ready_ == kStateOpen || lowerBusy) return;
    if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
        return;
    }
    impl_->CancelAbandoned();
    receiveReady_ = Word(tPoll::Idle);
    ready_ = Word(tReady::Disconnect);
    ChTick();
}

std::uint16_t tChnSMS::ChState() {
    ChTick();
    return state_;
}

std::uint16_t tChnSMS::ChReady() {
    ChTick();
    return ready_;
}

void tChnSMS::ChTick() {
    const tBusyGuard guard(impl_->tickBusy);
    if (guard.Entered()) impl_->ConnectTick();
}

// --- sending ---------------------------------------------------------------------

void tChnSMS::ChSend(const void* data, std::uint16_t length) {
    if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    if (sendReady_ != Word(tSend::Idle)) {
        ChSetSendResult(Code(kNotSendReady));
        return;
    }
    tImpl& m = *impl_;
    // Messages travel as PDUs only: in text mode a PDU would reach the phone as
    // the text of a message to a wrong number.
    const bool accepted = data == nullptr ? m.Refuse("no message given")
                          : m.set.txt     ? m.Refuse("the phone takes messages in text mode only")
                          : m.set.lng     ? m.AcceptLong(data, length)
                                          : m.AcceptRecord(data, length);
    if (!accepted) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    sendReady_ = Word(tSend::Pending);
    ChSendTick();
}

std::uint16_t tChnSMS::ChSendReady() {
    ChSendTick();
    return Connected() ? sendReady_ : kNotReady;
}

void tChnSMS::ChSendFlush() {
    if (!Connected() || next_ == nullptr) {
        ChSetSendResult(Code(next_ == nullptr ? kNextNotExists : kNotConnect));
        return;
    }
    next_->ChSendFlush();
    ChSetSendResult(next_->ChSendResult());
    impl_->CancelAbandoned();
    sendReady_ = Word(tSend::Idle);
}

void tChnSMS::ChSendTick() {
    const tBusyGuard guard(impl_->sendBusy);
    if (guard.Entered() && Connected()) impl_->SendTick();
}

// --- receiving -------------------------------------------------------------------

std::uint16_t tChnSMS::ChReceiveReady() {
    ChReceiveTick();
    return Connected() ? receiveReady_ : kNotReady;
}

void tChnSMS::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!Connected()) {
        ChSetReceiveResult(Code(kNotConnect));
    } else if (!impl_->HasBuffer()) {  // NOLINT(bugprone-branch-clone): the checks keep their order
        ChSetReceiveResult(Code(kGlobalError));
    } else if (receiveReady_ != Word(tPoll::MessageReady)) {
        ChSetReceiveResult(Code(kNotReceiveReady));
    } else if (!impl_->HandOver()) {
        ChSetReceiveResult(Code(kGlobalError));
    } else {
        length = impl_->receivedLength;
        receiveReady_ = Word(tPoll::ChooseMemory);
    }
}

void tChnSMS::ChReceiveFlush() {
    if (next_ == nullptr) {
        if (!Connected()) ChSetReceiveResult(Code(kNotConnect));
        return;
    }
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
    receiveReady_ = Word(tPoll::ChooseMemory);
}

void tChnSMS::ChReceiveTick() {
    const tBusyGuard guard(impl_->receiveBusy);
    if (guard.Entered() && Connected()) impl_->ReceiveTick();
}

}  // namespace wirelab
