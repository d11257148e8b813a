// The network layer against a server that the harness plays through a fake
// link, in Telnet (COM-PORT) or raw mode. The server's bytes reach the layer
// in reads of any size: data, negotiations, COM-PORT messages (answers to the
// layer's settings, made up, of the wrong length), one-byte commands, other,
// broken and overlong subnegotiations. The server takes the layer's writes in
// pieces of any size, answers its requests or refuses them, and hangs up or
// resets at any time; the connect takes polls of its own or fails; time moves
// by tTimer::TickAll. Oracles:
// - the data between the server's Telnet sequences reaches the caller exactly
//   once and in order, a doubled IAC as one 0xFF; a receive flush drops what
//   the layer had read by then, a disconnect what it still held; of what came
//   before the link was up, some may come or none;
// - the data sent reaches the server exactly once and in order, 0xFF doubled,
//   but what a send flush drops before it went out; the layer writes nothing
//   but well-formed Telnet;
// - the layer is connected only once the server has agreed to BINARY both
//   ways and to COM-PORT, and has answered each awaited setting with its value;
// - the modem lines read are those the server notified last;
// - every code in a result slot is one the layer documents;
// - no call runs on for ever (the watchdog), and no sanitizer finding.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/net/ChnNet.h"
#include "channels/net/NetLink.h"
#include "channels/net/Rfc2217.h"
#include "channels/serial/LineKeys.h"
#include "channels/serial/SerialPort.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

constexpr const char* kHost = "fz-server";
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
constexpr int kMaxOps = 400;
constexpr int kMaxPolls = 2000;
constexpr int kDrainPolls = 64;
constexpr std::size_t kLayerBuffers[] = {1000, 0, 1, 2, 7, 64, 4000};
constexpr std::uint32_t kRates[] = {9600, 115200, 300, 0xFF00FF, 19200};
constexpr const char* kTimeOuts[] = {"", " CTO=55", " CTO=500", " CTO=60000"};
constexpr std::uint16_t kBufferSizes[] = {1000, 0, 1, 3, 64, 4000};
// The options the fuzzer negotiates about most: BINARY, ECHO, SGA, COM-PORT,
// and one nobody runs.
constexpr std::uint8_t kOptions[] = {kBinary, kEcho, kSga, kComPort, 24};
constexpr std::uint8_t kVerbs[] = {kWill, kWont, kDo, kDont};
// NOP, data mark, break, interrupt, abort output, are-you-there, erase
// character, erase line, go-ahead, and a lone SE.
constexpr std::uint8_t kOneByteCommands[] = {241, 242, 243, 244, 245, 246, 247, 248, 249, kSe};

// The value length of each COM-PORT message, as both sides send it (-1: a text).
int ValueWidth(std::uint8_t command) {
    switch (static_cast<tComPort>(command)) {
        case tComPort::Signature:
            return -1;
        case tComPort::SetBaudRate:
            return 4;
        case tComPort::FlowControlSuspend:
        case tComPort::FlowControlResume:
            return 0;
        default:
            return 1;
    }
}

std::uint32_t ValueOf(const Bytes& payload) {
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < payload.size(); ++i) value = value << 8 | payload[i];
    return value;
}

bool IsComPortMessage(std::uint8_t number) {
    return number <= static_cast<std::uint8_t>(tComPort::PurgeData);
}

// --- the server's side of one connection ---------------------------------------

// A well-formed negotiation or COM-PORT message of the server, at the position
// of its last byte.
struct tNotice {
    std::size_t end;
    std::uint8_t verb;  // WILL ... DONT, or SB for a COM-PORT message
    std::uint8_t what;  // the option, or the message number (server's, + 100)
    std::uint32_t value;
};

// What the layer wrote, as the server reads it.
struct tClientRequest {
    std::uint8_t verb;  // WILL ... DONT, or SB for a COM-PORT command
    std::uint8_t what;  // the option, or the command
    std::uint32_t value;
};

