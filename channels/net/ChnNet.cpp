#include "channels/net/ChnNet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "channels/core/BusyGuard.h"
#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

// Besides the line keys of channels/serial/LineKeys.h.
constexpr const char* kNetKeys = "HOS|POR|MOD|LRB|CTO|";
enum NetKey { kHost = 1, kPort, kMode, kLrb, kCto };

constexpr std::int32_t kMaxConnectTimeOut = 600000;
// A message of kPortQueueSize bytes of 0xFF doubles on the wire.
constexpr std::size_t kDataQueueSize = 2 * kPortQueueSize;
// Answers to a peer that negotiates and never reads stop here.
constexpr std::size_t kControlQueueSize = 4096;

static_assert(rfc2217::kLineErrors == (kLineOverrun | kLineParity | kLineFraming | kLineBreak),
              "NOTIFY-LINESTATE uses the line-error bits of the serial port");
static_assert(rfc2217::kModemLines == (kModemCTS | kModemDSR | kModemRI | kModemDCD),
              "NOTIFY-MODEMSTATE uses the modem status bits of the serial port");

constexpr tResultText kCodeTexts[] = {
    {tChnNet::kClosedByPeer, "Connection closed by peer"},
    {tChnNet::kRefused, "Connection refused"},
    {tChnNet::kConnectTimeOut, "Connect time-out"},
    {tChnNet::kHostNotFound, "Host not found"},
    {tChnNet::kUnreachable, "Host unreachable"},
    {tChnNet::kSettingRefused, "Line setting refused by server"},
    {tChnNet::kOptionRefused, "Telnet option refused by server"},
    {tChnNet::kTelnetError, "Telnet protocol error"},
};

bool ReadMode(tCmd& cmd, tChnNet::tMode& mode) {
    const std::string word = cmd.NextUpWord();
    if (word == "RFC2217")
        mode = tChnNet::tMode::Rfc2217;
    else if (word == "RAW")
        mode = tChnNet::tMode::Raw;
    else
        return false;
    return true;
}

std::uint8_t ParityValue(tParity parity) {
    switch (parity) {
        case tParity::None:
            return rfc2217::kParityNone;
        case tParity::Even:
            return rfc2217::kParityEven;
        case tParity::Odd:
            break;
    }
    return rfc2217::kParityOdd;
}

// The connect's own code for a link that failed to come up.
std::uint8_t ConnectCode(tNetStatus status) {
    switch (status) {
        case tNetStatus::Refused:
            return tChnNet::kRefused;
        case tNetStatus::NotFound:
            return tChnNet::kHostNotFound;
        case tNetStatus::Unreachable:
            return tChnNet::kUnreachable;
        case tNetStatus::Closed:
            return tChnNet::kClosedByPeer;
        default:
            return kConnectError;
    }
}

// Whether a server's message answers an awaited setting: SET-CONTROL answers
// carry the group of the value, and only outbound flow control is awaited.
bool Answers(const tComPortReply& reply, tComPort command) {
    if (reply.command != command) return false;
    return command != tComPort::SetControl || reply.value <= rfc2217::kLastOutboundFlow;
}

}  // namespace

tChnNet::tChnNet() {
    SetTypeName("NET");
    SetParamKeys(kNetKeys + std::string(tLineKeys::kKeys));
}

tChnNet::~tChnNet() {
    Release();
}

// --- parameters -------------------------------------------------------------

