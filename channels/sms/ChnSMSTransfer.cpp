// The SMS layer's send machine (AT+CMGS, the "> " prompt, the PDU) and its
// message poll (storage report, select memory, read, decode, delete). They
// share the one AT job: a send starts only between poll steps, and a message
// is deleted only once it has been decoded from its own PDU line.
#include <algorithm>
#include <cstring>

#include "channels/core/Tokenizer.h"
#include "channels/sms/ChnSMSImpl.h"

namespace wirelab {

using namespace sms;
using R = tAtResult;

namespace {

constexpr std::int32_t kPduDelay = 500;
constexpr std::uint8_t kEscape = 0x1B;       // cancels a message being entered
constexpr std::int32_t kCommandDelay = 100;  // before AT+CMGS and AT+CMGR
// Reads of one place that get no answer before it is passed over.
constexpr int kReadAttempts = 3;
constexpr std::size_t kMemoryNameLength = 5;

std::uint8_t Clamp8(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
}

}  // namespace

// --- send machine --------------------------------------------------------------

// Length in octets, type 0x91 and the number in semi-octets.
std::string tChnSMS::tImpl::ServiceCentrePart() const {
    std::string part;
    AppendHexOctet(part, static_cast<std::uint8_t>(1 + (set.scn.size() + 1) / 2));
    return part + "91" + SemiOctets(set.scn);
}

std::string tChnSMS::tImpl::PduCommand() const {
    const bool bare = Contains(identity, "SIEMENS") && Contains(identity, "M1");
    return bare ? Pdu() : ServiceCentrePart() + Pdu();
}

bool tChnSMS::tImpl::PollOwnsJob() const {
    switch (static_cast<tPoll>(self.receiveReady_)) {
        case tPoll::StorageReport:
        case tPoll::SelectMemory:
        case tPoll::Header:
        case tPoll::Delete:
            return true;
        default:
            return false;
    }
}

void tChnSMS::tImpl::ReceiveDetail(std::string detail) {
    receiveErrorDetail = std::move(detail);
    self.SetErrorDetail(receiveErrorDetail);
}

void tChnSMS::tImpl::SendDetail(std::string detail) {
    sendErrorDetail = std::move(detail);
    self.SetErrorDetail(sendErrorDetail);
}

bool tChnSMS::tImpl::Refuse(std::string detail) {
    SendDetail(std::move(detail));
    return false;
}

// With LNG=OFF: one tSmsMsg, one PDU.
bool tChnSMS::tImpl::AcceptRecord(const void* data, std::uint16_t length) {
    if (length != 0 && length < sizeof(tSmsMsg))
        return Refuse("the record is shorter than a message");
    tSmsMsg msg;
    std::memcpy(&msg, data, sizeof msg);
    std::string pdu = EncodeSmsPdu(msg);
    if (pdu.empty()) return Refuse("the message cannot be written as a PDU");
    pdus = {std::move(pdu)};
    sentParts = 0;
    return true;
}

// The part that failed ends the send: the parts after it would make a set
// that cannot complete.
bool tChnSMS::tImpl::SendFailed() {
    const std::size_t total = pdus.size();
    SendDetail(total == 1
                   ? "the phone refused the message or did not confirm it"
                   : "the phone refused part " + IntText(static_cast<std::int32_t>(sentParts + 1)) +
                         " of " + IntText(static_cast<std::int32_t>(total)) +
                         " or did not confirm it; the parts after it are dropped");
    return SendDone(tSend::Idle, kGlobalError);
}

// The next part, if any, goes out at once: the poll waits meanwhile.
bool tChnSMS::tImpl::PartSent() {
    if (++sentParts < pdus.size()) {
        self.sendReady_ = Word(tSend::Pending);
        return true;
    }
    return SendDone(tSend::Idle, 0);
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
            return PromptStep(r);
        case tSend::Pdu:
            if (!JobDone(tOwner::Send, r)) return false;
            if (r != R::Ok) return CancelSend();
            WaitFinal(tOwner::Send, Time(kQSS));
            return SendDone(tSend::Confirm, 0);
        case tSend::Confirm:
            if (!JobDone(tOwner::Send, r)) return false;
            return ConfirmStep(r);
        case tSend::Cancel:
            if (!JobDone(tOwner::Send, r)) return false;
            // Whatever the phone says to it, the send has failed.
            WaitFinal(tOwner::Send, Time(kQCA));
            return SendDone(tSend::Cancelled, 0);
        case tSend::Cancelled:
            if (!JobDone(tOwner::Send, r)) return false;
            return SendFailed();
        case tSend::Idle:
            return false;
    }
    return false;
}

