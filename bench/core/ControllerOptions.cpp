// The controller's additions to the original bench: the hardware under a
// connected stack watched (modem lines, a device that goes away and comes
// back) and raw messages sent again and again. Each stays idle while its
// option is off.

#include <algorithm>
#include <string>

#include "bench/core/BenchClock.h"
#include "bench/core/Controller.h"

namespace wirelab {

// An interval from elsewhere (stored settings) is held to its range, so a
// repeated send can never run every tick.
void tChannel::SetOptions(const tChannelOptions& options) {
    if (!options.Repeat) StopRepeat("");
    options_ = options;
    options_.RepeatMs = std::clamp(options.RepeatMs, kRepeatMsMin, kRepeatMsMax);
    // A state line written while waiting says whether the channel waits.
    if (link_.State() == tLinkState::Down && ChannelInStabilState())
        ShowState(GoneText(), tStateColor::Red);
}

bool tChannel::SetControlLine(tControlLine line, bool on) {
    const char* name = line == tControlLine::Dtr ? "DTR" : "RTS";
    IStackHardware* hardware = link_.Hardware();
    if (state_ != tChannelState::csConnected || hardware == nullptr ||
        !hardware->ControlLine(line)) {
        AddLine(std::string(name) + " is not set: the channel has no connected serial port");
        return false;
    }
    const tChnResult result = hardware->SetControlLine(stack_->Top(), line, on);
    lineSignals_.ShowControl(*hardware);
    if (result == 0) return true;
    AddLine(std::string(name) + " " + ErrorStr(result));
    return false;
}

// --- the hardware ----------------------------------------------------------------

// False when the hardware has gone away; the stack is then on its way down.
bool tChannel::WatchHardware() {
    if (!link_.Answers(stack_->Top())) {
        HardwareGone();
        return false;
    }
    if (IStackHardware* hardware = link_.Hardware()) {
        const std::string change = lineSignals_.Update(*hardware);
        if (!change.empty() && options_.LogModemLines) AddLine(change);
    }
    return true;
}

// Shown at once; the stack lets its device go so that it can come back
// under the same name.
void tChannel::HardwareGone() {
    const IStackHardware& hardware = *link_.Hardware();
    const std::string gone = hardware.Name() + " gone";
    StopRepeat(gone);
    const std::string reason = hardware.GoneReason();
    AddLine(reason.empty() ? gone : gone + ": " + reason);
    if (const std::string why = hardware.NotWaitedFor(); options_.Reconnect && !why.empty())
        AddLine("Not waiting for it: " + why);
    // The layers above may hold the loss too; the line has told it, and the
    // step that lets the hardware go must not count it as its own failure.
    stack_->Top().ChResult();
    goal_ = tChannelGoal::cgOpen;
    stack_->Start(tStackOp::DisConnect, tStackGoal::Open);
    ShowState(GoneText(), tStateColor::Red);
}

std::string tChannel::GoneText() const {
    std::string gone = link_.Hardware()->Name() + " gone";
    if (!options_.Reconnect || !link_.Hardware()->NotWaitedFor().empty()) return gone;
    const int attempts = link_.Attempts();
    return gone + (attempts == 0 ? ", waiting" : ", waiting (" + std::to_string(attempts) + ")");
}

void tChannel::WhileAtRest() {
    link_.CameToRest();
    if (!options_.Reconnect) return;
    if (const std::optional<std::string> where = link_.Returned()) Reconnect(*where);
}

// The hardware layer's edit is rewritten when the device came back under
// another name, so the text that is built is the text shown.
void tChannel::Reconnect(const std::string& where) {
    const IStackHardware& hardware = *link_.Hardware();
    if (IEdit* edit = EditOf(tEditSlot::HW)) {
        if (const std::optional<std::string> text = hardware.Retarget(edit->Text(), where)) {
            edit->SetText(*text);
            AddLine(hardware.Name() + " is back as " + where);
        }
    }
    AddLine("Reconnect attempt " + std::to_string(link_.Attempts()) + ": " + where);
    Rebuild();
}

// --- repeated sends ------------------------------------------------------------------

// The next send waits for the one before to finish.
void tChannel::RepeatTick() {
    if (!repeat_.Due(BenchClock().MonotonicUs())) return;
    if (state_ != tChannelState::csConnected || !stack_ || stack_->SendBusy()) return;
    if (repeatMacro_)
        SendMacroBytes(*repeatMacro_, true);
    else
        SendEntry(false);
}

std::optional<std::int64_t> tChannel::UsUntilRepeat() const {
    return repeat_.UsUntilDue(BenchClock().MonotonicUs());
}

void tChannel::StopRepeat(const std::string& reason) {
    if (!repeat_.Running()) return;
    repeat_.Stop();
    if (!reason.empty()) AddLine("Repeat stopped: " + reason);
}

}  // namespace wirelab
