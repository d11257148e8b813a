#include "channels/serial/ChnCom.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "channels/core/BusyGuard.h"
#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

// Besides the line keys of channels/serial/LineKeys.h.
constexpr const char* kComKeys = "COM|ADD|IRQ|LRB|RS1|RS2|REC|DEV|";
enum tComKey { kCom = 1, kAdd, kIrq, kLrb, kRs1, kRs2, kRec, kDev };

// Legacy base addresses of COM1..COM8; only shown again.
constexpr std::array<std::uint16_t, 8> kPortTable{0x3F8, 0x2F8, 0x3E8, 0x3E0,
                                                  0x2F0, 0x2E8, 0x2E0, 0x260};

int PortOfAddress(std::uint16_t address) {
    const auto found = std::find(kPortTable.begin(), kPortTable.end(), address);
    return found == kPortTable.end() ? 0 : static_cast<int>(found - kPortTable.begin()) + 1;
}

bool ReadRec(tCmd& cmd, tChnCom::tRec& rec) {
    const std::string word = cmd.NextUpWord();
    if (word == "ON")
        rec = tChnCom::tRec::On;
    else if (word == "OFF")
        rec = tChnCom::tRec::Off;
    else if (word == "OFF2")
        rec = tChnCom::tRec::Off2;
    else
        return false;
    return true;
}

const char* RecText(tChnCom::tRec rec) {
    switch (rec) {
        case tChnCom::tRec::On:
            return "ON";
        case tChnCom::tRec::Off2:
            return "OFF2";
        case tChnCom::tRec::Off:
            break;
    }
    return "OFF";
}

std::string HexAddress(std::uint16_t address) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(address));
    return std::string("$") + hex;
}

constexpr tLayerInfo kInfo{.typeName = "COM", .type = &typeid(tChnCom)};

}  // namespace

tChnCom::tChnCom() : baseAddress_(kPortTable[0]) {
    Describe(kInfo);
    SetParamKeys(kComKeys + std::string(tLineKeys::kKeys));
}

tChnCom::~tChnCom() {
    ReleasePort();
}

// --- parameters -------------------------------------------------------------

tChnResult tChnCom::ChSetParamItem(const std::string& key, tCmd& cmd) {
    if (key == "|") return TChnVirt::ChSetParamItem(key, cmd);
    if (const auto read = lineKeys_.Read(key, cmd)) return *read ? 0 : Code(kParamStringError);
    const int index = KeyIndex(key, kComKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    return ApplyKey(index, cmd);
}

tChnResult tChnCom::ApplyKey(int index, tCmd& cmd) {
    bool applied = false;
    switch (static_cast<tComKey>(index)) {
        case kCom: {
            std::size_t number = 0;
            applied = ReadInt(cmd, 1, static_cast<std::int32_t>(kPortTable.size()), number);
            if (applied) SetAddress(kPortTable[number - 1]);
            break;
        }
        case kAdd: {
            std::uint16_t address = 0;
            applied = ReadInt(cmd, 0, 0xFFFF, address);
            if (applied) SetAddress(address);
            break;
        }
        case kIrq:
            applied = ReadInt(cmd, 0, 7, irq_);
            break;
        case kLrb: {
            std::size_t size = 0;
            // 0, as ChGetParam renders "no layer buffer", reads back as none.
            applied = ReadInt(cmd, 0, kMaxLayerBuffer, size);
            if (!applied) break;
            // Bytes read ahead go with the old buffer.
            SetLayerBuffer(size);
            readPos_ = endPos_ = 0;
            break;
        }
        case kRs1:
            applied = ReadInt(cmd, INT32_MIN, INT32_MAX, rs1_);
            break;
        case kRs2:
            applied = ReadInt(cmd, INT32_MIN, INT32_MAX, rs2_);
            break;
        case kRec:
            applied = ReadRec(cmd, rec_);
            break;
        case kDev: {
            std::string device = cmd.NextQuoted();
            applied = !device.empty();
            if (applied) device_ = std::move(device);
            break;
        }
    }
    return applied ? tChnResult{0} : Code(kParamStringError);
}

void tChnCom::SetAddress(std::uint16_t address) {
    baseAddress_ = address;
    portNumber_ = static_cast<std::uint8_t>(PortOfAddress(address));
    device_.clear();
}

void tChnCom::ChGetParam(const std::string&, std::string& text) {
    const int port = PortOfAddress(baseAddress_);
    text = "NAM=" + Name();
    text += port != 0 ? " COM=" + IntText(port) : " ADD=" + HexAddress(baseAddress_);
    text += " IRQ=" + IntText(irq_);
    text += lineKeys_.FramingText();
    text += " LRB=" + IntText(static_cast<std::int32_t>(layerBuffer_.size()));
    text += " RS1=" + IntText(rs1_);
    text += " RS2=" + IntText(rs2_);
    text += std::string(" REC=") + RecText(rec_);
    text += lineKeys_.LinesText();
    if (!device_.empty()) text += " DEV=" + Quoted(device_);
    ChSetResult(0);
}

// --- numbered parameters ----------------------------------------------------

bool tChnCom::Dtr(bool on) {
    return port_ && port_->SetDtr(on) == tPortStatus::Ok;
}
bool tChnCom::Rts(bool on) {
    return port_ && port_->SetRts(on) == tPortStatus::Ok;
}

void tChnCom::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (OwnClass(cls) && number == bpBreak) return AskBreak(value);
    const tLineSet set = LineSetOf(number);
    if (!OwnClass(cls) || set == tLineSet::None) return TChnVirt::ChSetBinParam(cls, number, value);
    if (!DriveLines(
            set, value, [this](bool on) { return Dtr(on); }, [this](bool on) { return Rts(on); }))
        ChSetResult(Code(kGlobalError));
}