tChnResult tChnNet::ChSetParamItem(const std::string& key, tCmd& cmd) {
    if (key == "|") return TChnVirt::ChSetParamItem(key, cmd);
    if (const auto read = lineKeys_.Read(key, cmd)) return *read ? 0 : Code(kParamStringError);
    const int index = KeyIndex(key, kNetKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    return ApplyKey(index, cmd);
}

tChnResult tChnNet::ApplyKey(int index, tCmd& cmd) {
    bool applied = false;
    switch (static_cast<NetKey>(index)) {
        case kHost: {
            std::string host = cmd.NextQuoted();
            applied = !host.empty();
            if (applied) host_ = std::move(host);
            break;
        }
        case kPort:
            // 0, as a new layer renders "no port", reads back as none.
            applied = ReadInt(cmd, 0, 65535, port_);
            break;
        case kMode:
            applied = ReadMode(cmd, mode_);
            break;
        case kLrb: {
            std::size_t size = 0;
            applied = ReadInt(cmd, 0, kMaxLayerBuffer, size);
            if (applied) SetLayerBuffer(size);
            break;
        }
        case kCto:
            applied = ReadInt(cmd, 1, kMaxConnectTimeOut, connectTimeOut_);
            break;
    }
    return applied ? tChnResult{0} : Code(kParamStringError);
}

void tChnNet::ChGetParam(const std::string&, std::string& text) {
    text = "NAM=" + Name();
    if (!host_.empty()) text += " HOST=" + Quoted(host_);
    text += " PORT=" + IntText(port_);
    text += mode_ == tMode::Raw ? " MODE=RAW" : " MODE=RFC2217";
    text += lineKeys_.FramingText();
    text += " LRB=" + IntText(static_cast<std::int32_t>(layerBuffer_.size()));
    text += lineKeys_.LinesText();
    text += " CTO=" + IntText(connectTimeOut_);
    ChSetResult(0);
}

// --- numbered parameters ----------------------------------------------------

// Without a connection there is no line to drive.
bool tChnNet::DriveLine(std::uint8_t on, std::uint8_t off, bool raise) {
    if (!Connected() || !link_) return false;
    return mode_ == tMode::Raw || QueueControl(tComPort::SetControl, raise ? on : off);
}

void tChnNet::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    const tLineSet set = LineSetOf(number);
    if (!OwnClass(cls) || set == tLineSet::None) return TChnVirt::ChSetBinParam(cls, number, value);
    const bool driven = DriveLines(
        set, value,
        [this](bool raise) { return DriveLine(rfc2217::kDtrOn, rfc2217::kDtrOff, raise); },
        [this](bool raise) { return DriveLine(rfc2217::kRtsOn, rfc2217::kRtsOff, raise); });
    if (!driven) return ChSetResult(lostCode_ != 0 ? lostCode_ : Code(kGlobalError));
    Push();
}

std::uint32_t tChnNet::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (!OwnClass(cls) || !IsModemQuery(number)) return TChnVirt::ChGetBinParam(cls, number);
    // Notifications wait behind the data that came before them.
    Pump();
    if (!Connected() || !link_) {
        ChSetResult(lostCode_ != 0 ? lostCode_ : Code(kGlobalError));
        return 0;
    }
    return ModemQueryValue(number, modemBits_);
}

// --- open, connect, disconnect, close ---------------------------------------

void tChnNet::SetPhase(tPhase phase) {
    phase_ = phase;
    ready_ = static_cast<std::uint16_t>(phase);
    state_ = Connecting() ? kStateOpen : ready_;
}

bool tChnNet::Connecting() const {
    return phase_ == tPhase::Connecting || phase_ == tPhase::Negotiating ||
           phase_ == tPhase::Configuring;
}

void tChnNet::ChOpen() {
    if (ready_ != kStateClosed) return ChSetResult(Code(kNotClose));
    SetPhase(tPhase::Open);
}

void tChnNet::ChClose() {
    Release();
    if (ready_ == kStateClosed) return;
    receiveReady_ = 1;
    SetSendState(tSendState::NotConnected);
    SetPhase(tPhase::Closed);
}

void tChnNet::ChConnect() {
    if (phase_ != tPhase::Open) return ChSetResult(Code(kNotOpen));
    if (host_.empty() || port_ == 0) {
        SetErrorDetail(host_.empty() ? "no host given" : "no port given");
        return ChSetResult(Code(kConnectError));
    }
    Release();
    SetErrorDetail({});
    parser_ = tTelnetParser();
    options_ = tTelnetOptions();
    settingsSent_ = false;
    modemBits_ = 0;
    lineErrors_ = 0;
    telnetError_ = false;
    suspended_ = false;
    link_ = OpenNetLink(host_, port_);
    timer_.Start();
    SetPhase(tPhase::Connecting);
    ChTick();
}

void tChnNet::ChDisConnect() {
    Release();
    receiveReady_ = 1;
    SetSendState(tSendState::NotConnected);
    // As the serial port: open afterwards, whatever the state before.
    SetPhase(tPhase::Open);
}

