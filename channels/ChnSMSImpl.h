// The SMS layer's private state, shared by its files: ChnSMS.cpp (keys,
// rendering, numbered parameters, channel operations), ChnSMSAt.cpp (its use of
// the AT engine), ChnSMSConnect.cpp (the connect machine) and
// ChnSMSTransfer.cpp (the send machine and the message poll). Nothing outside
// the layer includes it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "channels/AtEngine.h"
#include "channels/ChnCom.h"
#include "channels/ChnSMS.h"
#include "channels/SmsCodec.h"
#include "channels/Timer.h"

namespace wirelab {

namespace sms {

// --- settings ------------------------------------------------------------------

enum tText { kI1S, kI2S, kI3S, kOKS, kERS, kSHS, kTextCount };
enum tTime { kDES, kDI1, kDI2, kDI3, kDBP, kDAP, kDBM, kQAT, kQCA, kQAS, kQSS, kTimeCount };

// A placeholder that no operator uses; SCN names the real service centre.
constexpr const char* kDefaultScn = "999000000000";

struct tSettings {
    std::string pin = "8052";
    std::string puk = "8052";
    std::string scn = kDefaultScn;
    bool txt = false;
    bool rrm = false;
    tFlowLine flowLine = tFlowLine::None;
    std::array<std::string, kTextCount> texts = {"ATZ", "", "", "OK", "ERROR", "+++"};
    std::array<std::int32_t, kTimeCount> times = {2000, 1500, 500,  500,  250, 3000,
                                                  500,  500,  2000, 4000, 5000};
};

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// --- AT engine -----------------------------------------------------------------

// The kinds of job (number, sends, CR, flushes receive, reads, skips echo); the
// raw send also drops what waits below before it sends.
inline constexpr tAtKind kKinds[] = {
    {kSmsAtSend, true, true, true, false, false},
    {kSmsAtRead, false, false, false, true, false},
    {kSmsAtSendRead, true, true, true, true, true},
    {kSmsAtSendRaw, true, false, true, false, false},
    {kSmsAtReadAgain, false, false, false, true, false},
};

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

}  // namespace sms

struct tChnSMS::tImpl {
    explicit tImpl(tChnSMS& layer) : self(layer) {}

    // The layer below as the AT engine reaches it: through its public
    // operations, each refusal read from its own slot. This layer's slots hold
    // the machines' codes for the caller and are left alone.
    struct tLine final : tAtLine {
        explicit tLine(tImpl& impl) : impl(impl) {}
        bool SendFlush() override {
            Lower().ChSendFlush();
            return Lower().ChSendResult() == 0;
        }
        bool Send(const std::uint8_t* data, std::uint16_t length) override {
            Lower().ChSend(data, length);
            return Lower().ChSendResult() == 0;
        }
        bool SendDone() override { return Lower().ChSendReady() == 0; }
        bool ReceiveFlush() override {
            Lower().ChReceiveFlush();
            return Lower().ChReceiveResult() == 0;
        }
        bool ByteWaiting() override { return Lower().ChReceiveReady() == 0; }
        bool ReceiveByte(std::uint8_t& byte) override {
            byte = Lower().ChReceiveChar();
            return Lower().ChReceiveResult() == 0;
        }
        bool LineOn(tFlowLine line) override {
            const std::uint16_t number = line == tFlowLine::CTS ? bpCTS : bpDSR;
            const bool on = Lower().ChGetBinParam(Lower().ClassNumber(), number) != 0;
            return Lower().ChResult() == 0 && on;
        }
        // The AT engine runs only with a layer below.
        TChnVirt& Lower() { return *impl.Lower(); }

        tImpl& impl;
    };

    tChnSMS& self;
    sms::tSettings set;
    std::atomic<std::uint32_t> tickBusy{0}, sendBusy{0}, receiveBusy{0};

    // A refused value is never entered again until a new one is set.
    bool pinRefused = false;
    bool pukRefused = false;
    sms::tSecret entering = sms::tSecret::Pin;
    bool holdingRefused = false;
    std::string identity;

