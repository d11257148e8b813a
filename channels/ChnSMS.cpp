#include "channels/ChnSMS.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "channels/AtCmdBuff.h"
#include "channels/BusyGuard.h"
#include "channels/ChnCom.h"
#include "channels/SmsCodec.h"
#include "channels/Timer.h"
#include "channels/Tokenizer.h"

namespace wirelab {

namespace {

// --- parameters --------------------------------------------------------------

constexpr std::string_view kKeys =
    "PIN|PUK|SCN|TXT|RRM|SFC|I1S|I2S|I3S|OKS|ERS|SHS|DES|DI1|DI2|DI3|DBP|DAP|DBM|QAT|QCA|QAS|QSS|";
constexpr int kKeyWidth = 4;  // three letters and the bar
enum tKey { kPin = 1, kPuk, kScn, kTxt, kRrm, kSfc, kFirstText, kFirstTime = kFirstText + 6 };
enum tText { kI1S, kI2S, kI3S, kOKS, kERS, kSHS, kTextCount };
enum tTime { kDES, kDI1, kDI2, kDI3, kDBP, kDAP, kDBM, kQAT, kQCA, kQAS, kQSS, kTimeCount };

constexpr std::size_t kPinLength = 8;
constexpr std::size_t kPukLength = 12;
constexpr std::size_t kScnLength = 16;
constexpr std::size_t kTextLength = 40;
constexpr std::size_t kIdentityLength = 50;
constexpr std::size_t kMemoryNameLength = 5;
// A placeholder that no operator uses; SCN names the real service centre.
constexpr const char* kDefaultScn = "999000000000";

constexpr std::int32_t kI1sDelayBefore = 1500;
constexpr std::int32_t kPduDelay = 500;
constexpr std::int32_t kPinTimeOut = 3000;
constexpr std::int32_t kCommandDelay = 100;  // before AT+CMGS and AT+CMGR
constexpr std::size_t kMaxAnswer = 512;      // a PDU line with its service-centre part fits

std::string_view KeyName(int index) {
    return kKeys.substr((index - 1) * kKeyWidth, 3);
}

// An empty text passes, so a caller that needs at least one digit has to test for that itself.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

struct tSettings {
    std::string pin = "8052";
    std::string puk = "8052";
    std::string scn = kDefaultScn;
    bool txt = false;
    bool rrm = false;
    std::uint8_t sfc = 0;  // 0 none, 1 CTS, 2 DSR
    std::array<std::string, kTextCount> texts = {"ATZ", "", "", "OK", "ERROR", "+++"};
    std::array<std::int32_t, kTimeCount> times = {2000, 1500, 500,  500,  250, 3000,
                                                  500,  500,  2000, 4000, 5000};
};

// --- AT engine -----------------------------------------------------------------

// AT results: what a finished job found.
constexpr std::int32_t kAtOk = 0;
constexpr std::int32_t kAtNoLower = 2;
constexpr std::int32_t kAtError = 12;
constexpr std::int32_t kAtLine = 19;      // an answer line that is neither OK nor ERROR
constexpr std::int32_t kAtLineFeed = 20;  // LF inside a line, or a line too long
constexpr std::int32_t kAtSendError = 21;
constexpr std::int32_t kAtReceiveError = 22;
constexpr std::int32_t kAtNoAnswer = 23;
constexpr std::int32_t kAtSendTimeOut = 24;
// Not an engine result: another machine's job replaced the one awaited.
constexpr std::int32_t kAtTakenOver = -1;

bool IsHardwareFailure(std::int32_t r) {
    return r >= kAtSendError && r <= kAtSendTimeOut;
}

struct tKind {
    bool sends, appendsCr, flushesReceive, readsAnswer, skipsEcho;
};

tKind KindOf(std::uint16_t kind) {
    switch (kind & 0xFF) {
        case kSmsAtSend:
            return {true, true, true, false, false};
        case kSmsAtSendRead:
            return {true, true, true, true, true};
        case kSmsAtSendRaw:
            return {true, false, true, false, false};
        default:
            return {false, false, false, true, false};  // kSmsAtRead, kSmsAtReadAgain
    }
}

char UpChar(std::uint8_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Who started the job now in the engine; a machine takes only its own answers.
enum class tOwner { None, Caller, Connect, Send, Poll };

// --- the three machines --------------------------------------------------------

enum class tReady : std::uint16_t {
    Closed = 0,
    Open = 1,
    Connected = 2,
    Opening = 10,
    ConnectingBelow = 11,
    ClosingBelow = 12,
    DisconnectingBelow = 13,
    InitStart = 14,
    Init1 = 15,
    Init2 = 16,
    Init3 = 17,
    PinQuery = 18,
    PinState = 19,
    PinEntry = 20,
    PinPause = 21,
    ServiceCentre = 22,
    MessageFormat = 23,
    Manufacturer = 24,
    Model = 25,
    Disconnect = 30,
};

enum class tSend : std::uint16_t { Idle = 0, Pending = 3, Prompt = 4, Pdu = 5, Confirm = 6 };

enum class tPoll : std::uint16_t {
    MessageReady = 0,
    Idle = 1,
    ChooseMemory = 2,
    StorageReport = 3,
    SelectMemory = 4,
    ReadMessage = 5,
    Header = 6,
    PduLine = 7,
    Delete = 8,
};

enum class tSecret { Pin, Puk };

struct tStorage {
    std::string name;  // empty: a free entry
    std::uint8_t used = 0;
    std::uint8_t handled = 0;
    std::uint8_t total = 0;
};

std::uint8_t Clamp8(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
}

}  // namespace

struct tChnSMS::tImpl {
    explicit tImpl(tChnSMS& layer) : self(layer) {}