bool tChnSMS::tImpl::StartSend() {
    if (Lower() == nullptr) return SendDone(tSend::Idle, kNextNotExists);
    // A send starts only between poll steps, never inside one.
    if (PollOwnsJob()) return false;
    const std::size_t octets = Pdu().size() / 2;  // the Ctrl-Z is no octet
    AtStart("AT+CMGS=" + IntText(static_cast<std::int32_t>(octets)), kSmsAtSendRead, kCommandDelay,
            0, Time(kQCA), tOwner::Send, tAtEngine::tAwait::Prompt);
    self.sendReady_ = Word(tSend::Prompt);
    return false;
}

// The prompt is taken the moment it comes. A refusal leaves the phone in
// command mode; without a final answer the prompt may still come, and the
// phone would take the next command for the PDU.
bool tChnSMS::tImpl::PromptStep(tAtResult r) {
    if (r == R::OtherLine && at.Final() && Line().starts_with('>')) {
        AtStart(PduCommand(), kSmsAtSendRaw, kPduDelay, 0, Time(kQCA), tOwner::Send);
        return SendDone(tSend::Pdu, 0);
    }
    if (at.Final() || r == R::NoLower) return SendFailed();
    return CancelSend();
}

bool tChnSMS::tImpl::CancelSend() {
    AtStart(std::string(1, static_cast<char>(kEscape)), kSmsAtSendRaw, 0, 0, Time(kQCA),
            tOwner::Send);
    return SendDone(tSend::Cancel, 0);
}

// From AT+CMGS on its way until the PDU has gone out whole.
bool tChnSMS::tImpl::PhoneMayAwaitPdu() const {
    switch (static_cast<tSend>(self.sendReady_)) {
        case tSend::Prompt:
            return at.CurrentStep() >= tAtStep::Sending;
        case tSend::Pdu:
        case tSend::Cancel:
            return true;
        default:
            return false;
    }
}

// A send given up by a disconnect or close while the phone may wait for its
// PDU is cancelled there before anything else is sent.
void tChnSMS::tImpl::CancelAbandoned() {
    if (!PhoneMayAwaitPdu() || Lower() == nullptr) return;
    // The layer below may hold the bytes until it has written them.
    Lower()->ChSend(&kEscape, 1);
    Lower()->ChSendResult();
}

// The verdict on a PDU: OK, with "+CMGS: <reference>" before it, or an error.
bool tChnSMS::tImpl::ConfirmStep(tAtResult r) {
    if (r == R::Ok) return PartSent();
    // Without the phone's final word a reference line still says it was sent.
    const bool confirmed = r == R::OtherLine && !at.Final() && InfoLine("+CMGS") != nullptr &&
                           InfoLine("ERROR") == nullptr;
    return confirmed ? PartSent() : SendFailed();
}

// --- message poll ------------------------------------------------------------

// Each connection tries every stored message afresh.
void tChnSMS::tImpl::NewConnection() {
    setAside.clear();
    passedOver.clear();
    for (tStorage& memory : storage) memory.handled = 0;
    bufferReported = false;
}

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
        Recount(static_cast<std::size_t>(memory - storage.data()), Clamp8(used));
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
    phoneStatus = first.size() == 1 && first[0] >= '0' && first[0] <= '9'
                      ? static_cast<std::uint8_t>(first[0] - '0')
                      : 0;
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

// More messages than before may lie in places that held none: those are
// read again. Messages deleted meanwhile leave fewer that could not be read.
void tChnSMS::tImpl::Recount(std::size_t memory, std::uint8_t used) {
    tStorage& s = storage[memory];
    if (used > s.used) std::erase_if(passedOver, [&](const auto& m) { return m.first == memory; });
    s.used = used;
    s.handled = std::min(s.handled, used);
}

bool tChnSMS::tImpl::Skipped(int place) const {
    return setAside.contains({entry, place}) || passedOver.contains({entry, place});
}

// The next place of the pass not known to hold nothing to take; past the
// memory's end the pass is over.
bool tChnSMS::tImpl::NextIndex() {
    readAttempts = 0;
    do {
        ++index;
    } while (index <= storage[entry].total && Skipped(index));
    if (storage[entry].total >= index) return PollRest(tPoll::ReadMessage);
    EndPass();
    return PollRest(tPoll::ChooseMemory);
}