// A server that hangs up has sent its last byte and still takes what comes;
// a reset ends both ways at once and drops what the layer has not read.
enum class tLinkEnd : std::uint8_t { Up, HungUp, Reset };

struct tConnection {
    bool telnet = true;
    // The connect: polls that stay pending, then the outcome.
    int pendingPolls = 0;
    tNetStatus outcome = tNetStatus::Ok;
    // Options the server refuses, by option; the others it agrees to.
    std::set<std::uint8_t> refused;
    // Settings it answers with another value than asked, by command.
    std::set<std::uint8_t> lies;
    bool answersAlone = true;  // answers the layer's requests at each poll

    // server to layer
    Bytes toLayer;
    std::size_t readPos = 0;
    std::size_t readChunk = kUnlimited;
    std::vector<std::pair<std::size_t, std::uint8_t>> data;  // end position, byte
    std::vector<tNotice> notices;
    tLinkEnd end = tLinkEnd::Up;
    bool released = false;  // the layer let the link go

    // layer to server
    Bytes fromLayer;
    std::size_t room = kUnlimited;  // what the next writes may put in all
    std::size_t decoded = 0;        // bytes of fromLayer read as whole items
    std::vector<std::pair<std::size_t, std::uint8_t>> sentData;  // start position, byte
    std::vector<tClientRequest> requests;
    std::size_t answered = 0;  // requests the server has answered
};

class tFakeLink final : public tNetLink {
public:
    explicit tFakeLink(std::shared_ptr<tConnection> connection)
        : connection_(std::move(connection)) {}
    ~tFakeLink() override { connection_->released = true; }

    tNetStatus PollConnect() override {
        tConnection& c = *connection_;
        if (c.pendingPolls > 0) {
            --c.pendingPolls;
            return tNetStatus::Pending;
        }
        return c.outcome;
    }

    tNetStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        tConnection& c = *connection_;
        got = 0;
        if (finished_) Fail("the layer read from a link it had finished");
        if (c.end == tLinkEnd::Reset) return tNetStatus::Closed;
        got = std::min({capacity, c.readChunk, c.toLayer.size() - c.readPos});
        std::copy_n(c.toLayer.begin() + static_cast<std::ptrdiff_t>(c.readPos), got, data);
        c.readPos += got;
        if (got == 0 && c.end == tLinkEnd::HungUp) return tNetStatus::Closed;
        return tNetStatus::Ok;
    }

    tNetStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        tConnection& c = *connection_;
        written = 0;
        if (finished_) Fail("the layer wrote to a link it had finished");
        if (c.end == tLinkEnd::Reset) return tNetStatus::Closed;
        written = std::min(length, c.room);
        if (c.room != kUnlimited) c.room -= written;
        c.fromLayer.insert(c.fromLayer.end(), data, data + written);
        return tNetStatus::Ok;
    }

    // The server has what the layer wrote; what it sent and the layer did not
    // read is dropped.
    void Finish(std::chrono::milliseconds) override { finished_ = true; }

    std::string Peer() const override { return "fz-server:2217"; }
    std::string Reason() const override { return "the fuzzed server"; }

private:
    std::shared_ptr<tConnection> connection_;
    bool finished_ = false;
};