// Hands on what the network takes now and lets the connection go.
void tChnNet::Release() {
    Push(false);
    link_.reset();
    lostCode_ = 0;
    control_.clear();
    data_.clear();
    midPair_ = false;
    DropInput();
}

void tChnNet::FailConnect(std::uint8_t number, const std::string& detail) {
    link_.reset();
    control_.clear();
    data_.clear();
    DropInput();
    SetErrorDetail(detail);
    SetPhase(tPhase::Open);
    ChSetResult(Code(number));
}

// --- the connect machine ----------------------------------------------------

void tChnNet::ChTick() {
    const tBusyGuard guard(tickBusy_);
    if (!guard.Entered()) return;
    if (Connecting()) return StepConnect();
    if (phase_ == tPhase::Connected && link_) {
        Push();
        Pump();
    }
}

void tChnNet::StepConnect() {
    switch (phase_) {
        case tPhase::Connecting: {
            const tNetStatus status = link_->PollConnect();
            if (status == tNetStatus::Pending) break;
            if (status != tNetStatus::Ok) {
                const std::string reason = link_->Reason();
                const std::string peer = link_->Peer();
                const std::uint8_t code = ConnectCode(status);
                if (code == kHostNotFound) return FailConnect(code, "host not found: " + host_);
                return FailConnect(code, "connect to " + peer + " failed: " + reason);
            }
            StartSession();
            if (!Connecting()) return;
            [[fallthrough]];
        }
        case tPhase::Negotiating:
        case tPhase::Configuring:
            Push();
            Pump();
            if (Connecting()) CheckOptions();
            break;
        default:
            return;
    }
    if (Connecting()) CheckTimeOut();
}

void tChnNet::StartSession() {
    if (mode_ == tMode::Raw) return BecomeConnected();
    options_.Start(control_);
    SetPhase(tPhase::Negotiating);
}

// The settings go out once the server runs the COM-PORT option; the link is
// ready when it has answered them and BINARY holds both ways.
void tChnNet::CheckOptions() {
    struct tRequired {
        tOptionState state;
        const char* name;
    };
    const tRequired required[] = {
        {options_.Local(telnet::kComPort), "COM-PORT-OPTION"},
        {options_.Local(telnet::kBinary), "BINARY (client to server)"},
        {options_.Remote(telnet::kBinary), "BINARY (server to client)"},
    };
    bool allAgreed = true;
    for (const tRequired& option : required) {
        if (option.state == tOptionState::No)
            return FailConnect(kOptionRefused, link_->Peer() + " refuses " + option.name);
        allAgreed = allAgreed && option.state == tOptionState::Yes;
    }
    if (!settingsSent_ && options_.Local(telnet::kComPort) == tOptionState::Yes) {
        SendSettings();
        Push();
    }
    if (!settingsSent_ || !allAgreed) return;
    const bool answered = std::none_of(awaited_.begin(), awaited_.end(),
                                       [](const tAwaited& setting) { return setting.pending; });
    if (answered) BecomeConnected();
}

void tChnNet::SendSettings() {
    const tLineSettings& line = lineKeys_.line;
    const tSetting settings[] = {
        {tComPort::SetBaudRate, line.baud, 4, true},
        {tComPort::SetDataSize, line.dataBits, 1, true},
        {tComPort::SetParity, ParityValue(line.parity), 1, true},
        {tComPort::SetStopSize, line.stopBits, 1, true},
        {tComPort::SetControl, rfc2217::kNoFlowControl, 1, true},
        // Servers without modem lines on the device (a pseudo-terminal) leave
        // these unanswered.
        {tComPort::SetControl, lineKeys_.dtrKeyOn ? rfc2217::kDtrOff : rfc2217::kDtrOn, 1, false},
        {tComPort::SetControl, lineKeys_.rtsKeyOn ? rfc2217::kRtsOff : rfc2217::kRtsOn, 1, false},
        {tComPort::SetLineStateMask, rfc2217::kLineErrors, 1, false},
        {tComPort::SetModemStateMask, 0xFF, 1, false},
        {tComPort::PurgeData, rfc2217::kPurgeBoth, 1, false},
    };
    std::size_t next = 0;
    for (const tSetting& setting : settings) {
        AppendComPort(control_, setting.command, setting.value, setting.width);
        if (setting.awaited) awaited_[next++] = {setting.command, setting.value, true};
    }
    settingsSent_ = true;
    SetPhase(tPhase::Configuring);
}