    tChnSMS& self;
    tSettings set;
    std::atomic<std::uint32_t> tickBusy{0}, sendBusy{0}, receiveBusy{0};

    // A refused value is never entered again until a new one is set.
    bool pinRefused = false;
    bool pukRefused = false;
    tSecret entering = tSecret::Pin;
    bool holdingRefused = false;
    std::string identity;

    tAtCmdBuff job;
    // The bytes handed to the layer below; they must stay put until it has
    // written them, so only a flushed send lets them change.
    std::string wire;
    tAtStep step = tAtStep::Start;
    std::int32_t result = 0;
    tOwner owner = tOwner::None;
    tTimer watch;

    std::array<tStorage, 5> storage;
    std::size_t entry = 0;  // index into storage
    int index = 0;          // message index in the phone's memory
    std::uint8_t pduLength = 0;
    std::optional<std::uint8_t> status;
    std::string pdu;  // the accepted message, hexadecimal with Ctrl-Z
    std::uint16_t receivedLength = 0;

    TChnVirt* Lower() const { return self.next_; }
    std::int32_t Time(tTime t) const { return set.times[t]; }
    const std::string& Text(tText t) const { return set.texts[t]; }
    const std::string& Line() const { return job.Answer; }

    // --- engine -----------------------------------------------------------

    void AtStart(std::string cmd, std::uint16_t kind, std::int32_t before, std::int32_t after,
                 std::int32_t timeOut, tOwner by) {
        job.CmdKind = kind;
        job.DelayBefore = before;
        job.DelayAfter = after;
        job.TimeOut = timeOut;
        job.Cmd = std::move(cmd);
        job.Answer.clear();
        step = tAtStep::Start;
        result = 0;
        owner = by;
        watch.Start();
        AtStep();
    }

    // A job of kind 18 without delays: most commands of the machines.
    void Command(std::string cmd, tOwner by, std::int32_t before = 0) {
        AtStart(std::move(cmd), kSmsAtSendRead, before, 0, Time(kQCA), by);
    }
    void WaitLine(tOwner by, std::int32_t timeOut) { AtStart({}, kSmsAtRead, 0, 0, timeOut, by); }

    void Finish(std::int32_t r) {
        result = r;
        step = tAtStep::Done;
    }

    void AtStep() {
        if (Lower() == nullptr) {
            self.ChSetResult(self.Code(kNextNotExists));
            Finish(kAtNoLower);
            return;
        }
        while (StepOnce()) {
        }
    }

    std::uint8_t AtState() {
        AtStep();
        return static_cast<std::uint8_t>(step);
    }

    std::int32_t AtResult() { return std::exchange(result, 0); }

    // One step; true when the walk goes on within this call.
    bool StepOnce() {
        switch (step) {
            case tAtStep::Start:
            case tAtStep::Delay:
                if (job.DelayBefore != 0 && !watch.Elapsed(job.DelayBefore)) return false;
                watch.Start();
                step = tAtStep::FlowControl;
                return true;
            case tAtStep::FlowControl:
                if (FlowLineOn()) {
                    step = tAtStep::Send;
                    return true;
                }
                if (watch.Elapsed(job.TimeOut)) Finish(kAtSendTimeOut);
                return false;
            case tAtStep::Send:
                return SendCommand();
            case tAtStep::Sending:
                if (Lower()->ChSendReady() == 0) {
                    watch.Start();
                    step = tAtStep::DelayAfter;
                    return true;
                }
                if (watch.Elapsed(Time(kQAT))) Finish(kAtSendTimeOut);
                return false;
            case tAtStep::DelayAfter:
                if (job.DelayAfter != 0 && !watch.Elapsed(job.DelayAfter)) return false;
                watch.Start();
                step = tAtStep::Answer;
                return true;
            case tAtStep::Answer:
                return ReadAnswer();
            case tAtStep::Evaluate:
                Evaluate();
                return true;
            case tAtStep::Done:
                return false;
        }
        return false;
    }

    bool FlowLineOn() {
        static constexpr std::uint16_t kLineOf[] = {0, bpCTS, bpDSR};
        if (set.sfc == 0 || set.sfc > 2) return true;
        TChnVirt& lower = *Lower();
        const bool on = lower.ChGetBinParam(lower.ClassNumber(), kLineOf[set.sfc]) != 0;
        return lower.ChResult() == 0 && on;
    }

