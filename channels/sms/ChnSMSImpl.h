// The SMS layer's private state, shared by its files: ChnSMS.cpp (keys,
// rendering, numbered parameters, channel operations), ChnSMSAt.cpp (its use of
// the AT engine), ChnSMSConnect.cpp (the connect machine),
// ChnSMSTransfer.cpp (the send machine and the message poll) and
// ChnSMSLong.cpp (messages of any length with LNG=ON). Nothing outside the
// layer includes it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "channels/at/AtEngine.h"
#include "channels/core/Timer.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "channels/sms/SmsLongMsg.h"
#include "channels/sms/SmsReassembler.h"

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
    bool lng = false;  // messages of any length (tSmsTextHead and text)
    std::int32_t qlp = tSmsReassembler::kDefaultTimeOut;  // ms a set waits for its missing parts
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

// Cancel and Cancelled: a send given up while the phone may wait for its PDU
// is cancelled on the phone (ESC), and the phone's answer to that read.
enum class tSend : std::uint16_t {
    Idle = 0,
    Pending = 3,
    Prompt = 4,
    Pdu = 5,
    Confirm = 6,
    Cancel = 7,
    Cancelled = 8,
};

enum class tPoll : std::uint16_t {
    MessageReady = 0,
    Idle = 1,
    ChooseMemory = 2,
    StorageReport = 3,
    SelectMemory = 4,
    ReadMessage = 5,
    Header = 6,  // the answer to AT+CMGR: its header and PDU line
    Delete = 8,
};

enum class tSecret { Pin, Puk };

struct tStorage {
    std::string name;          // empty: a free entry
    std::uint8_t used = 0;     // messages the phone reports, less those taken
    std::uint8_t handled = 0;  // of them, those a pass to the end could not read
    std::uint8_t total = 0;    // places in the memory
};

// A reference for the first set a layer sends: at random, so that two runs
// of a program do not send two sets with the same one.
std::uint16_t FirstReference();

// A received message with LNG=ON, as it goes into the receive buffer.
struct tRecord {
    tSmsTextHead head{};
    std::string text;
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
    int readAttempts = 0;   // reads of this index that got no answer
    // Stored messages that cannot be decoded, by entry and index: reported
    // once and not read again in this connection.
    std::set<std::pair<std::size_t, int>> setAside;
    // Places that gave no message (empty, or one the phone will not read), by
    // entry and index: not read again until the phone reports more messages
    // in that memory.
    std::set<std::pair<std::size_t, int>> passedOver;
    bool bufferReported = false;  // the missing receive buffer was reported
    std::uint8_t pduLength = 0;
    std::optional<std::uint8_t> status;
    std::uint8_t phoneStatus = 0;  // the header's status as the phone wrote it
    std::uint16_t receivedLength = 0;
    std::string receiveErrorDetail;
    // Keeps the detail in its slot and as the layer's newest, for ChErrorDetail.
    void ReceiveDetail(std::string detail);
    // The message ready, as written into the receive buffer: a caller that
    // gives another buffer before ChReceive finds it there too.
    tSmsMsg takenMsg{};
    sms::tRecord takenRecord;
    bool takenLong = false;
    const void* writtenTo = nullptr;
    std::uint16_t writtenSize = 0;

    // The PDUs of the message accepted, hexadecimal with Ctrl-Z, and how many
    // of them the phone has confirmed.
    std::vector<std::string> pdus;
    std::size_t sentParts = 0;
    std::uint16_t nextReference = sms::FirstReference();  // of the next set sent
    std::string sendErrorDetail;
    void SendDetail(std::string detail);

    // Received with LNG=ON: the parts of sets still waiting, and the messages
    // ready for the receive buffer, in order.
    tSmsReassembler parts{set.qlp};
    std::deque<sms::tRecord> ready;

    TChnVirt* Lower() const { return self.next_; }
    std::int32_t Time(sms::tTime t) const { return set.times[t]; }
    const std::string& Text(sms::tText t) const { return set.texts[t]; }
    const std::string& Line() const { return at.Answer(); }
    const std::string& Pdu() const { return pdus[sentParts]; }
    bool HasBuffer() const {
        const std::size_t least = set.lng ? sizeof(tSmsTextHead) : sizeof(tSmsMsg);
        return self.receiveBuffer_ != nullptr && self.receiveSize_ >= least;
    }

    // --- AT engine (ChnSMSAt.cpp) -------------------------------------------

    void AtStart(std::string cmd, std::uint16_t kind, std::int32_t before, std::int32_t after,
                 std::int32_t timeOut, sms::tOwner by,
                 tAtEngine::tAwait await = tAtEngine::tAwait::Answer);
    // A job of kind 18 without delays: most commands of the machines.
    void Command(std::string cmd, sms::tOwner by, std::int32_t before = 0);
    // A job that sends nothing and reads up to a final result code.
    void WaitFinal(sms::tOwner by, std::int32_t timeOut);
    // The first line the last command gave before its final result code that
    // contains part; nullptr without one.
    const std::string* InfoLine(std::string_view part) const;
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
    bool Refuse(std::string detail);
    bool AcceptRecord(const void* data, std::uint16_t length);
    bool SendDone(sms::tSend next, std::int32_t code);
    bool SendFailed();
    bool PromptStep(tAtResult r);
    bool CancelSend();
    bool PhoneMayAwaitPdu() const;
    void CancelAbandoned();
    void SendTick();
    bool SendStep();
    bool StartSend();
    bool ConfirmStep(tAtResult r);
    bool PartSent();

    // --- message poll (ChnSMSTransfer.cpp) ----------------------------------

    void NewConnection();
    bool Poll(sms::tPoll next);
    bool PollRest(sms::tPoll next);
    bool PollFail();
    sms::tStorage* FindMemory(std::string_view name);
    void ParseStorageReport(const std::string& line);
    void ParseHeader(std::string_view header);
    void Recount(std::size_t memory, std::uint8_t used);
    bool Skipped(int place) const;
    bool NextIndex();
    bool PassOver();
    bool ReadAgain();
    void EndPass();
    bool BufferMissing();
    std::size_t SetAsideIn(std::size_t memory) const;
    bool SetAside();
    bool TakeMessage(std::string_view pduLine);
    void ReceiveTick();
    bool PollStep();
    bool ChooseMemory();
    bool StorageReportStep();
    bool SelectMemoryStep(tAtResult r);
    bool StartRead();
    bool HeaderStep(tAtResult r);
    const std::string* PduLineAfter(const std::string* header) const;
    bool TakeRead(const std::string& pduLine);
    void StartDelete();
    bool DeleteStep(tAtResult r);
    void Written();
    bool HandOver();

    // --- messages of any length (ChnSMSLong.cpp) ----------------------------

    bool AcceptLong(const void* data, std::uint16_t length);
    void TakePart(std::string_view tpdu);
    void DrainParts();
    bool DeliverReady();
    sms::tRecord RecordOf(const tSmsLongMsg& msg) const;
    std::uint16_t WriteRecord(const sms::tRecord& record);
};

}  // namespace wirelab