void tChnNet::CheckAnswer(const tComPortReply& reply) {
    for (tAwaited& setting : awaited_) {
        if (!setting.pending || !Answers(reply, setting.command)) continue;
        if (reply.value != setting.value)
            return FailConnect(kSettingRefused, link_->Peer() + " answered " +
                                                    ComPortName(setting.command) + " " +
                                                    std::to_string(setting.value) + " with " +
                                                    std::to_string(reply.value));
        setting.pending = false;
        return;
    }
}

void tChnNet::CheckTimeOut() {
    if (!timer_.Elapsed(connectTimeOut_)) return;
    std::string waiting;
    switch (phase_) {
        case tPhase::Connecting:
            waiting = "the connection";
            break;
        case tPhase::Negotiating:
            waiting = "the Telnet options";
            break;
        default:
            for (const tAwaited& setting : awaited_)
                if (setting.pending) waiting += std::string(" ") + ComPortName(setting.command);
            waiting = waiting.empty() ? "BINARY" : "the answers to" + waiting;
            break;
    }
    FailConnect(kConnectTimeOut, "no answer from " + link_->Peer() + " within " +
                                     IntText(connectTimeOut_) + " ms: waiting for " + waiting);
}

// What came before the connect is dropped, as the serial port purges its
// queues when it connects; a raw link has no purge, and keeps it.
void tChnNet::BecomeConnected() {
    if (mode_ == tMode::Rfc2217) DropInput();
    SetPhase(tPhase::Connected);
    SetSendState(tSendState::Idle);
}

// --- the byte streams ---------------------------------------------------------

// Reads what the socket holds, as far as the received bytes have room and at
// most one queue's worth per call, so that a flooding peer cannot hold a tick.
void tChnNet::Pump() {
    if (!link_) return;
    if (inputPos_ == input_.size()) DropInput();
    if (inputPos_ > 0 && input_.size() >= kPortQueueSize) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(inputPos_));
        inputPos_ = 0;
    }
    std::uint8_t one = 0;
    std::uint8_t* buffer = layerBuffer_.empty() ? &one : layerBuffer_.data();
    const std::size_t chunk = layerBuffer_.empty() ? 1 : layerBuffer_.size();
    for (std::size_t budget = kPortQueueSize; budget > 0 && link_;) {
        // Telnet never makes more data bytes than it reads.
        const std::size_t room = kPortQueueSize - Waiting();
        if (room == 0) break;
        std::size_t got = 0;
        const tNetStatus status = link_->Read(buffer, std::min({chunk, room, budget}), got);
        if (status != tNetStatus::Ok) return Lose(status);
        if (got == 0) break;
        budget -= got;
        Take(buffer, got);
    }
    Push();
}

void tChnNet::Take(const std::uint8_t* bytes, std::size_t count) {
    if (mode_ == tMode::Raw) {
        input_.insert(input_.end(), bytes, bytes + count);
        return;
    }
    for (std::size_t i = 0; i < count && link_; ++i) TakeTelnet(bytes[i]);
}

void tChnNet::TakeTelnet(std::uint8_t byte) {
    switch (parser_.Feed(byte)) {
        case tTelnetEvent::None:
            return;
        case tTelnetEvent::Data:
            input_.push_back(parser_.DataByte());
            return;
        case tTelnetEvent::Negotiation: {
            const std::size_t before = control_.size();
            options_.Answer(parser_.Verb(), parser_.Option(), control_);
            if (control_.size() > kControlQueueSize) {
                control_.resize(before);
                return ProtocolError("a peer that never reads its answers");
            }
            break;
        }
        case tTelnetEvent::Subnegotiation:
            // Other options were refused; what the peer says about them is moot.
            if (parser_.Option() == telnet::kComPort) TakeReply(parser_);
            break;
        case tTelnetEvent::Error:
            return ProtocolError("a broken Telnet command");
    }
    // The connect ends at the very byte that completes it: data behind that
    // byte is the first data of the connection.
    if (Connecting() && link_) CheckOptions();
}