    bool SendCommand() {
        TChnVirt& lower = *Lower();
        const tKind kind = KindOf(job.CmdKind);
        lower.ChSendFlush();
        if (lower.ChSendResult() != 0) {
            Finish(kAtSendError);
            return false;
        }
        if (!kind.sends) {
            if (lower.ChSendReady() == 0) {
                step = tAtStep::DelayAfter;
                return true;
            }
            watch.Start();
            if (watch.Elapsed(Time(kQAT))) Finish(kAtSendTimeOut);
            return false;
        }
        if (kind.flushesReceive) {
            lower.ChReceiveFlush();
            if (lower.ChReceiveResult() != 0) {
                Finish(kAtSendError);
                return false;
            }
        }
        if (kind.appendsCr) job.Cmd += '\r';
        wire = job.Cmd;
        lower.ChSend(wire.data(),
                     static_cast<std::uint16_t>(std::min<std::size_t>(wire.size(), 0xFFFF)));
        if (lower.ChSendResult() != 0) {
            Finish(kAtSendError);
            return false;
        }
        watch.Start();
        step = tAtStep::Sending;
        return false;
    }

    bool ReadAnswer() {
        if (!KindOf(job.CmdKind).readsAnswer) {
            Finish(kAtOk);
            return false;
        }
        TChnVirt& lower = *Lower();
        while (lower.ChReceiveReady() == 0) {
            const char c = UpChar(lower.ChReceiveChar());
            // The layer below reports its own receive errors; this layer's
            // slot holds the poll's errors for the caller and is left alone.
            if (lower.ChReceiveResult() != 0) {
                Finish(kAtReceiveError);
                return false;
            }
            if (c == '\r' || c == '\n') {
                if (job.Answer.empty()) continue;
                if (c == '\n') {
                    Finish(kAtLineFeed);
                    return false;
                }
                watch.Start();
                step = tAtStep::Evaluate;
                return true;
            }
            if (job.Answer.size() >= kMaxAnswer) {
                Finish(kAtLineFeed);
                return false;
            }
            job.Answer += c;
        }
        if (!watch.Elapsed(job.TimeOut)) return false;
        if (job.Answer.empty()) {
            Finish(kAtNoAnswer);
            return false;
        }
        watch.Start();
        step = tAtStep::Evaluate;
        return true;
    }

    void Evaluate() {
        if (KindOf(job.CmdKind).skipsEcho && job.Answer + '\r' == job.Cmd) {
            job.Answer.clear();
            watch.Start();
            step = tAtStep::Answer;
            return;
        }
        const std::string_view line = job.Answer;
        if (line.starts_with(Text(kOKS)))
            Finish(kAtOk);
        else if (line.starts_with(Text(kERS)))
            Finish(kAtError);
        else
            Finish(kAtLine);
    }

    // One step of the machine's job; true with its result once it is done.
    bool JobDone(tOwner by, std::int32_t& r) {
        if (owner != by) {
            r = kAtTakenOver;
            return true;
        }
        if (AtState() != static_cast<std::uint8_t>(tAtStep::Done)) return false;
        r = AtResult();
        return true;
    }

    // --- commands ---------------------------------------------------------

    std::string ServiceCentreCommand() const { return "AT+CSCA=\"" + set.scn + "\", 145"; }
    std::string FormatCommand() const { return set.txt ? "AT+CMGF=1" : "AT+CMGF=0"; }
    std::string EntryCommand() const {
        if (entering == tSecret::Pin) return "AT+CPIN=\"" + set.pin + "\"";
        return "AT+CPIN=\"" + set.puk + "\",\"" + set.pin + "\"";
    }

    // Length in octets, type 0x91 and the number in semi-octets.
    std::string ServiceCentrePart() const {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const std::size_t octets = 1 + (set.scn.size() + 1) / 2;
        return std::string{kHex[octets >> 4], kHex[octets & 0x0F]} + "91" + SemiOctets(set.scn);
    }

    std::string PduCommand() const {
        const bool bare = Contains(identity, "SIEMENS") && Contains(identity, "M1");
        return bare ? pdu : ServiceCentrePart() + pdu;
    }

    // --- connect machine --------------------------------------------------

    void SetClosed() {
        AbandonSend();
        self.ready_ = self.state_ = 0;
        self.receiveReady_ = 1;
        owner = tOwner::None;
    }

    void SetOpen() {
        AbandonSend();
        self.ready_ = self.state_ = 1;
        self.receiveReady_ = 1;
        owner = tOwner::None;
    }

    // A send cut short by disconnecting or closing is reported, not dropped.
    void AbandonSend() {
        if (self.sendReady_ != 0) self.ChSetSendResult(self.Code(kGlobalError));
        self.sendReady_ = 0;
    }

    bool Go(tReady next) {
        self.ready_ = static_cast<std::uint16_t>(next);
        return true;
    }

    bool Rest(tReady next) {
        self.ready_ = static_cast<std::uint16_t>(next);
        return false;
    }

    bool Fail() {
        self.ChSetResult(self.Code(kConnectError));
        return Rest(tReady::InitStart);
    }

    void StartInit(tText text, std::int32_t after) {
        if (Text(text).empty()) {
            owner = tOwner::Connect;
            Finish(kAtOk);
            return;
        }
        if (text == kI1S)
            AtStart(Text(text), kSmsAtSend, kI1sDelayBefore, after, 0, tOwner::Connect);
        else
            AtStart(Text(text), kSmsAtSendRead, 0, after, Time(kQCA), tOwner::Connect);
    }

