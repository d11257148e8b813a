#include "tests/support/ScriptedPhone.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace wirelab {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

std::string Info(const std::string& line) {
    return "\r\n" + line + "\r\n";
}

bool Starts(const std::string& line, std::string_view prefix) {
    return line.starts_with(prefix);
}

// The quoted values of a command: AT+CPIN="1234","5678" gives 1234 and 5678.
std::vector<std::string> Quoted(const std::string& line) {
    std::vector<std::string> values;
    for (std::size_t open = line.find('"'); open != std::string::npos;) {
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break;
        values.push_back(line.substr(open + 1, close - open - 1));
        open = line.find('"', close + 1);
    }
    return values;
}

int Number(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? -1 : std::atoi(line.c_str() + eq + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ScriptedPhone::ScriptedPhone(FakeSerialPort& port)
    : ScriptedPhone([&port](std::string_view text) { port.Feed(text); }) {
    port_ = &port;
    port.OnWritten([this](std::span<const std::uint8_t> bytes) { Take(bytes); });
}

ScriptedPhone::ScriptedPhone(std::function<void(std::string_view)> answer)
    : answer_(std::move(answer)),
      now_([this] { return std::int64_t{clock_.Count()}; }),
      out_([this](std::string_view text) { answer_(text); }) {
    clock_.Start();
}

void ScriptedPhone::Pace(tLinePace answers, tLinePace commands) {
    out_.SetPace(answers);
    if (port_ != nullptr) port_->PaceOutput(commands, [this] { return now_(); });
}

void ScriptedPhone::Poll() {
    if (port_ != nullptr) port_->PollOutput();
    out_.Poll(now_());
}

void ScriptedPhone::Say(const std::string& line) {
    Out("\r\n" + (lowerCase ? Lower(line) : line) + "\r\n", false);
}

void ScriptedPhone::Store(const std::string& memory, int index, const std::string& tpdu,
                          const std::string& sc) {
    StoreRaw(memory, index, "+CMGR: 0,," + std::to_string(tpdu.size() / 2), sc + tpdu);
}

void ScriptedPhone::StoreRaw(const std::string& memory, int index, const std::string& header,
                             const std::string& line) {
    memories_[memory][index] = {header, line};
}

bool ScriptedPhone::Holds(const std::string& memory, int index) const {
    const auto found = memories_.find(memory);
    return found != memories_.end() && found->second.count(index) != 0;
}

void ScriptedPhone::Release() {
    out_.Put(held_, now_());
    held_.clear();
}

int ScriptedPhone::Count(std::string_view command) const {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

void ScriptedPhone::Out(const std::string& text, bool held) {
    if (held)
        held_ += text;
    else
        out_.Put(text, now_());
}

// ESC cancels a PDU being entered; elsewhere it is ignored.
void ScriptedPhone::Escape() {
    if (!inPdu_) return;
    inPdu_ = false;
    line_.clear();
    ++cancelled;
    if (!silent) Out(afterEscape, false);
}

void ScriptedPhone::Take(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        if (c == kEscape) {
            Escape();
            continue;
        }
        if (inPdu_ && c == kCtrlZ) {
            inPdu_ = false;
            pdus.push_back(std::exchange(line_, {}));
            if (!silent) Out(afterPdu, false);
            continue;
        }
        if (echo && !silent) Out(std::string(1, c), false);
        if (inPdu_ || c != '\r') {
            line_ += c;
            continue;
        }
        Command(std::exchange(line_, {}));
    }
}

void ScriptedPhone::Command(const std::string& line) {
    commands.push_back(line);
    if (silent) return;
    const std::string upper = Upper(line);
    std::string answer = AnswerTo(upper);
    if (lowerCase) answer = Lower(answer);
    Out(unsolicited.Into(upper, answer), line == holdAnswerOf);
}

// line in upper case, as the phone reads commands.
std::string ScriptedPhone::AnswerTo(const std::string& line) {
    if (refused.count(line) != 0) return kError;
    if (line == "ATZ" || line == "AT" || Starts(line, "AT+CSCA=")) return kOk;
    if (line == "ATE0" || line == "ATE1") {
        echo = line == "ATE1";
        return kOk;
    }
    if (line == "AT+CGMI") return Info(manufacturer) + kOk;
    if (line == "AT+CGMM") return Info(model) + kOk;
    if (line == "AT+CPIN?") return Info("+CPIN: " + pinState) + kOk;
    if (Starts(line, "AT+CPIN=")) {
        const std::vector<std::string> values = Quoted(line);
        const bool pinOk = pinState == "SIM PIN" && values.size() == 1 && values[0] == pin;
        const bool pukOk = pinState == "SIM PUK" && values.size() == 2 && values[0] == puk;
        if (!pinOk && !pukOk) return wrongSecret;
        if (pukOk) pin = values[1];
        pinState = "READY";
        return kOk;
    }
    if (line == "AT+CMGF=0") return refusePduMode ? kError : kOk;
    if (line == "AT+CMGF=1") return kOk;
    if (line == "AT+CPMS?") return Info(Report()) + kOk;
    if (Starts(line, "AT+CPMS=")) {
        const std::vector<std::string> values = Quoted(line);
        if (values.empty() || memories_.count(values[0]) == 0) return kError;
        selected_ = values[0];
        const std::string used = std::to_string(memories_[selected_].size());
        return Info("+CPMS: " + used + ",30," + used + ",30," + used + ",30") + kOk;
    }
    if (Starts(line, "AT+CMGR=")) return ReadMessage(Number(line));
    if (Starts(line, "AT+CMGD=")) {
        memories_[selected_].erase(Number(line));
        return kOk;
    }
    if (Starts(line, "AT+CMGS=")) {
        inPdu_ = true;
        return "\r\n> ";
    }
    return kError;
}

std::string ScriptedPhone::ReadMessage(int index) const {
    const auto& memory = memories_.at(selected_);
    const auto found = memory.find(index);
    if (found == memory.end()) return Info("+CMS ERROR: 321");
    return Info(found->second.header) + found->second.line + "\r\n" + kOk;
}

std::string ScriptedPhone::Report() const {
    if (!report.empty()) return report;
    return "+CPMS: \"SM\"," + std::to_string(memories_.at("SM").size()) + ",30,\"ME\"," +
           std::to_string(memories_.at("ME").size()) + ",100";
}

}  // namespace wirelab