void tChnNet::TakeReply(const tTelnetParser& parser) {
    tComPortReply reply;
    switch (ParseComPortReply(parser.Payload(), parser.PayloadLength(), reply)) {
        case tReplyKind::Unknown:
            return;
        case tReplyKind::Broken:
            return ProtocolError("a broken COM-PORT message");
        case tReplyKind::Known:
            break;
    }
    switch (reply.command) {
        case tComPort::NotifyModemState:
            modemBits_ = static_cast<std::uint8_t>(reply.value & rfc2217::kModemLines);
            return;
        case tComPort::NotifyLineState:
            lineErrors_ |= reply.value & rfc2217::kLineErrors;
            return;
        case tComPort::FlowControlSuspend:
            suspended_ = true;
            return;
        case tComPort::FlowControlResume:
            suspended_ = false;
            return;
        default:
            if (phase_ == tPhase::Configuring) CheckAnswer(reply);
            return;
    }
}

// During the connect a protocol error ends it; afterwards the receive side
// reports it and the link stays.
void tChnNet::ProtocolError(const std::string& what) {
    const std::string detail = what + " from " + link_->Peer();
    if (Connecting()) return FailConnect(kTelnetError, detail);
    SetErrorDetail(detail);
    telnetError_ = true;
}

// False when the answers of a peer that never reads fill the queue.
bool tChnNet::QueueControl(tComPort command, std::uint8_t value) {
    const std::size_t before = control_.size();
    AppendComPort(control_, command, value, 1);
    if (control_.size() <= kControlQueueSize) return true;
    control_.resize(before);
    return false;
}

// Commands first, then data, each as far as the socket takes it now. A
// failure ends the link; a release, which ends it anyway, need not hear of it.
void tChnNet::Push(bool report) {
    if (!link_) return;
    tNetStatus status = tNetStatus::Ok;
    if (midPair_) status = WriteFront(data_, 1);
    if (status == tNetStatus::Ok && !midPair_) status = WriteFront(control_, control_.size());
    if (status == tNetStatus::Ok && !midPair_ && control_.empty() && !suspended_)
        status = WriteFront(data_, data_.size());
    if (status != tNetStatus::Ok && report) Lose(status);
}

// Writes up to count bytes from the front of queue.
tNetStatus tChnNet::WriteFront(std::vector<std::uint8_t>& queue, std::size_t count) {
    std::size_t written = 0;
    const tNetStatus status = link_->Write(queue.data(), count, written);
    if (status != tNetStatus::Ok) return status;
    if (&queue == &data_ && mode_ == tMode::Rfc2217) {
        // 0xFF stands in the data in pairs only: an odd run at the end of
        // what went out splits a pair.
        for (std::size_t i = 0; i < written; ++i)
            midPair_ = queue[i] == telnet::kIac ? !midPair_ : false;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(written));
    return tNetStatus::Ok;
}

// The connection went down: what arrived before stays to be received, the
// send side and the general result learn it at once.
void tChnNet::Lose(tNetStatus status) {
    const std::string peer = link_->Peer();
    const std::string reason = link_->Reason();
    if (Connecting())
        return FailConnect(ConnectCode(status),
                           status == tNetStatus::Closed
                               ? "connection closed by peer " + peer
                               : "connection to " + peer + " failed: " + reason);
    link_.reset();
    control_.clear();
    data_.clear();
    midPair_ = false;
    if (status == tNetStatus::Closed) {
        SetErrorDetail("connection closed by peer " + peer);
        lostCode_ = Code(kClosedByPeer);
    } else {
        SetErrorDetail("connection to " + peer + " failed: " + reason);
        lostCode_ = Code(kGlobalError);
    }
    if (sendState_ == tSendState::Sending) ChSetSendResult(lostCode_);
    SetSendState(tSendState::Idle);
    ChSetResult(lostCode_);
}

void tChnNet::DropInput() {
    input_.clear();
    inputPos_ = 0;
}

// --- status -----------------------------------------------------------------

bool tChnNet::NotConnected(void (TChnVirt::*report)(tChnResult)) {
    if (Connected()) return false;
    (this->*report)(Code(kNotConnect));
    return true;
}

// Errors in the order they are found; the lost connection once everything
// that came before it has been received.
void tChnNet::ReceiveStatus() {
    if (telnetError_) ChSetReceiveResult(Code(kTelnetError));
    if (lineErrors_ != 0) ChSetReceiveResult(Code(static_cast<std::uint8_t>(lineErrors_)));
    if (lostCode_ != 0 && Waiting() == 0) ChSetReceiveResult(lostCode_);
    telnetError_ = false;
    lineErrors_ = 0;
}

