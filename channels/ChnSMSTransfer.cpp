// The SMS layer's send machine (AT+CMGS, the "> " prompt, the PDU) and its
// message poll (storage report, select memory, read, decode, delete). They
// share the one AT job: a send starts only between poll steps, and a message
// is deleted only once it has been decoded.
#include <algorithm>
#include <cstring>

#include "channels/ChnSMSImpl.h"
#include "channels/Tokenizer.h"

namespace wirelab {

using namespace sms;
using R = tAtResult;

namespace {

constexpr std::int32_t kPduDelay = 500;
constexpr std::int32_t kCommandDelay = 100;  // before AT+CMGS and AT+CMGR
constexpr std::size_t kMemoryNameLength = 5;

std::uint8_t Clamp8(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
}

}  // namespace

// --- send machine --------------------------------------------------------------

// Length in octets, type 0x91 and the number in semi-octets.
std::string tChnSMS::tImpl::ServiceCentrePart() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t octets = 1 + (set.scn.size() + 1) / 2;
    return std::string{kHex[octets >> 4], kHex[octets & 0x0F]} + "91" + SemiOctets(set.scn);
}

std::string tChnSMS::tImpl::PduCommand() const {
    const bool bare = Contains(identity, "SIEMENS") && Contains(identity, "M1");
    return bare ? pdu : ServiceCentrePart() + pdu;
}

