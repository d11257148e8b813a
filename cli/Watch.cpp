#include "cli/Watch.h"

#include "cli/ParamString.h"

namespace wirelab::cli {

void tHardwareWatch::Connected(TChnVirt& top) {
    link_.Connected(top);
    lost_.clear();
}

bool tHardwareWatch::Look(TChnVirt& top) {
    if (link_.Answers(top)) return true;
    const std::string reason = Hardware()->GoneReason();
    lost_ = Hardware()->Name() + " gone" + (reason.empty() ? "" : ": " + reason);
    return false;
}

std::string tHardwareWatch::NotWaitedFor() const {
    return Hardware() != nullptr ? Hardware()->NotWaitedFor() : std::string();
}

std::string tHardwareWatch::Retarget(const std::string& text, const std::string& where) const {
    if (Hardware() == nullptr) return text;
    return Hardware()->Retarget(text, where).value_or(text);
}

bool tHardwareWatch::HasLines() const {
    return Hardware() != nullptr && Hardware()->ControlLine(tControlLine::Dtr).has_value();
}

std::optional<std::uint8_t> tHardwareWatch::ModemLines() const {
    return Hardware() != nullptr ? Hardware()->ModemLines() : std::nullopt;
}

std::string tHardwareWatch::SetLine(TChnVirt& top, tControlLine line, bool on) {
    if (!HasLines())
        return std::string(LineName(line)) +
               " cannot be set: the stack has no serial port with modem lines";
    const tChnResult code = Hardware()->SetControlLine(top, line, on);
    return code == 0 ? std::string() : std::string(LineName(line)) + ": " + CodeText(&top, code);
}

const char* LineName(tControlLine line) {
    return line == tControlLine::Dtr ? "DTR" : "RTS";
}

}  // namespace wirelab::cli