// --- sending ----------------------------------------------------------------

void tChnNet::SetSendState(tSendState state) {
    sendState_ = state;
    sendReady_ = static_cast<std::uint16_t>(state);
}

void tChnNet::ChSend(const void* data, std::uint16_t length) {
    if (NotConnected(&TChnVirt::ChSetSendResult)) return;
    if (lostCode_ != 0) return ChSetSendResult(lostCode_);
    if (length == 0) return;
    if (length > kPortQueueSize) return ChSetSendResult(Code(kGlobalError));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t before = data_.size();
    if (mode_ == tMode::Raw)
        data_.insert(data_.end(), bytes, bytes + length);
    else
        AppendTelnetData(data_, bytes, length);
    if (data_.size() > kDataQueueSize) {
        data_.resize(before);
        return ChSetSendResult(Code(kGlobalError));
    }
    SetSendState(tSendState::Sending);
    ChSendTick();
}

std::uint16_t tChnNet::ChSendReady() {
    if (!Connected()) return 1;
    ChSendTick();
    return sendReady_;
}

void tChnNet::ChSendTick() {
    const tBusyGuard guard(sendBusy_);
    if (!guard.Entered() || sendState_ != tSendState::Sending) return;
    Push();
    if (data_.empty() && sendState_ == tSendState::Sending) SetSendState(tSendState::Idle);
}

void tChnNet::ChSendFlush() {
    if (NotConnected(&TChnVirt::ChSetSendResult)) return;
    if (lostCode_ != 0) return ChSetSendResult(lostCode_);
    // The second half of a pair already begun must still go.
    data_.resize(midPair_ ? 1 : 0);
    if (mode_ == tMode::Rfc2217 && !QueueControl(tComPort::PurgeData, rfc2217::kPurgeTransmit))
        ChSetSendResult(Code(kGlobalError));
    Push();
    if (data_.empty()) SetSendState(tSendState::Idle);
}

// --- receiving --------------------------------------------------------------

std::uint16_t tChnNet::ChReceiveReady() {
    if (!Connected()) return 1;
    if (Waiting() > 0) return receiveReady_ = 0;
    Pump();
    ReceiveStatus();
    return receiveReady_ = Waiting() > 0 ? 0 : 1;
}

std::uint8_t tChnNet::ChReceiveChar() {
    std::uint8_t byte = 0;
    tChnNet::ChReceiveBlock(&byte, 1);
    return byte;
}

std::uint16_t tChnNet::ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) {
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return 0;
    capacity = BlockRoom(capacity);
    if (capacity == 0) return 0;
    if (Waiting() == 0) Pump();
    if (Waiting() == 0) {
        ReceiveStatus();
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(Waiting(), capacity);
    std::memcpy(data, input_.data() + inputPos_, count);
    inputPos_ += count;
    return static_cast<std::uint16_t>(count);
}

void tChnNet::ChReceive(std::uint16_t& length) {
    length = 0;
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    Pump();
    const std::size_t room = receiveBuffer_ != nullptr ? receiveSize_ : 0;
    const std::size_t count = std::min(Waiting(), room);
    if (count > 0) std::memcpy(receiveBuffer_, input_.data() + inputPos_, count);
    inputPos_ += count;
    length = static_cast<std::uint16_t>(count);
    ReceiveStatus();
}

void tChnNet::ChReceiveFlush() {
    if (NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    if (lostCode_ != 0) return ChSetReceiveResult(lostCode_);
    if (mode_ == tMode::Rfc2217 && !QueueControl(tComPort::PurgeData, rfc2217::kPurgeReceive))
        ChSetReceiveResult(Code(kGlobalError));
    Pump();
    DropInput();
    lineErrors_ = 0;
}

// --- result texts -----------------------------------------------------------

std::string tChnNet::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!OwnClass(code) || !text.empty()) return text;
    const auto number = static_cast<std::uint8_t>(code & 0xFF);
    if (std::string own = ResultTextOf(kCodeTexts, number); !own.empty()) return own;
    if (number > kLineErrorMask) return text;
    return LineErrorText(number).substr(0, kResultTextLength);
}

}  // namespace wirelab