// A read that got no answer, or only part of one, is tried again; a place
// that never answers is passed over in the end like one that gave no message.
bool tChnSMS::tImpl::ReadAgain() {
    if (++readAttempts >= kReadAttempts) return PassOver();
    return PollRest(tPoll::ReadMessage);
}

// A place that gave no message: not read again until the phone reports more.
bool tChnSMS::tImpl::PassOver() {
    passedOver.emplace(entry, index);
    return NextIndex();
}

// A pass that reached the end of its memory has read all it could: what the
// phone still counts there cannot be read. Those messages stay on the phone
// and are looked for again only when the phone reports more, or in the next
// connection; the ones the pass set aside were reported already.
void tChnSMS::tImpl::EndPass() {
    tStorage& memory = storage[entry];
    memory.handled = memory.used;
    const std::size_t unread = memory.used - std::min<std::size_t>(memory.used, SetAsideIn(entry));
    if (unread == 0) return;
    ReceiveDetail(IntText(static_cast<std::int32_t>(unread)) +
                  (unread == 1 ? " message in " : " messages in ") + memory.name +
                  " could not be read; " + (unread == 1 ? "it stays" : "they stay") +
                  " on the phone");
    self.ChSetReceiveResult(self.Code(kGlobalError));
}

// Nothing is read while no buffer can hold a message: the messages stay on
// the phone until the caller gives one. Reported once.
bool tChnSMS::tImpl::BufferMissing() {
    if (HasBuffer()) {
        bufferReported = false;
        return false;
    }
    if (!bufferReported) {
        bufferReported = true;
        ReceiveDetail("the receive buffer cannot hold a message; messages stay on the phone");
        self.ChSetReceiveResult(self.Code(kGlobalError));
    }
    return true;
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
    ReceiveDetail("message " + storage[entry].name + " " + IntText(index) +
                  " cannot be decoded; it stays on the phone");
    self.ChSetReceiveResult(self.Code(kGlobalError));
    return NextIndex();
}

// LNG=OFF: decodes the PDU line into the receive buffer, which is there;
// false leaves the buffer and the message on the phone as they were. LNG=ON:
// the part goes to the sets being joined, or, undecodable, becomes a message
// of its own; either way it is taken.
bool tChnSMS::tImpl::TakeMessage(std::string_view pduLine) {
    const std::size_t digits = std::size_t{2} * pduLength;
    const std::string_view tpdu =
        pduLine.substr(pduLine.size() > digits ? pduLine.size() - digits : 0);
    if (set.lng) {
        TakePart(tpdu);
        return true;
    }
    tSmsMsg msg;
    std::memcpy(&msg, self.receiveBuffer_, sizeof msg);
    if (status) msg.Status = *status;
    const std::uint16_t length = DecodeSmsPdu(msg, tpdu);
    if (length == 0) return false;
    std::memcpy(self.receiveBuffer_, &msg, sizeof msg);
    takenMsg = msg;
    takenLong = false;
    Written();
    receivedLength = length;
    return true;
}

void tChnSMS::tImpl::Written() {
    writtenTo = self.receiveBuffer_;
    writtenSize = self.receiveSize_;
}

// The buffer was swapped since the message was written: it goes into the new
// one; false when that cannot hold it (the message stays ready).
bool tChnSMS::tImpl::HandOver() {
    if (self.receiveBuffer_ == writtenTo && self.receiveSize_ == writtenSize) return true;
    const std::size_t least = takenLong ? sizeof(tSmsTextHead) : sizeof takenMsg;
    if (self.receiveBuffer_ == nullptr || self.receiveSize_ < least) return false;
    if (takenLong)
        receivedLength = WriteRecord(takenRecord);
    else
        std::memcpy(self.receiveBuffer_, &takenMsg, sizeof takenMsg);
    Written();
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
        case tPoll::Delete:
            if (!JobDone(tOwner::Poll, r)) return false;
            return DeleteStep(r);
    }
    return false;
}

bool tChnSMS::tImpl::ChooseMemory() {
    // A send waiting for the job goes first.
    if (self.sendReady_ != Word(tSend::Idle)) return false;
    if (BufferMissing()) return false;
    receivedLength = 0;
    if (set.lng && DeliverReady()) return PollRest(tPoll::MessageReady);
    for (std::size_t i = 0; i < storage.size(); ++i) {
        if (storage[i].handled >= storage[i].used || SetAsideIn(i) >= storage[i].used) continue;
        entry = i;
        index = 1;
        readAttempts = 0;
        Command("AT+CPMS=\"" + storage[i].name + "\"", tOwner::Poll, Time(kDBM));
        return Poll(tPoll::SelectMemory);
    }
    Command("AT+CPMS?", tOwner::Poll, Time(kDBM));
    return Poll(tPoll::StorageReport);
}