    void ConnectTick() {
        while (ConnectStep()) {
        }
    }

    // One state; true when the next state runs within this call.
    bool ConnectStep() {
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

    bool LowerStep(tReady state) {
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
                if (below == 1) {
                    lower->ChConnect();
                    return Go(tReady::ConnectingBelow);
                }
                if (!self.ResultPending()) return false;
                lower->ChClose();
                return Go(tReady::ClosingBelow);
            case tReady::ConnectingBelow:
                if (below == 2) {
                    SetOpen();
                    return false;
                }
                if (!self.ResultPending()) return false;
                lower->ChDisConnect();
                return Go(tReady::DisconnectingBelow);
            case tReady::DisconnectingBelow:
                if (below == 1) {
                    lower->ChClose();
                    return Go(tReady::ClosingBelow);
                }
                if (below == 0) SetClosed();
                return false;
            default:  // closing the layer below
                if (below == 0) SetClosed();
                return false;
        }
    }

    bool InitStep(tReady state) {
        std::int32_t r = 0;
        if (!JobDone(tOwner::Connect, r)) return false;
        if (r == kAtOk) {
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
        if (r == kAtNoLower || r == kAtTakenOver || IsHardwareFailure(r)) return Fail();
        // An ERROR or unknown answer: the next tick sends the same string again.
        return Rest(static_cast<tReady>(self.ready_ - 1));
    }

    // The line without its "+CGMI"/"+CGMM" prefix and leading blanks.
    static std::string IdentityPart(std::string_view line, std::string_view prefix) {
        if (Contains(line, prefix)) line.remove_prefix(std::min<std::size_t>(7, line.size()));
        while (line.starts_with(' ')) line.remove_prefix(1);
        return std::string(line);
    }

    bool IdentityStep(tReady state) {
        const bool model = state == tReady::Model;
        const char* ask = model ? "AT+CGMM" : "AT+CGMI";
        for (std::int32_t r = 0; JobDone(tOwner::Connect, r);) {
            if (r == kAtOk) {
                if (!model) {
                    Command("AT+CGMM", tOwner::Connect);
                    return Go(tReady::Model);
                }
                // Handed to the phone; the PIN query that follows replaces it.
                Command(ServiceCentreCommand(), tOwner::Connect);
                return Go(tReady::PinQuery);
            }
            if (r == kAtError) return Go(tReady::PinQuery);
            if (r == kAtLine) {
                const std::string part = IdentityPart(Line(), model ? "+CGMM" : "+CGMI");
                identity = (model ? identity + " " + part : part).substr(0, kIdentityLength);
                WaitLine(tOwner::Connect, Time(kQCA));
            } else if (IsHardwareFailure(r)) {
                Command(ask, tOwner::Connect);
            } else {
                return Fail();
            }
        }
        return false;
    }

    bool Refused(tSecret secret) const { return secret == tSecret::Pin ? pinRefused : pukRefused; }

    void HoldRefused() {
        self.ChSetResult(self.Code(kPinRefused));
        holdingRefused = true;
    }

    bool EnterSecret(tSecret secret) {
        entering = secret;
        self.ready_ = static_cast<std::uint16_t>(tReady::PinEntry);
        if (Refused(secret)) {
            HoldRefused();
            return false;
        }
        AtStart(EntryCommand(), kSmsAtSendRead, Time(kDBP), 0, kPinTimeOut, tOwner::Connect);
        return true;
    }

    bool PinStateStep() {
        std::int32_t r = 0;
        if (!JobDone(tOwner::Connect, r)) return false;
        if (r == kAtNoLower || r == kAtTakenOver || IsHardwareFailure(r)) return Fail();
        if (r == kAtError) return Go(tReady::PinQuery);
        if (r == kAtLine || r == kAtLineFeed) {
            if (Contains(Line(), "SIM PIN")) return EnterSecret(tSecret::Pin);
            if (Contains(Line(), "SIM PUK")) return EnterSecret(tSecret::Puk);
            if (!Contains(Line(), "READY")) return Go(tReady::PinQuery);
            Command(ServiceCentreCommand(), tOwner::Connect);
            return Go(tReady::ServiceCentre);
        }
        // The phone said OK without its PIN state: identify it and ask anew.
        return Rest(tReady::Init3);
    }

    bool PinEntryStep() {
        if (holdingRefused) {
            if (Refused(entering)) return false;
            holdingRefused = false;
            return Go(tReady::PinQuery);
        }
        std::int32_t r = 0;
        if (!JobDone(tOwner::Connect, r)) return false;
        // The command carried the secret; nothing of it stays in the job.
        job.Cmd.clear();
        wire.clear();
        if (r == kAtOk) {
            watch.Start();
            return Rest(tReady::PinPause);
        }
        // "+CME ERROR: 16" is a refusal as much as a plain ERROR is.
        const bool refused = r == kAtError || (r == kAtLine && Contains(Line(), "ERROR"));
        if (!refused) return Fail();
        (entering == tSecret::Pin ? pinRefused : pukRefused) = true;
        HoldRefused();
        return false;
    }

    bool ServiceCentreStep() {
        std::int32_t r = 0;
        if (!JobDone(tOwner::Connect, r)) return false;
        if (r == kAtOk) {
            Command(FormatCommand(), tOwner::Connect);
            return Go(tReady::MessageFormat);
        }
        if (r != kAtError && !IsHardwareFailure(r)) return Fail();
        Command(ServiceCentreCommand(), tOwner::Connect);
        return false;
    }

    bool MessageFormatStep() {
        std::int32_t r = 0;
        if (!JobDone(tOwner::Connect, r)) return false;
        if (r == kAtOk) {
            self.ready_ = self.state_ = 2;
            self.receiveReady_ = static_cast<std::uint16_t>(tPoll::ChooseMemory);
            self.sendReady_ = 0;
            owner = tOwner::None;
            return false;
        }
        if (r == kAtError) {
            set.txt = !set.txt;  // a phone that refuses one format gets the other
        } else if (r != kAtLine && !IsHardwareFailure(r)) {
            return Fail();
        }
        Command(FormatCommand(), tOwner::Connect);
        return false;
    }

    // --- send machine -----------------------------------------------------

    bool PollOwnsJob() const {
        switch (static_cast<tPoll>(self.receiveReady_)) {
            case tPoll::StorageReport:
            case tPoll::SelectMemory:
            case tPoll::Header:
            case tPoll::PduLine:
            case tPoll::Delete:
                return true;
            default:
                return false;
        }
    }

    bool SendDone(tSend next, std::int32_t code) {
        if (code != 0) self.ChSetSendResult(self.Code(static_cast<std::uint8_t>(code)));
        self.sendReady_ = static_cast<std::uint16_t>(next);
        return false;
    }

    void SendTick() {
        while (SendStep()) {
        }
    }

    bool SendStep() {
        std::int32_t r = 0;
        switch (static_cast<tSend>(self.sendReady_)) {
            case tSend::Pending: {
                if (Lower() == nullptr) return SendDone(tSend::Idle, kNextNotExists);
                // A send starts only between poll steps, never inside one.
                if (PollOwnsJob()) return false;
                const std::size_t octets = pdu.size() / 2;
                AtStart("AT+CMGS=" + IntText(static_cast<std::int32_t>(octets)), kSmsAtSendRead,
                        kCommandDelay, 0, Time(kQCA), tOwner::Send);
                self.sendReady_ = static_cast<std::uint16_t>(tSend::Prompt);
                return false;
            }
            case tSend::Prompt:
                if (!JobDone(tOwner::Send, r)) return false;
                if (r != kAtLine || !Contains(Line(), ">"))
                    return SendDone(tSend::Idle, kGlobalError);
                AtStart(PduCommand(), kSmsAtSendRaw, kPduDelay, 0, Time(kQCA), tOwner::Send);
                return SendDone(tSend::Pdu, 0);
            case tSend::Pdu:
                if (!JobDone(tOwner::Send, r)) return false;
                if (r != kAtOk) return SendDone(tSend::Idle, kGlobalError);
                WaitLine(tOwner::Send, Time(kQSS));
                return SendDone(tSend::Confirm, 0);
            case tSend::Confirm:
                if (!JobDone(tOwner::Send, r)) return false;
                if (r == kAtOk) return SendDone(tSend::Idle, 0);
                if (r != kAtLine || Contains(Line(), "ERROR"))
                    return SendDone(tSend::Idle, kGlobalError);
                if (Contains(Line(), "+CMGS")) return SendDone(tSend::Idle, 0);
                // The echo of the PDU: the phone's verdict is still to come.
                WaitLine(tOwner::Send, Time(kQSS));
                return true;
            case tSend::Idle:
                return false;
        }
        return false;
    }

    // --- message poll -----------------------------------------------------

    bool Poll(tPoll next) {
        self.receiveReady_ = static_cast<std::uint16_t>(next);
        return true;
    }

    bool PollRest(tPoll next) {
        self.receiveReady_ = static_cast<std::uint16_t>(next);
        return false;
    }

    bool PollFail() {
        self.ChSetReceiveResult(self.Code(kGlobalError));
        return PollRest(tPoll::ChooseMemory);
    }

    bool HasBuffer() const {
        return self.receiveBuffer_ != nullptr && self.receiveSize_ >= sizeof(tSmsMsg);
    }

    tStorage* FindMemory(std::string_view name) {
        for (tStorage& s : storage)
            if (s.name == name) return &s;
        for (tStorage& s : storage)
            if (s.name.empty()) return &s;
        return nullptr;
    }

    void ParseStorageReport(const std::string& line) {
        tCmd cmd(line);
        cmd.AddSeparator(',');
        if (cmd.NextWord() != "+CPMS:") return;
        for (;;) {
            const std::string name = cmd.NextItem().substr(0, kMemoryNameLength);
            if (name.empty()) return;
            tStorage* memory = FindMemory(name);
            if (memory == nullptr) return;
            std::int32_t used = 0, total = 0;
            bool error = false;
            memory->name = name;
            cmd.NextInt(used, error);
            if (error) return;
            memory->used = Clamp8(used);
            cmd.NextInt(total, error);
            if (error) return;
            memory->total = Clamp8(total);
        }
    }

    // "<status>,[<alpha>],<length>": the length is the last field, so a phone
    // that fills in the alpha field is read too.
    void ParseHeader(std::string_view header) {
        tCmd cmd(header);
        cmd.AddSeparator(',');
        const std::string first = cmd.NextUpWord();
        const std::string unread = set.txt ? "\"REC_UNREAD\"" : "0";
        const std::string read = set.txt ? "\"REC_READ\"" : "1";
        status.reset();
        if (first == unread) status = 0;
        if (set.rrm && first == read) status = 1;
        std::string last;
        for (std::string word = cmd.NextWord(); !word.empty(); word = cmd.NextWord()) last = word;
        tCmd number(last);
        std::int32_t length = 0;
        bool error = false;
        number.NextInt(length, error);
        pduLength = error ? 0 : Clamp8(length);
    }

    bool NextIndex() {
        ++index;
        return PollRest(storage[entry].total < index ? tPoll::ChooseMemory : tPoll::ReadMessage);
    }

    // Decodes the PDU line into the receive buffer; false leaves the buffer
    // and the message on the phone as they were.
    bool TakeMessage() {
        const std::string_view line = Line();
        const std::size_t digits = 2u * pduLength;
        const std::string_view tpdu = line.substr(line.size() > digits ? line.size() - digits : 0);
        if (!HasBuffer()) return false;
        tSmsMsg msg;
        std::memcpy(&msg, self.receiveBuffer_, sizeof msg);
        if (status) msg.Status = *status;
        const std::uint16_t length = DecodeSmsPdu(msg, tpdu);
        if (length == 0) return false;
        std::memcpy(self.receiveBuffer_, &msg, sizeof msg);
        receivedLength = length;
        return true;
    }

    void ReceiveTick() {
        while (PollStep()) {
        }
    }

    bool PollStep() {
        std::int32_t r = 0;
        switch (static_cast<tPoll>(self.receiveReady_)) {
            case tPoll::MessageReady:
            case tPoll::Idle:
                return false;
            case tPoll::ChooseMemory:
                return ChooseMemory();
            case tPoll::StorageReport:
                while (JobDone(tOwner::Poll, r)) {
                    if (r == kAtOk || r == kAtError || IsHardwareFailure(r))
                        return PollRest(tPoll::ChooseMemory);
                    if (r != kAtLine) return PollFail();
                    if (Contains(Line(), "ERROR")) return PollRest(tPoll::ChooseMemory);
                    ParseStorageReport(Line());
                    WaitLine(tOwner::Poll, Time(kQCA));
                }
                return false;
            case tPoll::SelectMemory:
                if (!JobDone(tOwner::Poll, r)) return false;
                if (r == kAtLine && Contains(Line(), "+CPMS")) return Poll(tPoll::ReadMessage);
                if (r == kAtOk || r == kAtError || r == kAtLine || IsHardwareFailure(r))
                    return PollRest(tPoll::ChooseMemory);
                return PollFail();
            case tPoll::ReadMessage:
                if (self.sendReady_ != 0) return false;
                AtStart("AT+CMGR=" + IntText(index), kSmsAtSendRead, kCommandDelay, 0, Time(kQCA),
                        tOwner::Poll);
                return Poll(tPoll::Header);
            case tPoll::Header:
                if (!JobDone(tOwner::Poll, r)) return false;
                return HeaderStep(r);
            case tPoll::PduLine:
                if (!JobDone(tOwner::Poll, r)) return false;
                return PduLineStep(r);
            case tPoll::Delete:
                if (!JobDone(tOwner::Poll, r)) return false;
                if (r == kAtOk) return PollRest(tPoll::MessageReady);
                if (r == kAtError || r == kAtLine || IsHardwareFailure(r)) {
                    StartDelete();
                    return false;
                }
                return PollFail();
        }
        return false;
    }

    bool ChooseMemory() {
        // A send waiting for the job goes first.
        if (self.sendReady_ != 0) return false;
        receivedLength = 0;
        for (std::size_t i = 0; i < storage.size(); ++i) {
            if (storage[i].handled >= storage[i].used) continue;
            entry = i;
            index = 1;
            Command("AT+CPMS=\"" + storage[i].name + "\"", tOwner::Poll, Time(kDBM));
            return Poll(tPoll::SelectMemory);
        }
        Command("AT+CPMS?", tOwner::Poll, Time(kDBM));
        return Poll(tPoll::StorageReport);
    }

    bool HeaderStep(std::int32_t r) {
        tStorage& memory = storage[entry];
        if (r == kAtError) {
            if (memory.total < index) memory.handled = memory.used;
            return PollRest(tPoll::ChooseMemory);
        }
        if (r == kAtLine) {
            const std::string& line = Line();
            const std::size_t at = line.find("+CMGR:");
            if (!Contains(line, "ERROR") && at != std::string::npos) {
                ParseHeader(std::string_view(line).substr(at + 6));
                if (pduLength != 0) {
                    WaitLine(tOwner::Poll, Time(kQAS));
                    return Poll(tPoll::PduLine);
                }
            }
            return NextIndex();
        }
        if (IsHardwareFailure(r)) return PollRest(tPoll::ReadMessage);
        return PollFail();
    }

    bool PduLineStep(std::int32_t r) {
        // No line: nothing to decode, so nothing is deleted; read it again.
        if (IsHardwareFailure(r) || r == kAtTakenOver) return PollRest(tPoll::ReadMessage);
        if (!TakeMessage()) {
            self.ChSetReceiveResult(self.Code(kGlobalError));
            return NextIndex();
        }
        tStorage& memory = storage[entry];
        if (memory.used > 0) --memory.used;
        StartDelete();
        return Poll(tPoll::Delete);
    }

    void StartDelete() {
        AtStart("AT+CMGD=" + IntText(index), kSmsAtSendRead, Time(kDBM), 0, Time(kQAS),
                tOwner::Poll);
    }
};

// =============================================================================

tChnSMS::tChnSMS() : impl_(std::make_unique<tImpl>(*this)) {
    SetTypeName("SMS");
    sendReady_ = 0;
}

// Defined here because unique_ptr needs the complete tImpl to delete it, and the header only
// declares that type.
tChnSMS::~tChnSMS() = default;

std::string tChnSMS::PhoneIdentity() const {
    return impl_->identity;
}

// --- parameters ----------------------------------------------------------------

namespace {

// A SIM secret or number as the phone takes it: digits only, cut to its field.
bool ReadDigits(tCmd& cmd, std::size_t length, bool allowEmpty, std::string& value) {
    // The whole text is checked before the cut, so a PIN of "12345678x" is refused, not shortened
    // to its eight digits. On refusal value keeps what it held.
    const std::string text = cmd.NextQuoted();
    if (!AllDigits(text) || (text.empty() && !allowEmpty)) return false;
    value = text.substr(0, length);
    return true;
}

bool ReadSwitch(tCmd& cmd, bool& value) {
    const std::string word = cmd.NextUpWord();
    if (word != "ON" && word != "OFF") return false;
    value = word == "ON";
    return true;
}

bool ReadFlowControl(tCmd& cmd, std::uint8_t& value) {
    const std::string word = cmd.NextUpWord();
    if (word == "CTS")
        value = 1;
    else if (word == "DSR")
        value = 2;
    else if (!word.empty() && word.front() == 'N')
        value = 0;
    else
        return false;
    return true;
}

const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

}  // namespace

tChnResult tChnSMS::ChSetParamItem(const std::string& key, tCmd& cmd) {
    const int index = KeyIndex(key, kKeys);
    if (index == 0) return TChnVirt::ChSetParamItem(key, cmd);
    tSettings& set = impl_->set;
    bool ok = true;
    switch (index) {
        case kPin: {
            const std::string old = set.pin;
            ok = ReadDigits(cmd, kPinLength, false, set.pin);
            if (set.pin != old) impl_->pinRefused = false;
            break;
        }
        case kPuk: {
            const std::string old = set.puk;
            ok = ReadDigits(cmd, kPukLength, false, set.puk);
            if (set.puk != old) impl_->pukRefused = false;
            break;
        }
        case kScn:
            ok = ReadDigits(cmd, kScnLength, true, set.scn);
            break;
        case kTxt:
            ok = ReadSwitch(cmd, set.txt);
            break;
        case kRrm:
            ok = ReadSwitch(cmd, set.rrm);
            break;
        case kSfc:
            ok = ReadFlowControl(cmd, set.sfc);
            break;
        default:
            if (index < kFirstTime) {
                set.texts[index - kFirstText] = cmd.NextQuoted().substr(0, kTextLength);
            } else {
                std::int32_t value = 0;
                bool error = false;
                cmd.NextInt(value, error);
                ok = !error;
                if (ok) set.times[index - kFirstTime] = value;
            }
    }
    return ok ? 0 : Code(kParamStringError);
}

void tChnSMS::ChGetParam(const std::string& selector, std::string& text) {
    const tSettings& set = impl_->set;
    static constexpr const char* kFlow[] = {"N", "CTS", "DSR"};
    text.clear();
    if (selector.empty() || selector == "1") {
        text = "NAM=" + Name() + " SCN='" + set.scn + "' TXT=" + OnOff(set.txt) +
               " RRM=" + OnOff(set.rrm) + " SFC=" + kFlow[set.sfc];
    } else if (selector == "2") {
        for (int t = 0; t < kTextCount; ++t)
            text += " " + std::string(KeyName(kFirstText + t)) + "='" + set.texts[t] + "'";
    } else if (selector == "3") {
        for (int t = 0; t < kTimeCount; ++t)
            text += " " + std::string(KeyName(kFirstTime + t)) + "=" + IntText(set.times[t]);
    }
}

// --- numbered parameters -------------------------------------------------------

namespace {

// While the machines run they use the one AT job themselves.
bool MachinesUseJob(std::uint16_t ready) {
    return ready != 0 && ready != 1;
}

}  // namespace

void tChnSMS::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    if (!OwnClass(cls)) {
        TChnVirt::ChSetBinParam(cls, number, value);
        return;
    }
    const auto* caller = reinterpret_cast<const tAtCmdBuff*>(value);
    if (number < kSmsAtSend || number > kSmsAtReadAgain || caller == nullptr ||
        MachinesUseJob(ready_)) {
        ChSetResult(Code(kGlobalError));
        return;
    }
    impl_->AtStart(caller->Cmd, number, caller->DelayBefore, caller->DelayAfter, caller->TimeOut,
                   tOwner::Caller);
}

std::uint32_t tChnSMS::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    if (!OwnClass(cls)) return TChnVirt::ChGetBinParam(cls, number);
    const bool machines = MachinesUseJob(ready_);
    switch (number) {
        case bpSmsAtStep:
            return machines ? static_cast<std::uint8_t>(impl_->step) : impl_->AtState();
        case bpSmsAtResult:
            return machines ? 0 : static_cast<std::uint32_t>(impl_->AtResult());
        default:
            ChSetResult(Code(kGlobalError));
            return 0;
    }
}

// --- states ----------------------------------------------------------------------

void tChnSMS::ChOpen() {
    if (ready_ != 0) {
        ChSetResult(Code(kNotClose));
    } else if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
    } else {
        next_->ChOpen();
        ready_ = static_cast<std::uint16_t>(tReady::Opening);
        ChTick();
    }
}