std::uint32_t tChnCom::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (OwnClass(cls) && number == bpBreak) return breakMs_ != 0 ? 1 : 0;
    if (!OwnClass(cls) || !IsModemQuery(number)) return TChnVirt::ChGetBinParam(cls, number);
    std::uint8_t bits = 0;
    if (!port_ || port_->ModemStatus(bits) != tPortStatus::Ok) {
        ChSetResult(Code(kGlobalError));
        return 0;
    }
    return ModemQueryValue(number, bits);
}

// A message on its way is sent first, as tcsendbreak drains before it breaks.
void tChnCom::AskBreak(std::intptr_t ms) {
    if (!Connected() || !port_ || !BreakDurationValid(ms)) return ChSetResult(Code(kGlobalError));
    if (breakMs_ != 0) return ChSetResult(Code(kNotSendReady));
    breakMs_ = static_cast<std::int32_t>(ms);
    if (sendState_ == tSendState::Idle && !StartBreak()) ChSetResult(Code(kGlobalError));
}

// False, with no break asked any more, when the driver refused it.
bool tChnCom::StartBreak() {
    if (port_->SetBreak(true) != tPortStatus::Ok) {
        breakMs_ = 0;
        return false;
    }
    timer_.Start();
    SetSendState(tSendState::Break);
    return true;
}

void tChnCom::EndBreak() {
    if (sendState_ == tSendState::Break && port_ && port_->SetBreak(false) != tPortStatus::Ok)
        ChSetSendResult(Code(kGlobalError));
    breakMs_ = 0;
    if (sendState_ == tSendState::Break) SetSendState(tSendState::Idle);
}

// --- open, connect, disconnect, close ---------------------------------------

void tChnCom::ChOpen() {
    if (ready_ != kStateClosed) return ChSetResult(Code(kNotClose));
    ready_ = state_ = kStateOpen;
}

void tChnCom::ChClose() {
    ReleasePort();
    if (ready_ != kStateClosed) {
        receiveReady_ = 1;
        SetSendState(tSendState::NotConnected);
        ready_ = state_ = kStateClosed;
    }
    portNumber_ = 0;
    device_.clear();
}

std::string tChnCom::DeviceName() const {
    if (!device_.empty()) return device_;
    if (portNumber_ == 0) return {};
    return ComPortPath(portNumber_);
}

std::string tChnCom::DevicePath() const {
    return DeviceName();
}

std::string tChnCom::SendLimit(std::span<const std::uint8_t> message) const {
    if (message.size() <= kPortQueueSize) return {};
    return MessageOfLength(message.size()) + " is longer than the serial port's queue of " +
           std::to_string(kPortQueueSize) + " bytes";
}

void tChnCom::ChConnect() {
    if (ready_ != kStateOpen) return ChSetResult(Code(kNotOpen));
    SetErrorDetail({});
    if (!SetUpPort()) {
        ReleasePort();
        return ChSetResult(Code(kConnectError));
    }
    ready_ = state_ = kStateConnected;
    SetSendState(tSendState::Idle);
}

bool tChnCom::ConnectFailed(std::string detail) {
    SetErrorDetail(std::move(detail));
    return false;
}

