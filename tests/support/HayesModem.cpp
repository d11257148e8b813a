#include "tests/support/HayesModem.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace wirelab {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

tHayesModem::tHayesModem(FakeSerialPort& port)
    : port_(port), out_([&port](std::string_view bytes) { port.Feed(bytes); }) {
    clock_.Start();
    port_.SetModemLines(kModemCTS | kModemDSR);
    dtr_ = port_.Dtr();
    port_.OnWritten([this](std::span<const std::uint8_t> block) { Written(block); });
    port_.OnControlLines([this](bool dtr, bool rts) { ControlLines(dtr, rts); });
}

tHayesModem::~tHayesModem() {
    port_.OnWritten(nullptr);
    port_.OnControlLines(nullptr);
    if (peer_ != nullptr) peer_->peer_ = nullptr;
}

void tHayesModem::SetEcho(bool on) {
    profileEcho_ = echo_ = on;
}

void tHayesModem::Join(tHayesModem& peer) {
    peer_ = &peer;
    peer.peer_ = this;
}

int tHayesModem::Dials() const {
    return static_cast<int>(
        std::count_if(commands_.begin(), commands_.end(),
                      [](const std::string& c) { return Upper(c).starts_with("ATD"); }));
}

std::string tHayesModem::TakeLineData() {
    return std::exchange(lineData_, {});
}

void tHayesModem::Pace(tLinePace answers, tLinePace commands) {
    out_.SetPace(answers);
    port_.PaceOutput(commands, [this] { return std::int64_t{Now()}; });
}

void tHayesModem::Poll() {
    port_.PollOutput();
    while (!pending_.empty() && pending_.front().due <= Now()) {
        const std::string text = pending_.front().text;
        pending_.pop_front();
        Say(text);
    }
    if (online_ && pluses_ == 3 && Now() - lastByteAt_ >= guard_) {
        // Guard time after "+++": back to command mode, the call is held.
        pluses_ = 0;
        online_ = false;
        ++escapes_;
        Say("OK");
    }
    out_.Poll(Now());
}

void tHayesModem::DropLine() {
    LoseLine();
    if (peer_ != nullptr) peer_->LoseLine();
}

void tHayesModem::Written(std::span<const std::uint8_t> block) {
    for (const std::uint8_t byte : block) {
        if (online_) {
            OnLineByte(static_cast<char>(byte));
        } else {
            CommandByte(static_cast<char>(byte));
        }
        lastByteAt_ = Now();
    }
}

void tHayesModem::ControlLines(bool dtr, bool /*rts*/) {
    if (dtr_ && !dtr && (online_ || carrier_)) {
        ++dtrHangUps_;
        HangUp();
    }
    dtr_ = dtr;
}

void tHayesModem::OnLineByte(char byte) {
    // "+++" counts only after a quiet guard time; anything else cancels it.
    const bool quietBefore = Now() - lastByteAt_ >= guard_;
    if (byte == '+' && (pluses_ > 0 ? pluses_ < 3 : quietBefore)) {
        ++pluses_;
    } else {
        pluses_ = 0;
    }
    if (peer_ != nullptr && peer_->online_) {
        peer_->Out(std::string(1, byte));
    } else {
        lineData_ += byte;
    }
}

void tHayesModem::CommandByte(char byte) {
    if (echo_) Out(std::string(1, byte));
    if (byte == '\r') {
        Execute(std::exchange(line_, {}));
    } else if (byte != '\n') {
        line_ += byte;
    }
}

void tHayesModem::Execute(const std::string& line) {
    const std::string upper = Upper(line);
    const std::size_t at = upper.find("AT");
    if (at == std::string::npos) return;  // no AT prefix: a modem ignores the line
    commands_.push_back(line.substr(at));
    const std::string command = upper.substr(at);
    if (const auto script = scripts_.find(command); script != scripts_.end()) {
        Queue(script->second, command);
    } else if (!RunBuiltIn(command)) {
        Queue({{"ERROR"}}, command);
    }
}

// The commands the tests need; false for anything else (ERROR).
bool tHayesModem::RunBuiltIn(const std::string& command) {
    const std::string body = command.substr(2);
    std::size_t i = 0;
    const auto digits = [&] {
        std::string d;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) d += body[i++];
        return d;
    };
    while (i < body.size()) {
        const char c = body[i++];
        switch (c) {
            case ' ':
                break;
            case 'Z':
                digits();
                echo_ = profileEcho_;
                autoAnswer_ = 0;
                break;
            case 'E':
                echo_ = digits() == "1";
                break;
            case 'H':
                digits();
                HangUp();
                break;
            case 'S': {
                const std::string reg = digits();
                if (i >= body.size() || body[i] != '=') return false;
                ++i;
                const std::string value = digits();
                if (reg == "0") autoAnswer_ = value.empty() ? 0 : std::stoi(value);
                break;
            }
            case 'D':
                Dial(command);
                return true;
            case 'L':
            case 'M':
            case 'V':
            case 'X':
            case 'Q':
                digits();
                break;
            default:
                return false;
        }
    }
    Queue({{"OK"}}, command);
    return true;
}

void tHayesModem::Dial(const std::string& command) {
    if (!dials_.empty()) {
        const tReplies replies = dials_.front();
        dials_.pop_front();
        Queue(replies, command);
    } else if (peer_ != nullptr && peer_->Ring()) {
        Queue({{"CONNECT 9600"}}, command);
    }
}

bool tHayesModem::Ring() {
    Say("RING");
    if (autoAnswer_ <= 0 || !dtr_ || online_ || carrier_) return false;
    Say("CONNECT 9600");
    return true;
}

// The replies due at once go out as one answer, with the unsolicited lines
// for the command in it.
void tHayesModem::Queue(const tReplies& replies, const std::string& command) {
    std::string answer;
    bool connect = false;
    for (const tReply& reply : replies) {
        if (reply.delay > 0) continue;
        answer += "\r\n" + reply.text + "\r\n";
        connect = connect || reply.text.starts_with("CONNECT");
    }
    Out(unsolicited.Into(command, answer));
    if (connect) GoOnLine();
    for (const tReply& reply : replies) {
        if (reply.delay <= 0) continue;
        const tPending pending{Now() + reply.delay, reply.text};
        const auto later =
            std::upper_bound(pending_.begin(), pending_.end(), pending.due,
                             [](std::int32_t due, const tPending& p) { return due < p.due; });
        pending_.insert(later, pending);
    }
}

void tHayesModem::Say(const std::string& text) {
    Out("\r\n" + text + "\r\n");
    if (text.starts_with("CONNECT")) GoOnLine();
}

void tHayesModem::GoOnLine() {
    online_ = true;
    carrier_ = carrierOnConnect_;
    port_.SetModemLine(kModemDCD, carrier_);
}

void tHayesModem::HangUp() {
    if (online_ || carrier_) {
        if (peer_ != nullptr) peer_->LoseLine();
    }
    online_ = carrier_ = false;
    pluses_ = 0;
    port_.SetModemLine(kModemDCD, false);
}

void tHayesModem::LoseLine() {
    if (!online_ && !carrier_) return;
    online_ = carrier_ = false;
    pluses_ = 0;
    port_.SetModemLine(kModemDCD, false);
    Say("NO CARRIER");
}

}  // namespace wirelab