    tTimer watch;
    tLine below{*this};
    const std::array<tAtAnswer, 2> answers{
        {{&set.texts[sms::kOKS], tAtResult::Ok}, {&set.texts[sms::kERS], tAtResult::Error}}};
    tAtEngine at{below, watch, {sms::kKinds, answers, set.flowLine, set.times[sms::kQAT]}};
    sms::tOwner owner = sms::tOwner::None;

    std::array<sms::tStorage, 5> storage;
    std::size_t entry = 0;  // index into storage
    int index = 0;          // message index in the phone's memory
    // Stored messages that cannot be decoded, by entry and index: reported
    // once and not read again in this connection.
    std::set<std::pair<std::size_t, int>> setAside;
    std::uint8_t pduLength = 0;
    std::optional<std::uint8_t> status;
    std::string pdu;  // the accepted message, hexadecimal with Ctrl-Z
    std::uint16_t receivedLength = 0;
    std::string receiveErrorDetail;

    TChnVirt* Lower() const { return self.next_; }
    std::int32_t Time(sms::tTime t) const { return set.times[t]; }
    const std::string& Text(sms::tText t) const { return set.texts[t]; }
    const std::string& Line() const { return at.Answer(); }
    bool HasBuffer() const {
        return self.receiveBuffer_ != nullptr && self.receiveSize_ >= sizeof(tSmsMsg);
    }

    // --- AT engine (ChnSMSAt.cpp) -------------------------------------------

    void AtStart(std::string cmd, std::uint16_t kind, std::int32_t before, std::int32_t after,
                 std::int32_t timeOut, sms::tOwner by);
    // A job of kind 18 without delays: most commands of the machines.
    void Command(std::string cmd, sms::tOwner by, std::int32_t before = 0);
    void WaitLine(sms::tOwner by, std::int32_t timeOut);
    void AtStep();
    std::uint8_t AtState();
    tAtResult AtResult();
    bool JobDone(sms::tOwner by, tAtResult& r);

    // --- connect machine (ChnSMSConnect.cpp) --------------------------------

    std::string ServiceCentreCommand() const;
    std::string FormatCommand() const;
    std::string EntryCommand() const;
    void SetClosed();
    void SetOpen();
    void Settle(std::uint16_t level);
    void AbandonSend();
    bool Go(sms::tReady next);
    bool Rest(sms::tReady next);
    bool Fail();
    std::int32_t RetryDelay() const;
    bool AgainAfterFailure(std::string cmd, tAtResult r);
    void StartInit(sms::tText text, std::int32_t after);
    void ConnectTick();
    bool ConnectStep();
    bool LowerStep(sms::tReady state);
    bool InitStep(sms::tReady state);
    bool IdentityStep(sms::tReady state);
    bool Refused(sms::tSecret secret) const;
    void HoldRefused();
    bool EnterSecret(sms::tSecret secret);
    bool PinStateStep();
    bool PinEntryStep();
    bool ServiceCentreStep();
    bool MessageFormatStep();

    // --- send machine (ChnSMSTransfer.cpp) ----------------------------------

    std::string ServiceCentrePart() const;
    std::string PduCommand() const;
    bool PollOwnsJob() const;
    bool SendDone(sms::tSend next, std::int32_t code);
    void SendTick();
    bool SendStep();
    bool StartSend();
    bool ConfirmStep(tAtResult r);

    // --- message poll (ChnSMSTransfer.cpp) ----------------------------------

    bool Poll(sms::tPoll next);
    bool PollRest(sms::tPoll next);
    bool PollFail();
    sms::tStorage* FindMemory(std::string_view name);
    void ParseStorageReport(const std::string& line);
    void ParseHeader(std::string_view header);
    bool NextIndex();
    std::size_t SetAsideIn(std::size_t memory) const;
    bool SetAside();
    bool TakeMessage();
    void ReceiveTick();
    bool PollStep();
    bool ChooseMemory();
    bool StorageReportStep();
    bool SelectMemoryStep(tAtResult r);
    bool StartRead();
    bool HeaderStep(tAtResult r);
    bool PduLineStep(tAtResult r);
    void StartDelete();
    bool DeleteStep(tAtResult r);
};

}  // namespace wirelab
