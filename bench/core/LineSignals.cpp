#include "bench/core/LineSignals.h"

#include <utility>

namespace wirelab {

std::string ModemLinesChange(std::uint8_t before, std::uint8_t after) {
    std::string text;
    for (const tLineName& line : kModemLineNames) {
        if (((before ^ after) & line.bit) == 0) continue;
        text += text.empty() ? "Modem lines: " : ", ";
        text += line.name;
        text += (after & line.bit) != 0 ? " on" : " off";
    }
    return text;
}

void tLineSignals::SetView(ILineSignals* view) {
    view_ = view;
    if (view_ != nullptr) view_->SetLive(live_);
}

void tLineSignals::Connected(const IStackHardware* hardware) {
    shown_.reset();
    live_ = hardware != nullptr && hardware->ControlLine(tControlLine::Dtr).has_value();
    if (view_ == nullptr) return;
    view_->SetLive(live_);
    if (live_) ShowControl(*hardware);
}

void tLineSignals::Down() {
    shown_.reset();
    if (!live_) return;
    live_ = false;
    if (view_ != nullptr) view_->SetLive(false);
}

std::string tLineSignals::Update(const IStackHardware& hardware) {
    const std::optional<std::uint8_t> lines = hardware.ModemLines();
    if (!live_ || !lines || lines == shown_) return "";
    const std::optional<std::uint8_t> before = std::exchange(shown_, lines);
    if (view_ != nullptr) view_->ShowModemLines(*lines);
    return before ? ModemLinesChange(*before, *lines) : "";
}

void tLineSignals::ShowControl(const IStackHardware& hardware) {
    const std::optional<bool> dtr = hardware.ControlLine(tControlLine::Dtr);
    const std::optional<bool> rts = hardware.ControlLine(tControlLine::Rts);
    if (view_ != nullptr && dtr && rts) view_->ShowControlLines(*dtr, *rts);
}

}  // namespace wirelab