bool tChnCom::SetUpPort() {
    lineErrors_ = sendErrors_ = 0;
    readPos_ = endPos_ = 0;
    status_ = {};
    const std::string device = DeviceName();
    if (device.empty()) return ConnectFailed("no device: give COM=n or DEV='path'");
    tPortStatus status = tPortStatus::Failed;
    std::string reason;
    port_ = OpenSerialPort(device, status, reason);
    if (!port_) return ConnectFailed(reason);
    status = port_->Configure(lineKeys_.line);
    // " BD=250000 BIT=7 PAR=E STO=2" without its leading blank.
    if (status != tPortStatus::Ok)
        return ConnectFailed(device + ": " + lineKeys_.FramingText().substr(1) + ": " +
                             PortStatusText(status));
    status = port_->Purge(true, true);
    if (status != tPortStatus::Ok) return ConnectFailed(device + ": " + PortStatusText(status));
    if (!Dtr(!lineKeys_.dtrKeyOn) || !Rts(lineKeys_.RtsRaisedAtConnect()))
        return ConnectFailed(device + ": DTR and RTS refused");
    return true;
}

// Sends what was written, drops what was not, and lets the device go.
void tChnCom::ReleasePort() {
    if (!port_) return;
    EndBreak();
    port_->Drain();
    // After the drain a UART has sent everything; a pseudo-terminal still holds
    // what its far end has not read, and that stays for the far end.
    port_->Purge(true, false);
    port_.reset();
    pendingData_ = nullptr;
    pendingLength_ = 0;
}

void tChnCom::ChDisConnect() {
    ReleasePort();
    receiveReady_ = 1;
    SetSendState(tSendState::NotConnected);
    ready_ = state_ = kStateOpen;
}

// --- status query -----------------------------------------------------------

bool tChnCom::NotConnected(void (TChnVirt::*report)(tChnResult)) {
    if (Connected()) return false;
    (this->*report)(Code(kNotConnect));
    return true;
}

// A failed query counts as empty queues, so no caller waits on a dead device.
bool tChnCom::QueryStatus(void (TChnVirt::*report)(tChnResult)) {
    if (!port_ || port_->QueryStatus(status_) != tPortStatus::Ok) {
        status_ = {};
        (this->*report)(Code(kGlobalError));
        return false;
    }
    lineErrors_ |= status_.errors & kLineErrorMask;
    sendErrors_ |= status_.errors & kSendErrorMask;
    return true;
}

void tChnCom::ReceiveStatus() {
    QueryStatus(&TChnVirt::ChSetReceiveResult);
    if (lineErrors_ == 0) return;
    ChSetReceiveResult(Code(static_cast<std::uint8_t>(lineErrors_)));
    lineErrors_ = 0;
}

// Line errors stay for the receive side to report.
void tChnCom::SendStatus() {
    QueryStatus(&TChnVirt::ChSetSendResult);
    if (sendErrors_ == 0) return;
    ChSetSendResult(Code(kGlobalError));
    sendErrors_ = 0;
}

// --- sending ----------------------------------------------------------------

void tChnCom::SetSendState(tSendState state) {
    sendState_ = state;
    sendReady_ = static_cast<std::uint16_t>(state);
}

void tChnCom::ChSend(const void* data, std::uint16_t length) {
    if (NotConnected(&TChnVirt::ChSetSendResult) || length == 0) return;
    if (length > kPortQueueSize) return ChSetSendResult(Code(kGlobalError));
    if (breakMs_ != 0) return ChSetSendResult(Code(kNotSendReady));
    pendingData_ = static_cast<const std::uint8_t*>(data);
    pendingLength_ = length;
    SetSendState(tSendState::Requested);
    ChSendTick();
}

std::uint16_t tChnCom::ChSendReady() {
    if (!Connected()) return 1;
    ChSendTick();
    return sendReady_;
}