// The report may take several lines.
bool tChnSMS::tImpl::StorageReportStep() {
    tAtResult r = tAtResult::Ok;
    if (!JobDone(tOwner::Poll, r)) return false;
    if (r == R::Ok || r == R::OtherLine) {
        for (const std::string& line : at.Lines()) ParseStorageReport(line);
        return PollRest(tPoll::ChooseMemory);
    }
    if (r == R::Error || FailedOnLine(r)) return PollRest(tPoll::ChooseMemory);
    return PollFail();
}

bool tChnSMS::tImpl::SelectMemoryStep(tAtResult r) {
    if ((r == R::Ok || r == R::OtherLine) && InfoLine("+CPMS") != nullptr)
        return Poll(tPoll::ReadMessage);
    if (r == R::Ok || r == R::Error || r == R::OtherLine || FailedOnLine(r))
        return PollRest(tPoll::ChooseMemory);
    return PollFail();
}

bool tChnSMS::tImpl::StartRead() {
    // A send waiting for the job goes first.
    if (self.sendReady_ != Word(tSend::Idle)) return false;
    if (BufferMissing()) return PollRest(tPoll::ChooseMemory);
    // A message ready goes first, not only after the pass.
    if (set.lng && DeliverReady()) return PollRest(tPoll::MessageReady);
    if (Skipped(index)) return NextIndex();
    // Its answer holds the PDU line too, which QAS is for.
    AtStart("AT+CMGR=" + IntText(index), kSmsAtSendRead, kCommandDelay, 0,
            std::max(Time(kQCA), Time(kQAS)), tOwner::Poll);
    return Poll(tPoll::Header);
}

// A phone answers a place it will not read (an empty one, or a message it
// cannot read) with ERROR, "+CMS ERROR: n" or a bare OK: the place is passed
// over, so that it never stops the others being read nor is read again and
// again. Unsolicited lines may come before the header and between it and the
// PDU line; a message is taken only from its own PDU line.
bool tChnSMS::tImpl::HeaderStep(tAtResult r) {
    if (FailedOnLine(r)) return ReadAgain();
    if (r == R::Error) return PassOver();
    // A line no PDU can have.
    if (r == R::TooLong) return SetAside();
    if (r != R::Ok && r != R::OtherLine) return PollFail();
    const std::vector<std::string>& lines = at.Lines();
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return Contains(l, "+CMGR:") && !Contains(l, "ERROR");
    });
    // The answer broke off before its header: read it again.
    if (header == lines.end()) return at.Final() ? PassOver() : ReadAgain();
    ParseHeader(std::string_view(*header).substr(header->find("+CMGR:") + 6));
    // A header without a length (as in text mode) leaves nothing to decode.
    if (pduLength == 0) return SetAside();
    const std::string* pduLine = PduLineAfter(&*header);
    if (pduLine == nullptr) return at.Final() ? SetAside() : ReadAgain();
    // The buffer went away meanwhile: the message is read again once there is one.
    if (BufferMissing()) return PollRest(tPoll::ChooseMemory);
    return TakeRead(*pduLine);
}

// The PDU line: the first after the header of hexadecimal digits only, long
// enough for the length the header gives.
const std::string* tChnSMS::tImpl::PduLineAfter(const std::string* header) const {
    const std::vector<std::string>& lines = at.Lines();
    const std::size_t digits = std::size_t{2} * pduLength;
    for (auto line = lines.begin() + (header - lines.data()) + 1; line != lines.end(); ++line) {
        const bool hex =
            std::all_of(line->begin(), line->end(), [](char c) { return HexDigitValue(c) >= 0; });
        if (hex && line->size() >= digits) return &*line;
    }
    return nullptr;
}

bool tChnSMS::tImpl::TakeRead(const std::string& pduLine) {
    if (!TakeMessage(pduLine)) return SetAside();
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
    // With LNG=ON a part may complete no message; what is ready is delivered
    // between poll steps.
    if (r == R::Ok) return set.lng ? Poll(tPoll::ChooseMemory) : PollRest(tPoll::MessageReady);
    if (r == R::Error || r == R::OtherLine || FailedOnLine(r)) {
        StartDelete();
        return false;
    }
    return PollFail();
}

}  // namespace wirelab