// Reads the layer's bytes as whole items: data, a doubled IAC, a negotiation, a
// subnegotiation up to its IAC SE. An item not yet complete waits for more.
void DecodeClient(tConnection& c) {
    const Bytes& wire = c.fromLayer;
    while (c.decoded < wire.size()) {
        const std::size_t at = c.decoded;
        if (!c.telnet || wire[at] != kIac) {
            c.sentData.emplace_back(at, wire[at]);
            c.decoded = at + 1;
            continue;
        }
        if (at + 1 >= wire.size()) return;
        const std::uint8_t command = wire[at + 1];
        if (command == kIac) {
            c.sentData.emplace_back(at, kIac);
            c.decoded = at + 2;
        } else if (command >= kWill && command <= kDont) {
            if (at + 2 >= wire.size()) return;
            c.requests.push_back({command, wire[at + 2], 0});
            c.decoded = at + 3;
        } else if (command == kSb) {
            Bytes payload;
            std::size_t k = at + 2;
            for (;; ++k) {
                if (k + 1 >= wire.size()) return;
                if (wire[k] != kIac) {
                    payload.push_back(wire[k]);
                } else if (wire[k + 1] == kIac) {
                    payload.push_back(kIac);
                    ++k;
                } else if (wire[k + 1] == kSe) {
                    break;
                } else {
                    Fail("the layer wrote IAC " + std::to_string(wire[k + 1]) +
                         " inside a subnegotiation");
                }
            }
            if (payload.size() < 2 || payload[0] != kComPort || !IsComPortMessage(payload[1]))
                Fail("the layer wrote a subnegotiation that is no COM-PORT command");
            const Bytes message(payload.begin() + 1, payload.end());
            const int width = ValueWidth(message[0]);
            if (width >= 0 && message.size() != static_cast<std::size_t>(width) + 1)
                Fail("the layer wrote COM-PORT command " + std::to_string(message[0]) +
                     " with a value of " + std::to_string(message.size() - 1) + " bytes");
            c.requests.push_back({kSb, message[0], ValueOf(message)});
            c.decoded = k + 2;
        } else {
            Fail("the layer wrote IAC " + std::to_string(command));
        }
    }
}

// The server's bytes, with the data and the notices the model keeps. On a raw
// link every byte is data, the Telnet sequences too.
class tServerWriter {
public:
    explicit tServerWriter(tConnection& c) : c_(c) {}

    void Data(const Bytes& bytes) {
        for (const std::uint8_t byte : bytes) {
            if (c_.telnet && byte == kIac) Put(kIac, false);
            Put(byte, true);
        }
    }

    void Negotiation(std::uint8_t verb, std::uint8_t option) {
        Raw({kIac, verb, option});
        if (c_.telnet) c_.notices.push_back({c_.toLayer.size(), verb, option, 0});
    }

    // IAC SB option payload IAC SE, IACs of the payload doubled; a COM-PORT
    // message of the right length is a notice.
    void Subnegotiation(std::uint8_t option, const Bytes& payload) {
        Raw({kIac, kSb, option});
        for (const std::uint8_t byte : payload) {
            if (byte == kIac) Put(kIac, false);
            Put(byte, false);
        }
        Raw({kIac, kSe});
        if (!c_.telnet || option != kComPort || payload.empty() ||
            payload.size() > kMaxSubnegotiation)
            return;
        const std::uint8_t number = payload[0];
        if (number < kServerOffset || !IsComPortMessage(number - kServerOffset)) return;
        const int width = ValueWidth(number - kServerOffset);
        if (width >= 0 && payload.size() != static_cast<std::size_t>(width) + 1) return;
        c_.notices.push_back({c_.toLayer.size(), kSb, number, width < 0 ? 0 : ValueOf(payload)});
    }

    void Raw(std::initializer_list<std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) Put(byte, false);
    }

private:
    void Put(std::uint8_t byte, bool data) {
        c_.toLayer.push_back(byte);
        if (data || !c_.telnet) c_.data.emplace_back(c_.toLayer.size(), byte);
    }

    tConnection& c_;
};