void tChnCom::ChSendTick() {
    const tBusyGuard guard(sendBusy_);
    if (!guard.Entered()) return;
    switch (sendState_) {
        case tSendState::Idle:
        case tSendState::NotConnected:
            break;
        case tSendState::Requested:
            timer_.Start();
            SetSendState(tSendState::Rs1Delay);
            [[fallthrough]];
        case tSendState::Rs1Delay: {
            if (!timer_.Elapsed(rs1_)) break;
            SendStatus();
            std::size_t written = 0;
            if (!port_ || port_->Write(pendingData_, pendingLength_, written) != tPortStatus::Ok ||
                written != pendingLength_)
                ChSetSendResult(Code(kGlobalError));
            pendingData_ = nullptr;
            pendingLength_ = 0;
            SetSendState(tSendState::Draining);
            [[fallthrough]];
        }
        case tSendState::Draining:
            SendStatus();
            if (status_.outQueue != 0) break;
            timer_.Start();
            SetSendState(tSendState::Rs2Delay);
            [[fallthrough]];
        case tSendState::Rs2Delay:
            if (timer_.Elapsed(rs2_)) SetSendState(tSendState::Idle);
            break;
        case tSendState::Break:
            if (timer_.Elapsed(breakMs_)) EndBreak();
            return;
    }
    if (sendState_ == tSendState::Idle && breakMs_ != 0 && !StartBreak())
        ChSetSendResult(Code(kGlobalError));
}

void tChnCom::ChSendFlush() {
    if (NotConnected(&TChnVirt::ChSetSendResult)) return;
    EndBreak();
    if (!port_ || port_->Purge(false, true) != tPortStatus::Ok) ChSetSendResult(Code(kGlobalError));
    pendingData_ = nullptr;
    pendingLength_ = 0;
    sendErrors_ = 0;
    SetSendState(tSendState::Idle);
}

// --- receiving --------------------------------------------------------------

std::size_t tChnCom::ReadInto(std::uint8_t* data, std::size_t capacity) {
    std::size_t got = 0;
    if (capacity == 0) return 0;
    if (!port_ || port_->Read(data, capacity, got) != tPortStatus::Ok) {
        ChSetReceiveResult(Code(kGlobalError));
        return 0;
    }
    return got;
}

std::uint16_t tChnCom::ChReceiveReady() {
    if (!Connected()) return 1;
    if (readPos_ < endPos_) return receiveReady_ = 0;
    ReceiveStatus();
    return receiveReady_ = status_.inQueue > 0 ? 0 : 1;
}

// Refills the layer buffer from its start; false when nothing came.
bool tChnCom::ReadAhead() {
    readPos_ = 0;
    endPos_ = ReadInto(layerBuffer_.data(), layerBuffer_.size());
    return endPos_ > 0;
}

std::uint8_t tChnCom::ChReceiveChar() {
    std::uint8_t byte = 0;
    tChnCom::ChReceiveBlock(&byte, 1);
    return byte;
}

std::uint16_t tChnCom::ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) {
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return 0;
    capacity = BlockRoom(capacity);
    if (capacity == 0) return 0;
    std::size_t count = 0;
    if (readPos_ < endPos_ || (capacity < layerBuffer_.size() && ReadAhead())) {
        count = std::min<std::size_t>(endPos_ - readPos_, capacity);
        std::memcpy(data, layerBuffer_.data() + readPos_, count);
        readPos_ += count;
    } else {
        count = ReadInto(data, capacity);
    }
    if (count == 0) ReceiveStatus();
    return static_cast<std::uint16_t>(count);
}

void tChnCom::ChWaitFds(std::vector<tWaitFd>& fds) {
    if (!port_) return;
    const tWaitFd wait = port_->Wait();
    if (wait.fd >= 0) fds.push_back(wait);
}

void tChnCom::ChReceive(std::uint16_t& length) {
    length = 0;
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    const std::size_t room = receiveBuffer_ != nullptr ? receiveSize_ : 0;
    if (readPos_ < endPos_) {
        endPos_ += ReadInto(layerBuffer_.data() + endPos_, layerBuffer_.size() - endPos_);
        const std::size_t count = std::min(endPos_ - readPos_, room);
        if (count > 0) std::memcpy(receiveBuffer_, layerBuffer_.data() + readPos_, count);
        readPos_ += count;
        if (readPos_ == endPos_) readPos_ = endPos_ = 0;
        length = static_cast<std::uint16_t>(count);
    } else {
        length = static_cast<std::uint16_t>(ReadInto(receiveBuffer_, room));
    }
    ReceiveStatus();
}

void tChnCom::ChReceiveFlush() {
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    readPos_ = endPos_ = 0;
    if (!port_ || port_->Purge(true, false) != tPortStatus::Ok)
        ChSetReceiveResult(Code(kGlobalError));
    lineErrors_ = 0;
}

// --- result texts -----------------------------------------------------------

std::string tChnCom::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!OwnClass(code) || !text.empty()) return text;
    return LineErrorText(code).substr(0, kResultTextLength);
}

}  // namespace wirelab
