// The SMS layer's connect machine: opening and closing the layer below, the
// init strings, the phone's identity, the SIM PIN or PUK, the service centre
// and the message format, with the PDU <-> text fallback.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/sms/ChnSMSImpl.h"

namespace wirelab {

using namespace sms;
using R = tAtResult;

namespace {

constexpr std::size_t kIdentityLength = 50;
// The phone's settle time before the first init string, and the least time
// between a command that failed on the line and its next attempt.
constexpr std::int32_t kInitPause = 1500;
constexpr std::int32_t kPinTimeOut = 3000;

// Unsolicited result codes a phone may put among the lines of an answer.
constexpr std::string_view kUnsolicited[] = {
    "RING",   "+CRING",  "+CMTI:",  "+CMT:",  "+CDSI:", "+CDS:",  "+CBMI:", "+CBM:",
    "+CREG:", "+CGREG:", "+CEREG:", "+CLIP:", "+CCWA:", "+CUSD:", "+CIEV:", "NO CARRIER"};

bool Unsolicited(std::string_view line) {
    return std::any_of(std::begin(kUnsolicited), std::end(kUnsolicited),
                       [&](std::string_view code) { return line.starts_with(code); });
}

// The phone's words in its answer to AT+CGMI or AT+CGMM: the first line that
// is not unsolicited, without its "+CGMI"/"+CGMM" prefix and leading blanks;
// nothing when there is none.
std::optional<std::string> IdentityPart(const std::vector<std::string>& lines,
                                        std::string_view prefix) {
    const auto found = std::find_if_not(lines.begin(), lines.end(),
                                        [](const std::string& l) { return Unsolicited(l); });
    if (found == lines.end()) return std::nullopt;
    std::string_view line = *found;
    if (Contains(line, prefix)) line.remove_prefix(std::min<std::size_t>(7, line.size()));
    while (line.starts_with(' ')) line.remove_prefix(1);
    return std::string(line);
}

// The state that sends the init string whose answer state awaits.
tReady SendsInitOf(tReady state) {
    switch (state) {
        case tReady::Init1:
            return tReady::InitStart;
        case tReady::Init2:
            return tReady::Init1;
        default:
            return tReady::Init2;
    }
}

}  // namespace

std::string tChnSMS::tImpl::ServiceCentreCommand() const {
    return "AT+CSCA=\"" + set.scn + "\", 145";
}

std::string tChnSMS::tImpl::FormatCommand() const {
    return set.txt ? "AT+CMGF=1" : "AT+CMGF=0";
}

std::string tChnSMS::tImpl::EntryCommand() const {
    if (entering == tSecret::Pin) return "AT+CPIN=\"" + set.pin + "\"";
    return "AT+CPIN=\"" + set.puk + "\",\"" + set.pin + "\"";
}

void tChnSMS::tImpl::SetClosed() {
    Settle(kStateClosed);
}

void tChnSMS::tImpl::SetOpen() {
    Settle(kStateOpen);
}

// Closed or open: no send, no poll, and no machine awaits the job.
void tChnSMS::tImpl::Settle(std::uint16_t level) {
    AbandonSend();
    self.ready_ = self.state_ = level;
    self.receiveReady_ = Word(tPoll::Idle);
    owner = tOwner::None;
}

// A send cut short by disconnecting or closing is reported, not dropped.
void tChnSMS::tImpl::AbandonSend() {
    if (self.sendReady_ != Word(tSend::Idle)) {
        SendDetail("the send was cut short by a disconnect or close");
        self.ChSetSendResult(self.Code(kGlobalError));
    }
    self.sendReady_ = Word(tSend::Idle);
}

bool tChnSMS::tImpl::Go(tReady next) {
    self.ready_ = Word(next);
    return true;
}

bool tChnSMS::tImpl::Rest(tReady next) {
    self.ready_ = Word(next);
    return false;
}

bool tChnSMS::tImpl::Fail() {
    self.ChSetResult(self.Code(kConnectError));
    return Rest(tReady::InitStart);
}

// A command that failed is sent again no sooner than the init pause after its
// failing step began: a line that refuses everything at once is not hammered,
// and a command that timed out has waited already.
std::int32_t tChnSMS::tImpl::RetryDelay() const {
    return std::max(0, kInitPause - watch.Count());
}

// The same command again: after a failure on the line with the pause, after
// an answer at once.
bool tChnSMS::tImpl::AgainAfterFailure(std::string cmd, tAtResult r) {
    Command(std::move(cmd), tOwner::Connect, FailedOnLine(r) ? RetryDelay() : 0);
    return false;
}

void tChnSMS::tImpl::StartInit(tText text, std::int32_t after) {
    if (Text(text).empty()) {
        owner = tOwner::Connect;
        at.Finish(R::Ok);
        return;
    }
    if (text == kI1S)
        AtStart(Text(text), kSmsAtSend, kInitPause, after, 0, tOwner::Connect);
    else
        AtStart(Text(text), kSmsAtSendRead, 0, after, Time(kQCA), tOwner::Connect);
}

void tChnSMS::tImpl::ConnectTick() {
    RunSteps([this] { return ConnectStep(); });
}

// One state; true when the next state runs within this call.
bool tChnSMS::tImpl::ConnectStep() {
    const auto state = static_cast<tReady>(self.ready_);
    switch (state) {
        case tReady::Opening:
        case tReady::ConnectingBelow:
        case tReady::ClosingBelow:
        case tReady::DisconnectingBelow:
            return LowerStep(state);
        case tReady::InitStart:
            StartInit(kI1S, Time(kDI1));
            return Go(tReady::Init1);
        case tReady::Init1:
        case tReady::Init2:
        case tReady::Init3:
            return InitStep(state);
        case tReady::Manufacturer:
        case tReady::Model:
            return IdentityStep(state);
        case tReady::PinQuery:
            Command("AT+CPIN?", tOwner::Connect);
            return Go(tReady::PinState);
        case tReady::PinState:
            return PinStateStep();
        case tReady::PinEntry:
            return PinEntryStep();
        case tReady::PinPause:
            return watch.Elapsed(Time(kDAP)) ? Go(tReady::PinQuery) : false;
        case tReady::ServiceCentre:
            return ServiceCentreStep();
        case tReady::MessageFormat:
            return MessageFormatStep();
        case tReady::Disconnect:
            SetOpen();
            return false;
        case tReady::Closed:
        case tReady::Open:
        case tReady::Connected:
            return false;
    }
    return false;
}

bool tChnSMS::tImpl::LowerStep(tReady state) {
    TChnVirt* lower = Lower();
    if (lower == nullptr) {
        self.ChSetResult(self.Code(kNextNotExists));
        SetClosed();
        return false;
    }
    self.ChSetResult(lower->ChResult());
    const std::uint16_t below = lower->ChReady();
    switch (state) {
        case tReady::Opening:
            if (below == kStateOpen) {
                lower->ChConnect();
                return Go(tReady::ConnectingBelow);
            }
            if (!self.ResultPending()) return false;
            lower->ChClose();
            return Go(tReady::ClosingBelow);
        case tReady::ConnectingBelow:
            if (below == kStateConnected) {
                SetOpen();
                return false;
            }
            if (!self.ResultPending()) return false;
            lower->ChDisConnect();
            return Go(tReady::DisconnectingBelow);
        case tReady::DisconnectingBelow:
            if (below == kStateOpen) {
                lower->ChClose();
                return Go(tReady::ClosingBelow);
            }
            if (below == kStateClosed) SetClosed();
            return false;
        default:  // closing the layer below
            if (below == kStateClosed) SetClosed();
            return false;
    }
}

bool tChnSMS::tImpl::InitStep(tReady state) {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    if (r == R::Ok) {
        switch (state) {
            case tReady::Init1:
                StartInit(kI2S, Time(kDI2));
                return Go(tReady::Init2);
            case tReady::Init2:
                StartInit(kI3S, Time(kDI3));
                return Go(tReady::Init3);
            default:
                Command("AT+CGMI", tOwner::Connect);
                return Go(tReady::Manufacturer);
        }
    }
    if (r == R::NoLower || r == R::Replaced || FailedOnLine(r)) return Fail();
    // An ERROR or unknown answer: the next tick sends the same string again.
    return Rest(SendsInitOf(state));
}

bool tChnSMS::tImpl::IdentityStep(tReady state) {
    const bool model = state == tReady::Model;
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    if (FailedOnLine(r)) return AgainAfterFailure(model ? "AT+CGMM" : "AT+CGMI", r);
    // Refused, plainly or with a reason: the model is not asked.
    if (r == R::Error || (r == R::OtherLine && at.Final())) return Go(tReady::PinQuery);
    if (r != R::Ok && r != R::OtherLine) return Fail();
    if (const auto part = IdentityPart(at.Lines(), model ? "+CGMM" : "+CGMI"))
        identity = (model ? identity + " " + *part : *part).substr(0, kIdentityLength);
    if (!model) {
        Command("AT+CGMM", tOwner::Connect);
        return Go(tReady::Model);
    }
    // Handed to the phone; the PIN query that follows replaces it.
    Command(ServiceCentreCommand(), tOwner::Connect);
    return Go(tReady::PinQuery);
}

bool tChnSMS::tImpl::Refused(tSecret secret) const {
    return secret == tSecret::Pin ? pinRefused : pukRefused;
}

void tChnSMS::tImpl::HoldRefused() {
    self.ChSetResult(self.Code(kPinRefused));
    holdingRefused = true;
}

bool tChnSMS::tImpl::EnterSecret(tSecret secret) {
    entering = secret;
    self.ready_ = Word(tReady::PinEntry);
    if (Refused(secret)) {
        HoldRefused();
        return false;
    }
    AtStart(EntryCommand(), kSmsAtSendRead, Time(kDBP), 0, kPinTimeOut, tOwner::Connect);
    return true;
}

bool tChnSMS::tImpl::PinStateStep() {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    if (r == R::NoLower || r == R::Replaced || FailedOnLine(r)) return Fail();
    if (r == R::Error) return Go(tReady::PinQuery);
    const bool lines = r == R::Ok || r == R::OtherLine || r == R::TooLong;
    for (const std::string& line : lines ? at.Lines() : std::vector<std::string>{}) {
        if (Contains(line, "SIM PIN")) return EnterSecret(tSecret::Pin);
        if (Contains(line, "SIM PUK")) return EnterSecret(tSecret::Puk);
        if (Contains(line, "READY")) {
            Command(ServiceCentreCommand(), tOwner::Connect);
            return Go(tReady::ServiceCentre);
        }
    }
    if (r != R::Ok && lines) return Go(tReady::PinQuery);
    // The phone said OK without its PIN state: identify it and ask anew.
    return Rest(tReady::Init3);
}

bool tChnSMS::tImpl::PinEntryStep() {
    if (holdingRefused) {
        if (Refused(entering)) return false;
        holdingRefused = false;
        return Go(tReady::PinQuery);
    }
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    // "+CME ERROR: 16" is a refusal as much as a plain ERROR is.
    const bool refused = r == R::Error || (r == R::OtherLine && Contains(Line(), "ERROR"));
    // The command carried the secret; nothing of it stays in the job.
    at.ForgetCommand();
    if (r == R::Ok) {
        watch.Start();
        return Rest(tReady::PinPause);
    }
    if (!refused) return Fail();
    (entering == tSecret::Pin ? pinRefused : pukRefused) = true;
    HoldRefused();
    return false;
}

bool tChnSMS::tImpl::ServiceCentreStep() {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    if (r == R::Ok) {
        Command(FormatCommand(), tOwner::Connect);
        return Go(tReady::MessageFormat);
    }
    if (r != R::Error && !FailedOnLine(r)) return Fail();
    return AgainAfterFailure(ServiceCentreCommand(), r);
}

bool tChnSMS::tImpl::MessageFormatStep() {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Connect, r)) return false;
    if (r == R::Ok) {
        self.ready_ = self.state_ = kStateConnected;
        self.receiveReady_ = Word(tPoll::ChooseMemory);
        self.sendReady_ = Word(tSend::Idle);
        owner = tOwner::None;
        NewConnection();
        return false;
    }
    if (r == R::Error) {
        set.txt = !set.txt;  // a phone that refuses one format gets the other
    } else if (r != R::OtherLine && !FailedOnLine(r)) {
        return Fail();
    }
    return AgainAfterFailure(FormatCommand(), r);
}

}  // namespace wirelab