bool tChnSMS::tImpl::PollOwnsJob() const {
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

bool tChnSMS::tImpl::SendDone(tSend next, std::int32_t code) {
    if (code != 0) self.ChSetSendResult(self.Code(static_cast<std::uint8_t>(code)));
    self.sendReady_ = Word(next);
    return false;
}

void tChnSMS::tImpl::SendTick() {
    RunSteps([this] { return SendStep(); });
}

bool tChnSMS::tImpl::SendStep() {
    tAtResult r = tAtResult::Ok;
    switch (static_cast<tSend>(self.sendReady_)) {
        case tSend::Pending:
            return StartSend();
        case tSend::Prompt:
            if (!JobDone(tOwner::Send, r)) return false;
            if (r != R::OtherLine || !Contains(Line(), ">"))
                return SendDone(tSend::Idle, kGlobalError);
            AtStart(PduCommand(), kSmsAtSendRaw, kPduDelay, 0, Time(kQCA), tOwner::Send);
            return SendDone(tSend::Pdu, 0);
        case tSend::Pdu:
            if (!JobDone(tOwner::Send, r)) return false;
            if (r != R::Ok) return SendDone(tSend::Idle, kGlobalError);
            WaitLine(tOwner::Send, Time(kQSS));
            return SendDone(tSend::Confirm, 0);
        case tSend::Confirm:
            if (!JobDone(tOwner::Send, r)) return false;
            return ConfirmStep(r);
        case tSend::Idle:
            return false;
    }
    return false;
}

bool tChnSMS::tImpl::StartSend() {
    if (Lower() == nullptr) return SendDone(tSend::Idle, kNextNotExists);
    // A send starts only between poll steps, never inside one.
    if (PollOwnsJob()) return false;
    const std::size_t octets = pdu.size() / 2;
    AtStart("AT+CMGS=" + IntText(static_cast<std::int32_t>(octets)), kSmsAtSendRead, kCommandDelay,
            0, Time(kQCA), tOwner::Send);
    self.sendReady_ = Word(tSend::Prompt);
    return false;
}

bool tChnSMS::tImpl::ConfirmStep(tAtResult r) {
    if (r == R::Ok) return SendDone(tSend::Idle, 0);
    if (r != R::OtherLine || Contains(Line(), "ERROR")) return SendDone(tSend::Idle, kGlobalError);
    if (Contains(Line(), "+CMGS")) return SendDone(tSend::Idle, 0);
    // The echo of the PDU: the phone's verdict is still to come.
    WaitLine(tOwner::Send, Time(kQSS));
    return true;
}

// --- message poll ------------------------------------------------------------

bool tChnSMS::tImpl::Poll(tPoll next) {
    self.receiveReady_ = Word(next);
    return true;
}

bool tChnSMS::tImpl::PollRest(tPoll next) {
    self.receiveReady_ = Word(next);
    return false;
}

bool tChnSMS::tImpl::PollFail() {
    self.ChSetReceiveResult(self.Code(kGlobalError));
    return PollRest(tPoll::ChooseMemory);
}

tStorage* tChnSMS::tImpl::FindMemory(std::string_view name) {
    for (tStorage& s : storage)
        if (s.name == name) return &s;
    for (tStorage& s : storage)
        if (s.name.empty()) return &s;
    return nullptr;
}

void tChnSMS::tImpl::ParseStorageReport(const std::string& line) {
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
void tChnSMS::tImpl::ParseHeader(std::string_view header) {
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

bool tChnSMS::tImpl::NextIndex() {
    ++index;
    return PollRest(storage[entry].total < index ? tPoll::ChooseMemory : tPoll::ReadMessage);
}

std::size_t tChnSMS::tImpl::SetAsideIn(std::size_t memory) const {
    return static_cast<std::size_t>(std::count_if(
        setAside.begin(), setAside.end(), [&](const auto& m) { return m.first == memory; }));
}

// A stored message that cannot be decoded is reported once and left on the
// phone; the poll goes on with the next index, and with the other memories
// once this one holds nothing else.
bool tChnSMS::tImpl::SetAside() {
    setAside.emplace(entry, index);
    receiveErrorDetail = "message " + storage[entry].name + " " + IntText(index) +
                         " cannot be decoded; it stays on the phone";
    self.ChSetReceiveResult(self.Code(kGlobalError));
    return NextIndex();
}

// Decodes the PDU line into the receive buffer, which is there; false leaves
// the buffer and the message on the phone as they were.
bool tChnSMS::tImpl::TakeMessage() {
    const std::string_view line = Line();
    const std::size_t digits = 2u * pduLength;
    const std::string_view tpdu = line.substr(line.size() > digits ? line.size() - digits : 0);
    tSmsMsg msg;
    std::memcpy(&msg, self.receiveBuffer_, sizeof msg);
    if (status) msg.Status = *status;
    const std::uint16_t length = DecodeSmsPdu(msg, tpdu);
    if (length == 0) return false;
    std::memcpy(self.receiveBuffer_, &msg, sizeof msg);
    receivedLength = length;
    return true;
}

void tChnSMS::tImpl::ReceiveTick() {
    RunSteps([this] { return PollStep(); });
}

bool tChnSMS::tImpl::PollStep() {
    tAtResult r = tAtResult::Ok;
    switch (static_cast<tPoll>(self.receiveReady_)) {
        case tPoll::MessageReady:
        case tPoll::Idle:
            return false;
        case tPoll::ChooseMemory:
            return ChooseMemory();
        case tPoll::StorageReport:
            return StorageReportStep();
        case tPoll::SelectMemory:
            if (!JobDone(tOwner::Poll, r)) return false;
            return SelectMemoryStep(r);
        case tPoll::ReadMessage:
            return StartRead();
        case tPoll::Header:
            if (!JobDone(tOwner::Poll, r)) return false;
            return HeaderStep(r);
        case tPoll::PduLine:
            if (!JobDone(tOwner::Poll, r)) return false;
            return PduLineStep(r);
        case tPoll::Delete:
            if (!JobDone(tOwner::Poll, r)) return false;
            return DeleteStep(r);
    }
    return false;
}

bool tChnSMS::tImpl::ChooseMemory() {
    // A send waiting for the job goes first.
    if (self.sendReady_ != Word(tSend::Idle)) return false;
    receivedLength = 0;
    for (std::size_t i = 0; i < storage.size(); ++i) {
        if (storage[i].handled >= storage[i].used || SetAsideIn(i) >= storage[i].used) continue;
        entry = i;
        index = 1;
        Command("AT+CPMS=\"" + storage[i].name + "\"", tOwner::Poll, Time(kDBM));
        return Poll(tPoll::SelectMemory);
    }
    Command("AT+CPMS?", tOwner::Poll, Time(kDBM));
    return Poll(tPoll::StorageReport);
}

// The report may take several lines; each is read until the phone's verdict.
bool tChnSMS::tImpl::StorageReportStep() {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Poll, r)) return false;
    if (r == R::Ok || r == R::Error || FailedOnLine(r)) return PollRest(tPoll::ChooseMemory);
    if (r != R::OtherLine) return PollFail();
    if (Contains(Line(), "ERROR")) return PollRest(tPoll::ChooseMemory);
    ParseStorageReport(Line());
    WaitLine(tOwner::Poll, Time(kQCA));
    return true;
}

bool tChnSMS::tImpl::SelectMemoryStep(tAtResult r) {
    if (r == R::OtherLine && Contains(Line(), "+CPMS")) return Poll(tPoll::ReadMessage);
    if (r == R::Ok || r == R::Error || r == R::OtherLine || FailedOnLine(r))
        return PollRest(tPoll::ChooseMemory);
    return PollFail();
}

bool tChnSMS::tImpl::StartRead() {
    // A send waiting for the job goes first.
    if (self.sendReady_ != Word(tSend::Idle)) return false;
    if (setAside.contains({entry, index})) return NextIndex();
    AtStart("AT+CMGR=" + IntText(index), kSmsAtSendRead, kCommandDelay, 0, Time(kQCA),
            tOwner::Poll);
    return Poll(tPoll::Header);
}

bool tChnSMS::tImpl::HeaderStep(tAtResult r) {
    tStorage& memory = storage[entry];
    if (r == R::Error) {
        if (memory.total < index) memory.handled = memory.used;
        return PollRest(tPoll::ChooseMemory);
    }
    if (r == R::OtherLine) {
        const std::string& line = Line();
        const std::size_t at = line.find("+CMGR:");
        if (!Contains(line, "ERROR") && at != std::string::npos) {
            ParseHeader(std::string_view(line).substr(at + 6));
            // A header without a length (as in text mode) leaves nothing to decode.
            if (pduLength == 0) return SetAside();
            WaitLine(tOwner::Poll, Time(kQAS));
            return Poll(tPoll::PduLine);
        }
        return NextIndex();
    }
    if (FailedOnLine(r)) return PollRest(tPoll::ReadMessage);
    return PollFail();
}

bool tChnSMS::tImpl::PduLineStep(tAtResult r) {
    // No line: nothing to decode, so nothing is deleted; read it again.
    if (FailedOnLine(r) || r == R::Replaced) return PollRest(tPoll::ReadMessage);
    // Without a buffer the message is read again once the caller gives one.
    if (!HasBuffer()) {
        self.ChSetReceiveResult(self.Code(kGlobalError));
        return NextIndex();
    }
    if (!TakeMessage()) return SetAside();
    tStorage& memory = storage[entry];
    if (memory.used > 0) --memory.used;
    StartDelete();
    return Poll(tPoll::Delete);
}

void tChnSMS::tImpl::StartDelete() {
    AtStart("AT+CMGD=" + IntText(index), kSmsAtSendRead, Time(kDBM), 0, Time(kQAS), tOwner::Poll);
}

// A delete the phone refused or did not answer is sent again.
bool tChnSMS::tImpl::DeleteStep(tAtResult r) {
    if (r == R::Ok) return PollRest(tPoll::MessageReady);
    if (r == R::Error || r == R::OtherLine || FailedOnLine(r)) {
        StartDelete();
        return false;
    }
    return PollFail();
}

}  // namespace wirelab