void tChnSMS::ChClose() {
    if (ready_ == 0) return;
    if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
        return;
    }
    next_->ChClose();
    ready_ = static_cast<std::uint16_t>(tReady::DisconnectingBelow);
    ChTick();
}

void tChnSMS::ChConnect() {
    if (ready_ != 1) {
        ChSetResult(Code(kNotOpen));
    } else if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
    } else {
        ready_ = static_cast<std::uint16_t>(tReady::InitStart);
        ChTick();
    }
}

void tChnSMS::ChDisConnect() {
    // Opening and closing the layer below are left to finish.
    const bool lowerBusy = ready_ >= static_cast<std::uint16_t>(tReady::Opening) &&
                           ready_ < static_cast<std::uint16_t>(tReady::InitStart);
    if (ready_ <= 1 || lowerBusy) return;
    if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
        return;
    }
    receiveReady_ = 1;
    ready_ = static_cast<std::uint16_t>(tReady::Disconnect);
    ChTick();
}

std::uint16_t tChnSMS::ChState() {
    // Asking for the state also runs the connect machine, so a caller that keeps polling drives it
    // without separate ticks.
    ChTick();
    return state_;
}

std::uint16_t tChnSMS::ChReady() {
    ChTick();
    return ready_;
}

void tChnSMS::ChTick() {
    // A tick that is entered again from within itself finds the flag taken and does nothing.
    // Sending and receiving have flags of their own, so one kind of tick does not block another.
    const tBusyGuard guard(impl_->tickBusy);
    if (guard.Entered()) impl_->ConnectTick();
}