// Answers the layer's requests not yet answered: agrees to what it asks unless
// the option is refused, and gives back each setting's value unless it lies.
void AnswerRequests(tConnection& c) {
    DecodeClient(c);
    tServerWriter server(c);
    for (; c.answered < c.requests.size(); ++c.answered) {
        const tClientRequest& request = c.requests[c.answered];
        const bool agree = c.refused.count(request.what) == 0;
        switch (request.verb) {
            case kWill:
                server.Negotiation(agree ? kDo : kDont, request.what);
                break;
            case kDo:
                server.Negotiation(agree ? kWill : kWont, request.what);
                break;
            case kSb: {
                const std::uint8_t number = request.what + kServerOffset;
                const int width = ValueWidth(request.what);
                std::uint32_t value = request.value;
                if (c.lies.count(request.what) != 0) value ^= 1;
                Bytes payload{number};
                for (int i = width; i-- > 0;)
                    payload.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
                if (width < 0) payload.push_back('F');
                server.Subnegotiation(kComPort, payload);
                break;
            }
            default:
                break;  // WONT and DONT need no answer
        }
    }
}

// --- what the layer above sees --------------------------------------------------

// The data of one stretch of a connection: from the connect (or a receive flush)
// to the next flush, the disconnect or the end.
struct tEpoch {
    std::size_t from = 0;       // read position where it began
    bool afterConnect = false;  // data read before `from` may come first
    Bytes received;
};

class tNetRun {
public:
    explicit tNetRun(tInput& input) : input_(input) {
        ServeHosts([this](const std::string& host, std::uint16_t) -> std::unique_ptr<tNetLink> {
            if (host != kHost) return nullptr;
            return std::make_unique<tFakeLink>(NewConnection());
        });
        telnet_ = input_.Below(8) != 0;
        // One read a statement: the order of the input's bytes is the code's.
        std::string params = std::string("NAM=NET HOST='") + kHost + "' PORT=2217" +
                             (telnet_ ? " MODE=RFC2217" : " MODE=RAW");
        params += " LRB=" + std::to_string(input_.Pick(kLayerBuffers));
        params += " BD=" + std::to_string(input_.Pick(kRates));
        params += input_.Flag() ? " DTR=ON" : " DTR=OFF";
        params += input_.Flag() ? " RTS=ON" : " RTS=OFF";
        params += input_.Pick(kTimeOuts);
        net_.reset(new tChnNet);
        Watched("ChSetParam", [&] {
            net_->ChSetParam(params);
            net_->ChResult();
            // A fuzzed line may change any key, the mode and the host too.
            net_->ChSetParam(input_.Line());
            net_->ChResult();
            // TYP= or NAM= of another type puts a layer below this one, whose
            // ready word then overwrites the connect's step: a close during the
            // connect leaves it stepping without a link (a null call). Until that
            // is mended the network layer stays at the bottom here.
            if (net_->Next() != nullptr) net_->ChSetParam("DON");  // GATE-NEXT
        });
        std::string rendered;
        net_->ChGetParam("", rendered);
        telnet_ = rendered.find(" MODE=RAW") == std::string::npos;
        Swap(1000);
    }

    ~tNetRun() {
        net_.reset();
        ServeHosts(nullptr);
    }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) {
            if (input_.Flag())
                Server();
            else
                Layer();
            Observe();
        }
        Drain();
    }

