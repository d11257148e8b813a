#include "channels/net/ChnNet.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "channels/core/BusyGuard.h"
#include "channels/core/Timer.h"
#include "channels/core/Tokenizer.h"
#include "channels/net/NetLink.h"
#include "channels/net/Rfc2217.h"
#include "channels/serial/LineKeys.h"

namespace wirelab {

namespace {

// Besides the line keys of channels/serial/LineKeys.h.
constexpr const char* kNetKeys = "HOS|POR|MOD|LRB|CTO|";
enum NetKey { kHost = 1, kPort, kMode, kLrb, kCto };

constexpr std::int32_t kMaxConnectTimeOut = 600000;
// A message of kPortQueueSize bytes of 0xFF doubles on the wire.
constexpr std::size_t kDataQueueSize = 2 * kPortQueueSize;
// The longest a disconnect waits for the server to take what was sent.
constexpr std::chrono::milliseconds kFinishWait{2000};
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

// A line setting the connect sends, and whether its answer is awaited.
struct tSetting {
    tComPort command;
    std::uint32_t value;
    std::size_t width;  // bytes of the value
    bool awaited;
};

struct tAwaited {
    tComPort command;
    std::uint32_t value;
    bool pending;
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

// SET-CONTROL values of the flow control asked for, towards the device
// (awaited) and from it; an inbound 0 asks nothing, so a server is asked what
// it always was while FLO is unset.
struct tFlowValues {
    tFlowControl flow;
    std::uint8_t outbound;
    std::uint8_t inbound;
};

constexpr tFlowValues kFlowValues[] = {
    {tFlowControl::None, rfc2217::kNoFlowControl, 0},
    {tFlowControl::RtsCts, rfc2217::kHardwareFlowControl, rfc2217::kInboundHardware},
    {tFlowControl::XonXoff, rfc2217::kXonXoffFlowControl, rfc2217::kInboundXonXoff},
};

const tFlowValues& FlowValues(tFlowControl flow) {
    for (const tFlowValues& values : kFlowValues)
        if (values.flow == flow) return values;
    return kFlowValues[0];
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

constexpr tLayerInfo kInfo{.typeName = "NET", .type = &typeid(tChnNet)};

}  // namespace

// The keys, the connection with its queues, and the connect machine. The
// operations of the layer check their state and hand the work to these.
struct tChnNet::tImpl {
    explicit tImpl(tChnNet& layer) : self(layer) {}

    tChnNet& self;
    std::string host;
    std::uint16_t port = 0;
    tMode mode = tMode::Rfc2217;
    tLineKeys lineKeys;
    std::int32_t connectTimeOut = 5000;

    tPhase phase = tPhase::Closed;
    tTimer timer;
    std::atomic<std::uint32_t> tickBusy{0};
    std::atomic<std::uint32_t> sendBusy{0};
    std::unique_ptr<tNetLink> link;
    // The link went down while connected; every data operation reports it.
    tChnResult lostCode = 0;
    tTelnetParser parser;
    tTelnetOptions options;
    bool settingsSent = false;
    std::array<tAwaited, 5> awaited{};
    // Telnet commands and answers waiting for the socket; they may overtake
    // data, as a local port's modem lines overtake its output queue.
    std::vector<std::uint8_t> control;
    // The data waiting for the socket, 0xFF doubled in Telnet mode.
    std::vector<std::uint8_t> data;
    // The data written so far ends inside a doubled 0xFF: the second half
    // must go before any command.
    bool midPair = false;
    bool suspended = false;  // the server sent FLOWCONTROL-SUSPEND
    // LRB as given: the socket is read in blocks whatever it says.
    std::int32_t layerBufferKey = 0;
    // Bytes received and not yet handed up, from inputPos to inputEnd. The
    // socket is read straight behind them, and Telnet is taken out in place.
    std::array<std::uint8_t, kPortQueueSize> input{};
    std::size_t inputPos = 0;
    std::size_t inputEnd = 0;
    std::uint8_t modemBits = 0;
    std::uint32_t lineErrors = 0;
    bool telnetError = false;
    tSendState sendState = tSendState::NotConnected;
    // The break asked for, in ms; 0 none. It starts once the data before it has
    // gone to the network.
    std::int32_t breakMs = 0;