// --- sending ---------------------------------------------------------------------

void tChnSMS::ChSend(const void* data, std::uint16_t length) {
    if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    if (sendReady_ != 0) {
        ChSetSendResult(Code(kNotSendReady));
        return;
    }
    if (data == nullptr || length < sizeof(tSmsMsg)) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    tSmsMsg msg;
    std::memcpy(&msg, data, sizeof msg);
    impl_->pdu = EncodeSmsPdu(msg);
    if (impl_->pdu.empty()) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    sendReady_ = static_cast<std::uint16_t>(tSend::Pending);
    ChSendTick();
}

std::uint16_t tChnSMS::ChSendReady() {
    ChSendTick();
    return Connected() ? sendReady_ : 1;
}

void tChnSMS::ChSendFlush() {
    if (!Connected() || next_ == nullptr) {
        ChSetSendResult(Code(next_ == nullptr ? kNextNotExists : kNotConnect));
        return;
    }
    next_->ChSendFlush();
    ChSetSendResult(next_->ChSendResult());
    sendReady_ = 0;
}

void tChnSMS::ChSendTick() {
    const tBusyGuard guard(impl_->sendBusy);
    if (guard.Entered() && Connected()) impl_->SendTick();
}

// --- receiving -------------------------------------------------------------------

std::uint16_t tChnSMS::ChReceiveReady() {
    ChReceiveTick();
    return Connected() ? receiveReady_ : 1;
}

void tChnSMS::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!Connected()) {
        ChSetReceiveResult(Code(kNotConnect));
    } else if (!impl_->HasBuffer()) {
        ChSetReceiveResult(Code(kGlobalError));
    } else if (receiveReady_ != static_cast<std::uint16_t>(tPoll::MessageReady)) {
        ChSetReceiveResult(Code(kNotReceiveReady));
    } else {
        length = impl_->receivedLength;
        receiveReady_ = static_cast<std::uint16_t>(tPoll::ChooseMemory);
    }
}

void tChnSMS::ChReceiveFlush() {
    if (next_ == nullptr) {
        if (!Connected()) ChSetReceiveResult(Code(kNotConnect));
        return;
    }
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
    receiveReady_ = static_cast<std::uint16_t>(tPoll::ChooseMemory);
}

void tChnSMS::ChReceiveTick() {
    const tBusyGuard guard(impl_->receiveBusy);
    if (guard.Entered() && Connected()) impl_->ReceiveTick();
}

}  // namespace wirelab