private:
    // --- the server's moves -----------------------------------------------------

    std::shared_ptr<tConnection> NewConnection() {
        EndConnection();
        conn_ = std::make_shared<tConnection>(next_);
        conn_->telnet = telnet_;
        epoch_.reset();
        sendSegments_.assign(1, {});
        flushes_.clear();
        return conn_;
    }

    void Server() {
        if (!conn_ || conn_->released) return NextLink();
        tConnection& c = *conn_;
        tServerWriter server(c);
        switch (input_.Below(12)) {
            case 0:
            case 1:
                return server.Data(input_.Take(input_.Below(64)));
            case 2: {
                const std::uint8_t verb = input_.Pick(kVerbs);
                return server.Negotiation(verb, input_.Pick(kOptions));
            }
            case 3: {
                const std::uint8_t command = input_.Below(14);
                Bytes payload{static_cast<std::uint8_t>(command + kServerOffset)};
                const int width =
                    input_.Below(8) == 0 ? static_cast<int>(input_.Below(6)) : ValueWidth(command);
                for (int i = 0; i < std::max(width, 0); ++i) payload.push_back(input_.Byte());
                return server.Subnegotiation(kComPort, payload);
            }
            case 4:
                return server.Raw({kIac, input_.Pick(kOneByteCommands)});
            case 5: {
                const std::uint8_t option = input_.Pick(kOptions);
                return server.Subnegotiation(option, input_.Take(input_.Below(16)));
            }
            case 6:
                // Broken: a subnegotiation cut by IAC NOP; the stream goes on as data.
                server.Raw({kIac, kSb, input_.Pick(kOptions)});
                for (const std::uint8_t byte : input_.Take(input_.Below(8)))
                    server.Raw({static_cast<std::uint8_t>(byte == kIac ? 0 : byte)});
                return server.Raw({kIac, 241});
            case 7:
                return server.Subnegotiation(kComPort,
                                             Bytes(kMaxSubnegotiation + 1 + input_.Below(8), 107));
            case 8:
                return AnswerRequests(c);
            case 9:
                c.room = input_.Flag() ? kUnlimited : input_.Below(32);
                c.readChunk = input_.Flag() ? kUnlimited : 1 + input_.Below(32);
                return;
            case 10:
                c.answersAlone = input_.Flag();
                return;
            default:
                c.end = input_.Flag() ? tLinkEnd::HungUp : tLinkEnd::Reset;
                return;
        }
    }

    // How the next connection goes.
    void NextLink() {
        constexpr tNetStatus kOutcomes[] = {
            tNetStatus::Ok,          tNetStatus::Ok,     tNetStatus::Refused, tNetStatus::NotFound,
            tNetStatus::Unreachable, tNetStatus::Failed, tNetStatus::Closed};
        next_ = tConnection{};
        next_.pendingPolls = static_cast<int>(input_.Below(4));
        next_.outcome = input_.Pick(kOutcomes);
        if (input_.Below(4) == 0) next_.refused.insert(input_.Pick(kOptions));
        if (input_.Below(4) == 0) next_.lies.insert(static_cast<std::uint8_t>(1 + input_.Below(5)));
        next_.answersAlone = input_.Below(4) != 0;
    }

    // --- the caller's moves -----------------------------------------------------

    void Layer() {
        switch (input_.Below(14)) {
            case 0:
                return Watched("ChOpen", [this] { net_->ChOpen(); });
            case 1:
                return Watched("ChConnect", [this] { net_->ChConnect(); });
            case 2:
                return Watched("ChDisConnect", [this] { net_->ChDisConnect(); });
            case 3:
                return Watched("ChClose", [this] { net_->ChClose(); });
            case 4:
            case 5:
                return Polls(1 + static_cast<int>(input_.Below(16)));
            case 6:
                return Watched("ChSend", [this] { Send(); });
            case 7:
                return Watched("ChSendFlush", [this] { SendFlush(); });
            case 8:
            case 9:
                return Watched("receive", [this] { Receive(input_.Below(4)); });
            case 10:
                return Watched("ChReceiveFlush", [this] { ReceiveFlush(); });
            case 11:
                return Watched("modem lines", [this] { ModemLines(); });
            case 12:
                return Watched("ChReceiveBuffer", [this] { Swap(input_.Pick(kBufferSizes)); });
            default:
                return Watched("ChSetParam", [this] {
                    net_->ChSetParam("LRB=" + std::to_string(input_.Pick(kLayerBuffers)));
                    TakeCodes();
                });
        }
    }

    void Polls(int count) {
        const bool tick = input_.Flag();
        for (int i = 0; i < count && polls_ < kMaxPolls; ++i, ++polls_) {
            if (conn_ && !conn_->released && conn_->answersAlone) AnswerRequests(*conn_);
            Watched("ChState", [this] {
                net_->ChState();
                net_->ChReady();
                net_->ChSendReady();
                TakeCodes();
            });
            if (tick) tTimer::TickAll();
            Observe();
        }
    }

    void Send() {
        const Bytes bytes = input_.Take(input_.Word() % 600);
        net_->ChSendResult();
        net_->ChSend(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        const tChnResult code = net_->ChSendResult();
        CheckCode(code);
        if (code == 0 && Writable())
            sendSegments_.back().insert(sendSegments_.back().end(), bytes.begin(), bytes.end());
    }

    void SendFlush() {
        if (Writable()) {
            flushes_.push_back(conn_->fromLayer.size());
            sendSegments_.emplace_back();
        }
        net_->ChSendFlush();
        TakeCodes();
    }

    void Receive(unsigned how) {
        if (!InEpoch()) Observe();
        switch (how) {
            case 0: {
                std::uint16_t length = 0;
                net_->ChReceive(length);
                if (length > capacity_) Fail("ChReceive delivered more than the buffer holds");
                Got(buffers_.back().data(), length);
                break;
            }
            case 1:
                while (net_->ChReceiveReady() == 0 && got_ < kMaxReceives) {
                    const std::uint8_t byte = net_->ChReceiveChar();
                    Got(&byte, 1);
                }
                break;
            default: {
                Bytes block(1 + input_.Below(64));
                const std::uint16_t count =
                    net_->ChReceiveBlock(block.data(), static_cast<std::uint16_t>(block.size()));
                if (count > block.size()) Fail("ChReceiveBlock took more than its capacity");
                Got(block.data(), count);
                break;
            }
        }
        TakeCodes();
    }

    void ReceiveFlush() {
        const bool connected = net_->ReadyWord() == kStateConnected;
        net_->ChReceiveFlush();
        TakeCodes();
        if (!connected || !epoch_) return;
        CheckEpoch(false);
        epoch_ = tEpoch{conn_->readPos, false, {}};
    }

    void ModemLines() {
        net_->ChResult();
        const bool before = LinkUp() && net_->ReadyWord() == kStateConnected;
        const std::uint32_t lines = net_->ChGetBinParam(net_->ClassNumber(), bpModemLines);
        const tChnResult code = net_->ChResult();
        CheckCode(code);
        if (!before || code != 0 || !LinkUp()) return;
        std::uint32_t expected = 0;
        for (const tNotice& notice : conn_->notices) {
            if (notice.end > conn_->readPos) break;
            if (notice.verb == kSb &&
                notice.what ==
                    kServerOffset + static_cast<std::uint8_t>(tComPort::NotifyModemState))
                expected = notice.value & rfc2217::kModemLines;
        }
        if (!telnet_) expected = 0;
        if (lines != expected)
            Fail("the modem lines read " + std::to_string(lines) + " while the server notified " +
                 std::to_string(expected) + " last");
        const std::uint16_t line = input_.Flag() ? bpDTR : bpRTS;
        net_->ChSetBinParam(net_->ClassNumber(), line, input_.Flag());
        TakeCodes();
    }

    void Swap(std::uint16_t size) {
        buffers_.emplace_back(std::max<std::uint16_t>(size, 1));
        capacity_ = size;
        net_->ChReceiveBuffer(size == 0 ? nullptr : buffers_.back().data(), size);
    }

    // --- the model ------------------------------------------------------------------

    bool LinkUp() const { return conn_ && !conn_->released && conn_->end == tLinkEnd::Up; }
    // The server still takes what the layer writes.
    bool Writable() const { return conn_ && !conn_->released && conn_->end != tLinkEnd::Reset; }
    bool InEpoch() const { return epoch_.has_value(); }

    // Starts the first stretch when the layer is first seen connected on a link,
    // and ends the connection's stretch when the layer is no longer connected.
    void Observe() {
        const bool connected = net_->ReadyWord() == kStateConnected;
        if (epoch_ && !connected) return EndConnection();
        // The link may be gone already: what it brought is still to be received.
        if (epoch_ || !connected || !conn_) return;
        if (telnet_) CheckAgreed();
        epoch_ = tEpoch{conn_->readPos, true, {}};
    }

    void CheckAgreed() {
        tConnection& c = *conn_;
        DecodeClient(c);
        const auto heard = [&](std::uint8_t verb, std::uint8_t what,
                               std::optional<std::uint32_t> value) {
            return std::any_of(c.notices.begin(), c.notices.end(), [&](const tNotice& n) {
                return n.end <= c.readPos && n.verb == verb && n.what == what &&
                       (!value || n.value == *value);
            });
        };
        if (!heard(kDo, kBinary, {}) || !heard(kWill, kBinary, {}) || !heard(kDo, kComPort, {}))
            Fail("connected before the server agreed to BINARY both ways and to COM-PORT");
        for (std::uint8_t command = 1; command <= 5; ++command) {
            std::optional<std::uint32_t> asked;
            for (const tClientRequest& request : c.requests)
                if (request.verb == kSb && request.what == command && !asked) asked = request.value;
            if (command == static_cast<std::uint8_t>(tComPort::SetControl))
                asked = rfc2217::kNoFlowControl;
            if (!asked)
                Fail("connected without having sent COM-PORT command " + std::to_string(command));
            if (!heard(kSb, command + kServerOffset, asked))
                Fail("connected before the server answered COM-PORT command " +
                     std::to_string(command) + " with " + std::to_string(*asked));
        }
    }

    void Got(const std::uint8_t* bytes, std::size_t count) {
        if (count == 0) return;
        got_ += count;
        if (!epoch_) Fail("data delivered while the layer was not connected");
        epoch_->received.insert(epoch_->received.end(), bytes, bytes + count);
        const auto readData = static_cast<std::size_t>(
            std::upper_bound(conn_->data.begin(), conn_->data.end(),
                             std::make_pair(conn_->readPos, std::uint8_t{0xFF})) -
            conn_->data.begin());
        if (epoch_->received.size() > readData) Fail("more data delivered than the layer has read");
    }

    // The data of the stretch: what came before its start may lead (after the
    // connect), then what the layer read since, complete when whole holds.
    void CheckEpoch(bool whole) {
        const tConnection& c = *conn_;
        Bytes before;
        Bytes since;
        for (const auto& [end, byte] : c.data) {
            if (end > c.readPos) break;
            (end <= epoch_->from ? before : since).push_back(byte);
        }
        const Bytes& got = epoch_->received;
        // The longest start of what was received that the data before can give.
        std::size_t lead = 0;
        if (epoch_->afterConnect)
            for (std::size_t i = 0; i < before.size() && lead < got.size(); ++i)
                if (before[i] == got[lead]) ++lead;
        const std::size_t first = got.size() > since.size() ? got.size() - since.size() : 0;
        for (std::size_t k = first; k <= lead; ++k) {
            const std::size_t rest = got.size() - k;
            if (rest > since.size() || (whole && rest != since.size())) continue;
            if (std::equal(got.begin() + static_cast<std::ptrdiff_t>(k), got.end(), since.begin()))
                return;
        }
        Fail(std::string(whole ? "the data received is not"
                               : "the data received does not begin with") +
             " the data the server sent (" + std::to_string(got.size()) + " bytes received, " +
             std::to_string(since.size()) + " sent since the connect or flush)");
    }

    // What reached the server: of each stretch between send flushes, what went
    // out before the flush, in order; all of the last one when whole holds.
    void CheckSent(bool whole) {
        tConnection& c = *conn_;
        DecodeClient(c);
        std::size_t k = 0;
        for (std::size_t segment = 0; segment < sendSegments_.size(); ++segment) {
            const std::size_t limit = segment < flushes_.size() ? flushes_[segment] : kUnlimited;
            const Bytes& sent = sendSegments_[segment];
            std::size_t n = 0;
            for (; k < c.sentData.size() && c.sentData[k].first < limit; ++k, ++n) {
                if (n >= sent.size() || c.sentData[k].second != sent[n])
                    Fail("the server got data byte " + std::to_string(k) + " other than sent");
            }
            if (whole && segment + 1 == sendSegments_.size() && n != sent.size())
                Fail("the server got " + std::to_string(n) + " of " + std::to_string(sent.size()) +
                     " bytes sent since the last flush");
        }
    }

    void EndConnection() {
        if (conn_ && epoch_) CheckEpoch(false);
        if (conn_) CheckSent(false);
        epoch_.reset();
    }

    // The server answers, lifts a flow-control stop and takes everything; the
    // layer is polled and read until nothing moves. Connected, it must have
    // handed over all it read and sent all it took while the link stood.
    void Drain() {
        if (Writable()) {
            conn_->room = kUnlimited;
            conn_->readChunk = kUnlimited;
            if (telnet_ && LinkUp())
                tServerWriter(*conn_).Subnegotiation(
                    kComPort,
                    {kServerOffset + static_cast<std::uint8_t>(tComPort::FlowControlResume)});
        }
        Watched("drain", [this] {
            for (int i = 0; i < kDrainPolls; ++i) {
                if (conn_ && !conn_->released) AnswerRequests(*conn_);
                net_->ChState();
                net_->ChSendReady();
                Observe();
                if (epoch_) Receive(1);
                TakeCodes();
            }
        });
        Observe();
        if (!epoch_) return EndConnection();
        const bool up = LinkUp();
        const bool readToEnd = up || conn_->end == tLinkEnd::HungUp;
        if (readToEnd && conn_->readPos != conn_->toLayer.size())
            Fail("the layer left " + std::to_string(conn_->toLayer.size() - conn_->readPos) +
                 " bytes of the server unread");
        CheckEpoch(true);
        const bool writable = Writable();
        CheckSent(writable && net_->ChSendReady() == 0);
        if (writable && net_->ChSendReady() != 0) Fail("the layer kept data the server would take");
    }

    // --- result codes ---------------------------------------------------------------

    void TakeCodes() {
        CheckCode(net_->ChResult());
        CheckCode(net_->ChSendResult());
        CheckCode(net_->ChReceiveResult());
    }

    void CheckCode(tChnResult code) {
        if (code == 0) return;
        const auto number = static_cast<std::uint8_t>(code & 0xFF);
        const bool known = number <= kLineErrorMask ||
                           (number >= tChnNet::kClosedByPeer && number <= tChnNet::kTelnetError) ||
                           number == kNotClose || number == kNotOpen || number == kNotConnect ||
                           number == kConnectError || number == kParamStringError ||
                           number == kGlobalError || number == kNextNotExists;
        if ((code & 0xFF00) != net_->ClassNumber() || !known)
            Fail("the layer reported code " + std::to_string(code) +
                 ", which it does not document");
        if (net_->ChResultStr(code).empty()) Fail("code " + std::to_string(code) + " has no text");
    }

    static constexpr std::size_t kMaxReceives = 1 << 20;

    tInput& input_;
    bool telnet_ = true;
    std::unique_ptr<tChnNet, ChnDeleter> net_;
    tConnection next_;
    std::shared_ptr<tConnection> conn_;
    std::optional<tEpoch> epoch_;
    std::vector<Bytes> sendSegments_;
    std::vector<std::size_t> flushes_;  // wire position of each send flush
    std::deque<Bytes> buffers_;
    std::uint16_t capacity_ = 0;
    std::size_t got_ = 0;
    int polls_ = 0;
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wirelab::fuzz::RefuseRealLinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tNetRun>(data, size);
}