    tChnResult ApplyKey(int index, tCmd& cmd);
    void SetPhase(tPhase next);
    void SetSendState(tSendState state);
    bool NotConnected(void (TChnVirt::*report)(tChnResult));
    bool Connecting() const;
    // The link is up. The port goes by its own phase, never by the words the
    // base operations copy from a layer that a parameter text put below it.
    bool Up() const { return phase == tPhase::Connected; }
    bool DriveLine(std::uint8_t on, std::uint8_t off, bool raise);
    void AskBreak(std::intptr_t ms);
    bool StartBreak();
    void EndBreak();

    // connect
    void Start();
    void StepConnect();
    void StartSession();
    void SendSettings();
    void CheckOptions();
    void CheckAnswer(const tComPortReply& reply);
    void CheckTimeOut();
    void FailConnect(std::uint8_t number, const std::string& detail);
    void BecomeConnected();
    void Release();

    // the byte streams
    void Pump();
    void Take(std::size_t count);
    void TakeTelnet(std::uint8_t byte);
    void TakeReply(const tTelnetParser& from);
    void ProtocolError(const std::string& what);
    void Push(bool report = true);
    tNetStatus WriteFront(std::vector<std::uint8_t>& queue, std::size_t count);
    void Lose(tNetStatus status);
    bool QueueControl(tComPort command, std::uint8_t value);
    std::size_t Waiting() const { return inputEnd - inputPos; }
    bool OutputWaits() const {
        return midPair || !control.empty() || (!data.empty() && !suspended);
    }
    void DropInput();
    void ReceiveStatus();
};

tChnNet::tChnNet() : impl_(std::make_unique<tImpl>(*this)) {
    Describe(kInfo);
    SetParamKeys(kNetKeys + std::string(tLineKeys::kKeys));
}

tChnNet::~tChnNet() {
    impl_->Release();
}

// --- parameters -------------------------------------------------------------

tChnResult tChnNet::ChSetParamItem(const std::string& key, tCmd& cmd) {
    if (key == "|") return TChnVirt::ChSetParamItem(key, cmd);
    if (const auto read = impl_->lineKeys.Read(key, cmd))
        return *read ? 0 : Code(kParamStringError);
    const int index = KeyIndex(key, kNetKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    return impl_->ApplyKey(index, cmd);
}

tChnResult tChnNet::tImpl::ApplyKey(int index, tCmd& cmd) {
    bool applied = false;
    switch (static_cast<NetKey>(index)) {
        case kHost: {
            std::string name = cmd.NextQuoted();
            applied = !name.empty();
            if (applied) host = std::move(name);
            break;
        }
        case kPort:
            // 0, as a new layer renders "no port", reads back as none.
            applied = ReadInt(cmd, 0, 65535, port);
            break;
        case kMode:
            applied = ReadMode(cmd, mode);
            break;
        case kLrb: {
            applied = ReadInt(cmd, 0, kMaxLayerBuffer, layerBufferKey);
            break;
        }
        case kCto:
            applied = ReadInt(cmd, 1, kMaxConnectTimeOut, connectTimeOut);
            break;
    }
    return applied ? tChnResult{0} : self.Code(kParamStringError);
}

void tChnNet::ChGetParam(const std::string&, std::string& text) {
    text = "NAM=" + Name();
    if (!impl_->host.empty()) text += " HOST=" + Quoted(impl_->host);
    text += " PORT=" + IntText(impl_->port);
    text += impl_->mode == tMode::Raw ? " MODE=RAW" : " MODE=RFC2217";
    text += impl_->lineKeys.FramingText();
    text += " LRB=" + IntText(impl_->layerBufferKey);
    text += impl_->lineKeys.LinesText();
    text += " CTO=" + IntText(impl_->connectTimeOut);
    ChSetResult(0);
}

// --- numbered parameters ----------------------------------------------------

// Without a connection there is no line to drive.
bool tChnNet::tImpl::DriveLine(std::uint8_t on, std::uint8_t off, bool raise) {
    if (!Up() || !link) return false;
    return mode == tMode::Raw || QueueControl(tComPort::SetControl, raise ? on : off);
}

void tChnNet::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (OwnClass(cls) && number == bpBreak) return impl_->AskBreak(value);
    const tLineSet set = LineSetOf(number);
    if (!OwnClass(cls) || set == tLineSet::None) return TChnVirt::ChSetBinParam(cls, number, value);
    tImpl& p = *impl_;
    const bool driven = DriveLines(
        set, value,
        [&p](bool raise) { return p.DriveLine(rfc2217::kDtrOn, rfc2217::kDtrOff, raise); },
        [&p](bool raise) { return p.DriveLine(rfc2217::kRtsOn, rfc2217::kRtsOff, raise); });
    if (!driven) return ChSetResult(p.lostCode != 0 ? p.lostCode : Code(kGlobalError));
    p.Push();
}

std::uint32_t tChnNet::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (OwnClass(cls) && number == bpBreak) return impl_->breakMs != 0 ? 1 : 0;
    if (!OwnClass(cls) || !IsModemQuery(number)) return TChnVirt::ChGetBinParam(cls, number);
    tImpl& p = *impl_;
    // Until the link is up the lines are the last the server notified; the
    // connect reads on in its own steps.
    if (p.Connecting()) return ModemQueryValue(number, p.modemBits);
    // Notifications wait behind the data that came before them.
    p.Pump();
    if (!p.Up() || !p.link) {
        ChSetResult(p.lostCode != 0 ? p.lostCode : Code(kGlobalError));
        return 0;
    }
    return ModemQueryValue(number, p.modemBits);
}

void tChnNet::tImpl::AskBreak(std::intptr_t ms) {
    if (!BreakDurationValid(ms)) return self.ChSetResult(self.Code(kGlobalError));
    if (!Up() || !link) return self.ChSetResult(lostCode != 0 ? lostCode : self.Code(kGlobalError));
    if (mode == tMode::Raw) {
        self.SetErrorDetail("a raw link carries no break");
        return self.ChSetResult(self.Code(kGlobalError));
    }
    if (breakMs != 0) return self.ChSetResult(self.Code(kNotSendReady));
    breakMs = static_cast<std::int32_t>(ms);
    if (sendState == tSendState::Idle && !StartBreak()) self.ChSetResult(self.Code(kGlobalError));
}

// False, with no break asked any more, when a peer that never reads has filled
// the command queue.
bool tChnNet::tImpl::StartBreak() {
    if (!QueueControl(tComPort::SetControl, rfc2217::kBreakOn)) {
        breakMs = 0;
        return false;
    }
    timer.Start();
    SetSendState(tSendState::Break);
    Push();
    return true;
}

void tChnNet::tImpl::EndBreak() {
    const bool on = sendState == tSendState::Break;
    breakMs = 0;
    if (!on) return;
    SetSendState(tSendState::Idle);
    if (!link) return;
    if (!QueueControl(tComPort::SetControl, rfc2217::kBreakOff))
        self.ChSetSendResult(self.Code(kGlobalError));
    Push();
}

// --- open, connect, disconnect, close ---------------------------------------

void tChnNet::tImpl::SetPhase(tPhase next) {
    phase = next;
    self.ready_ = static_cast<std::uint16_t>(next);
    self.state_ = Connecting() ? kStateOpen : self.ready_;
}

bool tChnNet::tImpl::Connecting() const {
    return phase == tPhase::Connecting || phase == tPhase::Negotiating ||
           phase == tPhase::Configuring;
}

void tChnNet::ChOpen() {
    if (impl_->phase != tPhase::Closed) return ChSetResult(Code(kNotClose));
    impl_->SetPhase(tPhase::Open);
}

void tChnNet::ChClose() {
    impl_->Release();
    if (impl_->phase == tPhase::Closed) return;
    receiveReady_ = 1;
    impl_->SetSendState(tSendState::NotConnected);
    impl_->SetPhase(tPhase::Closed);
}

void tChnNet::ChConnect() {
    tImpl& p = *impl_;
    if (p.phase != tPhase::Open) return ChSetResult(Code(kNotOpen));
    if (p.host.empty() || p.port == 0) {
        SetErrorDetail(p.host.empty() ? "no host given" : "no port given");
        return ChSetResult(Code(kConnectError));
    }
    p.Start();
    ChTick();
}

void tChnNet::ChDisConnect() {
    impl_->Release();
    receiveReady_ = 1;
    impl_->SetSendState(tSendState::NotConnected);
    // As the serial port: open afterwards, whatever the state before.
    impl_->SetPhase(tPhase::Open);
}

// A fresh session: nothing of the last one stays.
void tChnNet::tImpl::Start() {
    Release();
    self.SetErrorDetail({});
    parser = tTelnetParser();
    options = tTelnetOptions();
    settingsSent = false;
    modemBits = 0;
    lineErrors = 0;
    telnetError = false;
    suspended = false;
    link = OpenNetLink(host, port);
    timer.Start();
    SetPhase(tPhase::Connecting);
}

// Hands on what the network takes now and lets the connection go, once the
// server has what was reported sent (within kFinishWait); a break under way
// ends first.
void tChnNet::tImpl::Release() {
    if (sendState == tSendState::Break && link)
        QueueControl(tComPort::SetControl, rfc2217::kBreakOff);
    breakMs = 0;
    Push(false);
    if (link) link->Finish(kFinishWait);
    link.reset();
    lostCode = 0;
    control.clear();
    data.clear();
    midPair = false;
    DropInput();
}

void tChnNet::tImpl::FailConnect(std::uint8_t number, const std::string& detail) {
    link.reset();
    control.clear();
    data.clear();
    DropInput();
    self.SetErrorDetail(detail);
    SetPhase(tPhase::Open);
    self.ChSetResult(self.Code(number));
}

// --- the connect machine ----------------------------------------------------

void tChnNet::ChTick() {
    tImpl& p = *impl_;
    const tBusyGuard guard(p.tickBusy);
    if (!guard.Entered()) return;
    if (p.Connecting()) return p.StepConnect();
    if (p.phase == tPhase::Connected && p.link) {
        p.Push();
        p.Pump();
    }
}

void tChnNet::tImpl::StepConnect() {
    switch (phase) {
        case tPhase::Connecting: {
            const tNetStatus status = link->PollConnect();
            if (status == tNetStatus::Pending) break;
            if (status != tNetStatus::Ok) {
                const std::string reason = link->Reason();
                const std::string peer = link->Peer();
                const std::uint8_t code = ConnectCode(status);
                if (code == kHostNotFound) return FailConnect(code, "host not found: " + host);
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

void tChnNet::tImpl::StartSession() {
    if (mode == tMode::Raw) return BecomeConnected();
    options.Start(control);
    SetPhase(tPhase::Negotiating);
}

// The settings go out once the server runs the COM-PORT option; the link is
// ready when it has answered them and BINARY holds both ways.
void tChnNet::tImpl::CheckOptions() {
    struct tRequired {
        tOptionState state;
        const char* name;
    };
    const tRequired required[] = {
        {options.Local(telnet::kComPort), "COM-PORT-OPTION"},
        {options.Local(telnet::kBinary), "BINARY (client to server)"},
        {options.Remote(telnet::kBinary), "BINARY (server to client)"},
    };
    bool allAgreed = true;
    for (const tRequired& option : required) {
        if (option.state == tOptionState::No)
            return FailConnect(kOptionRefused, link->Peer() + " refuses " + option.name);
        allAgreed = allAgreed && option.state == tOptionState::Yes;
    }
    if (!settingsSent && options.Local(telnet::kComPort) == tOptionState::Yes) {
        SendSettings();
        Push();
    }
    if (!settingsSent || !allAgreed) return;
    const bool answered = std::none_of(awaited.begin(), awaited.end(),
                                       [](const tAwaited& setting) { return setting.pending; });
    if (answered) BecomeConnected();
}

void tChnNet::tImpl::SendSettings() {
    const tLineSettings& line = lineKeys.line;
    const tSetting settings[] = {
        {tComPort::SetBaudRate, line.baud, 4, true},
        {tComPort::SetDataSize, line.dataBits, 1, true},
        {tComPort::SetParity, ParityValue(line.parity), 1, true},
        {tComPort::SetStopSize, line.stopBits, 1, true},
        {tComPort::SetControl, FlowValues(line.flow).outbound, 1, true},
        // Servers answer the inbound group with the state they read back, which
        // some servers get wrong; it is not awaited.
        {tComPort::SetControl, FlowValues(line.flow).inbound, 1, false},
        // Servers without modem lines on the device (a pseudo-terminal) leave
        // these unanswered.
        {tComPort::SetControl, lineKeys.dtrKeyOn ? rfc2217::kDtrOff : rfc2217::kDtrOn, 1, false},
        {tComPort::SetControl, lineKeys.RtsRaisedAtConnect() ? rfc2217::kRtsOn : rfc2217::kRtsOff,
         1, false},
        {tComPort::SetLineStateMask, rfc2217::kLineErrors, 1, false},
        {tComPort::SetModemStateMask, 0xFF, 1, false},
        {tComPort::PurgeData, rfc2217::kPurgeBoth, 1, false},
    };
    std::size_t next = 0;
    for (const tSetting& setting : settings) {
        if (setting.value == 0) continue;
        AppendComPort(control, setting.command, setting.value, setting.width);
        if (setting.awaited) awaited[next++] = {setting.command, setting.value, true};
    }
    settingsSent = true;
    SetPhase(tPhase::Configuring);
}

void tChnNet::tImpl::CheckAnswer(const tComPortReply& reply) {
    for (tAwaited& setting : awaited) {
        if (!setting.pending || !Answers(reply, setting.command)) continue;
        if (reply.value != setting.value)
            return FailConnect(kSettingRefused, link->Peer() + " answered " +
                                                    ComPortName(setting.command) + " " +
                                                    std::to_string(setting.value) + " with " +
                                                    std::to_string(reply.value));
        setting.pending = false;
        return;
    }
}

void tChnNet::tImpl::CheckTimeOut() {
    if (!timer.Elapsed(connectTimeOut)) return;
    std::string waiting;
    switch (phase) {
        case tPhase::Connecting:
            waiting = "the connection";
            break;
        case tPhase::Negotiating:
            waiting = "the Telnet options";
            break;
        default:
            for (const tAwaited& setting : awaited)
                if (setting.pending) waiting += std::string(" ") + ComPortName(setting.command);
            waiting = waiting.empty() ? "BINARY" : "the answers to" + waiting;
            break;
    }
    FailConnect(kConnectTimeOut, "no answer from " + link->Peer() + " within " +
                                     IntText(connectTimeOut) + " ms: waiting for " + waiting);
}

void tChnNet::tImpl::BecomeConnected() {
    SetPhase(tPhase::Connected);
    SetSendState(tSendState::Idle);
}

// --- the byte streams ---------------------------------------------------------

// Reads what the socket holds, a block at a time whatever LRB says, as far as
// the received bytes have room and at most one queue's worth per call, so
// that a flooding peer cannot hold a tick.
void tChnNet::tImpl::Pump() {
    if (!link) return;
    if (inputPos > 0) {
        std::memmove(input.data(), input.data() + inputPos, Waiting());
        inputEnd -= inputPos;
        inputPos = 0;
    }
    for (std::size_t budget = kPortQueueSize; budget > 0 && link;) {
        // Telnet never makes more data bytes than it reads.
        const std::size_t room = input.size() - inputEnd;
        if (room == 0) break;
        std::size_t got = 0;
        const tNetStatus status = link->Read(input.data() + inputEnd, std::min(room, budget), got);
        if (status != tNetStatus::Ok) return Lose(status);
        if (got == 0) break;
        budget -= got;
        Take(got);
    }
    Push();
}

// The count bytes just read behind the received ones become received bytes:
// all of them on a raw link. With Telnet the data between commands is kept a
// run at a time, and an IAC and what follows it take the parser byte by byte;
// the data never outruns the bytes read, so it is written over them.
void tChnNet::tImpl::Take(std::size_t count) {
    if (mode == tMode::Raw) {
        inputEnd += count;
        return;
    }
    const std::size_t end = inputEnd + count;
    for (std::size_t next = inputEnd; next < end && link;) {
        if (!Connecting() && parser.State() == tTelnetParser::tState::Data) {
            const void* iac = std::memchr(input.data() + next, telnet::kIac, end - next);
            const std::size_t runEnd =
                iac != nullptr
                    ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(iac) - input.data())
                    : end;
            std::memmove(input.data() + inputEnd, input.data() + next, runEnd - next);
            inputEnd += runEnd - next;
            next = runEnd;
            if (next == end) break;
        }
        TakeTelnet(input[next++]);
    }
}

void tChnNet::tImpl::TakeTelnet(std::uint8_t byte) {
    switch (parser.Feed(byte)) {
        case tTelnetEvent::None:
            return;
        case tTelnetEvent::Data:
            // Data before the link is up is dropped, as the serial port purges
            // its queues when it connects; kept, a device that talks first
            // would fill the queue and stop the reads the answers come by.
            if (!Connecting()) input[inputEnd++] = parser.DataByte();
            return;
        case tTelnetEvent::Negotiation: {
            const std::size_t before = control.size();
            options.Answer(parser.Verb(), parser.Option(), control);
            if (control.size() > kControlQueueSize) {
                control.resize(before);
                return ProtocolError("a peer that never reads its answers");
            }
            break;
        }
        case tTelnetEvent::Subnegotiation:
            // Other options were refused; what the peer says about them is moot.
            if (parser.Option() == telnet::kComPort) TakeReply(parser);
            break;
        case tTelnetEvent::Error:
            return ProtocolError("a broken Telnet command");
    }
    // The connect ends at the very byte that completes it: data behind that
    // byte is the first data of the connection.
    if (Connecting() && link) CheckOptions();
}

void tChnNet::tImpl::TakeReply(const tTelnetParser& from) {
    tComPortReply reply;
    switch (ParseComPortReply(from.Payload(), from.PayloadLength(), reply)) {
        case tReplyKind::Unknown:
            return;
        case tReplyKind::Broken:
            return ProtocolError("a broken COM-PORT message");
        case tReplyKind::Known:
            break;
    }
    switch (reply.command) {
        case tComPort::NotifyModemState:
            modemBits = static_cast<std::uint8_t>(reply.value & rfc2217::kModemLines);
            return;
        case tComPort::NotifyLineState:
            lineErrors |= reply.value & rfc2217::kLineErrors;
            return;
        case tComPort::FlowControlSuspend:
            suspended = true;
            return;
        case tComPort::FlowControlResume:
            suspended = false;
            return;
        default:
            if (phase == tPhase::Configuring) CheckAnswer(reply);
            return;
    }
}

// During the connect a protocol error ends it; afterwards the receive side
// reports it and the link stays.
void tChnNet::tImpl::ProtocolError(const std::string& what) {
    const std::string detail = what + " from " + link->Peer();
    if (Connecting()) return FailConnect(kTelnetError, detail);
    self.SetErrorDetail(detail);
    telnetError = true;
}

// False when the answers of a peer that never reads fill the queue.
bool tChnNet::tImpl::QueueControl(tComPort command, std::uint8_t value) {
    const std::size_t before = control.size();
    AppendComPort(control, command, value, 1);
    if (control.size() <= kControlQueueSize) return true;
    control.resize(before);
    return false;
}

// Commands first, then data, each as far as the socket takes it now. A
// failure ends the link; a release, which ends it anyway, need not hear of it.
void tChnNet::tImpl::Push(bool report) {
    if (!link) return;
    tNetStatus status = tNetStatus::Ok;
    if (midPair) status = WriteFront(data, 1);
    if (status == tNetStatus::Ok && !midPair) status = WriteFront(control, control.size());
    if (status == tNetStatus::Ok && !midPair && control.empty() && !suspended)
        status = WriteFront(data, data.size());
    if (status != tNetStatus::Ok && report) Lose(status);
}

// Writes up to count bytes from the front of queue.
tNetStatus tChnNet::tImpl::WriteFront(std::vector<std::uint8_t>& queue, std::size_t count) {
    std::size_t written = 0;
    const tNetStatus status = link->Write(queue.data(), count, written);
    if (status != tNetStatus::Ok) return status;
    if (&queue == &data && mode == tMode::Rfc2217) {
        // 0xFF stands in the data in pairs only: an odd run at the end of
        // what went out splits a pair.
        for (std::size_t i = 0; i < written; ++i)
            midPair = queue[i] == telnet::kIac ? !midPair : false;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(written));
    return tNetStatus::Ok;
}

// The connection went down: what arrived before stays to be received, the
// send side and the general result learn it at once.
void tChnNet::tImpl::Lose(tNetStatus status) {
    const std::string peer = link->Peer();
    const std::string reason = link->Reason();
    if (Connecting())
        return FailConnect(ConnectCode(status),
                           status == tNetStatus::Closed
                               ? "connection closed by peer " + peer
                               : "connection to " + peer + " failed: " + reason);
    link.reset();
    control.clear();
    data.clear();
    midPair = false;
    if (status == tNetStatus::Closed) {
        self.SetErrorDetail("connection closed by peer " + peer);
        lostCode = self.Code(kClosedByPeer);
    } else {
        self.SetErrorDetail("connection to " + peer + " failed: " + reason);
        lostCode = self.Code(kGlobalError);
    }
    if (sendState == tSendState::Sending) self.ChSetSendResult(lostCode);
    SetSendState(tSendState::Idle);
    breakMs = 0;
    self.ChSetResult(lostCode);
}

void tChnNet::tImpl::DropInput() {
    inputPos = 0;
    inputEnd = 0;
}

// --- status -----------------------------------------------------------------

bool tChnNet::tImpl::NotConnected(void (TChnVirt::*report)(tChnResult)) {
    if (Up()) return false;
    (self.*report)(self.Code(kNotConnect));
    return true;
}

// Errors in the order they are found; the lost connection once everything
// that came before it has been received.
void tChnNet::tImpl::ReceiveStatus() {
    if (telnetError) self.ChSetReceiveResult(self.Code(kTelnetError));
    if (lineErrors != 0) self.ChSetReceiveResult(self.Code(static_cast<std::uint8_t>(lineErrors)));
    if (lostCode != 0 && Waiting() == 0) self.ChSetReceiveResult(lostCode);
    telnetError = false;
    lineErrors = 0;
}

// --- sending ----------------------------------------------------------------

void tChnNet::tImpl::SetSendState(tSendState state) {
    sendState = state;
    self.sendReady_ = static_cast<std::uint16_t>(state);
}

void tChnNet::ChSend(const void* data, std::uint16_t length) {
    tImpl& p = *impl_;
    if (p.NotConnected(&TChnVirt::ChSetSendResult)) return;
    if (p.lostCode != 0) return ChSetSendResult(p.lostCode);
    if (length == 0) return;
    if (length > kPortQueueSize) return ChSetSendResult(Code(kGlobalError));
    if (p.breakMs != 0) return ChSetSendResult(Code(kNotSendReady));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t before = p.data.size();
    if (p.mode == tMode::Raw)
        p.data.insert(p.data.end(), bytes, bytes + length);
    else
        AppendTelnetData(p.data, bytes, length);
    if (p.data.size() > kDataQueueSize) {
        p.data.resize(before);
        return ChSetSendResult(Code(kGlobalError));
    }
    p.SetSendState(tSendState::Sending);
    ChSendTick();
}

std::uint16_t tChnNet::ChSendReady() {
    if (!impl_->Up()) return 1;
    ChSendTick();
    return sendReady_;
}

void tChnNet::ChSendTick() {
    tImpl& p = *impl_;
    const tBusyGuard guard(p.sendBusy);
    if (!guard.Entered()) return;
    switch (p.sendState) {
        case tSendState::Sending:
            p.Push();
            if (p.data.empty() && p.sendState == tSendState::Sending)
                p.SetSendState(tSendState::Idle);
            break;
        case tSendState::Break:
            if (p.timer.Elapsed(p.breakMs)) p.EndBreak();
            return;
        case tSendState::Idle:
        case tSendState::NotConnected:
            break;
    }
    if (p.sendState == tSendState::Idle && p.breakMs != 0 && !p.StartBreak())
        ChSetSendResult(Code(kGlobalError));
}

void tChnNet::ChSendFlush() {
    tImpl& p = *impl_;
    if (p.NotConnected(&TChnVirt::ChSetSendResult)) return;
    if (p.lostCode != 0) return ChSetSendResult(p.lostCode);
    p.EndBreak();
    // The second half of a pair already begun must still go.
    p.data.resize(p.midPair ? 1 : 0);
    if (p.mode == tMode::Rfc2217 && !p.QueueControl(tComPort::PurgeData, rfc2217::kPurgeTransmit))
        ChSetSendResult(Code(kGlobalError));
    p.Push();
    if (p.data.empty()) p.SetSendState(tSendState::Idle);
}

// --- receiving --------------------------------------------------------------

std::uint16_t tChnNet::ChReceiveReady() {
    if (!impl_->Up()) return 1;
    tImpl& p = *impl_;
    if (p.Waiting() > 0) return receiveReady_ = 0;
    p.Pump();
    p.ReceiveStatus();
    return receiveReady_ = p.Waiting() > 0 ? 0 : 1;
}

std::uint8_t tChnNet::ChReceiveChar() {
    std::uint8_t byte = 0;
    tChnNet::ChReceiveBlock(&byte, 1);
    return byte;
}

std::uint16_t tChnNet::ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) {
    tImpl& p = *impl_;
    if (p.NotConnected(&TChnVirt::ChSetReceiveResult)) return 0;
    capacity = BlockRoom(capacity);
    if (capacity == 0) return 0;
    if (p.Waiting() == 0) p.Pump();
    if (p.Waiting() == 0) {
        p.ReceiveStatus();
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(p.Waiting(), capacity);
    std::memcpy(data, p.input.data() + p.inputPos, count);
    p.inputPos += count;
    return static_cast<std::uint16_t>(count);
}

void tChnNet::ChWaitFds(std::vector<tWaitFd>& fds) {
    const tImpl& p = *impl_;
    if (!p.link) return;
    tWaitFd wait = p.link->Wait();
    if (wait.fd < 0) return;
    // A full received queue is not read from the socket: nothing to wait for there.
    if (p.Waiting() >= kPortQueueSize) wait.events = static_cast<short>(wait.events & ~POLLIN);
    if (p.OutputWaits()) wait.events = static_cast<short>(wait.events | POLLOUT);
    if (wait.events != 0) fds.push_back(wait);
}

void tChnNet::ChReceive(std::uint16_t& length) {
    length = 0;
    tImpl& p = *impl_;
    if (p.NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    const std::size_t room = receiveBuffer_ != nullptr ? receiveSize_ : 0;
    // Bytes that fill the buffer already wait: the socket is read next time.
    if (room == 0 || p.Waiting() < room) p.Pump();
    const std::size_t count = std::min(p.Waiting(), room);
    if (count > 0) std::memcpy(receiveBuffer_, p.input.data() + p.inputPos, count);
    p.inputPos += count;
    length = static_cast<std::uint16_t>(count);
    p.ReceiveStatus();
}

void tChnNet::ChReceiveFlush() {
    tImpl& p = *impl_;
    if (p.NotConnected(&TChnVirt::ChSetReceiveResult)) return;
    // Empty, as the serial port's flush, also when the link has gone.
    const tChnResult lost = p.lostCode;
    if (lost == 0) {
        if (p.mode == tMode::Rfc2217 &&
            !p.QueueControl(tComPort::PurgeData, rfc2217::kPurgeReceive))
            ChSetReceiveResult(Code(kGlobalError));
        p.Pump();
    }
    p.DropInput();
    p.lineErrors = 0;
    if (lost != 0) ChSetReceiveResult(lost);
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
