#include "channels/lecom/ChnLecom.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/BlockReader.h"
#include "channels/core/BusyGuard.h"
#include "channels/core/Tokenizer.h"
#include "channels/lecom/LecomMsg.h"
#include "channels/lecom/Xor8.h"

namespace wirelab {

namespace {

using tRxState = tChnLecom::tRxState;

// Progress of an extended code after one more hexadecimal digit.
enum class tDigit : std::uint8_t { More, Rejected, Complete };

// One unit read from the layer below.
struct tUnit {
    enum class tClass : std::uint8_t { Plain, Ack, Nak, Stx, Etx, Eot, Enq, None, Error };
    tClass cls;
    std::uint8_t byte;

    bool Is(tClass c) const { return cls == c; }
    bool IsControlReply() const { return cls == tClass::Ack || cls == tClass::Nak; }
    bool IsPlain() const { return cls == tClass::Plain; }
};

constexpr const char* kKeys = "MAS|LSB|NOD|DNO|SCD|";
enum tKey { kMas = 1, kLsb, kNod, kDno, kScd };
constexpr std::int32_t kMaxLsb = 32750;
constexpr std::uint16_t kMaxNode = 255;
// Requests carry the address as two decimal digits; no slave takes other characters.
constexpr std::uint16_t kMaxAddress = 99;

constexpr tResultText kOwnTexts[] = {
    {kLecomBccError, "BCC Error"},
    {kLecomEotError, "EOT Error"},
    {kLecomLenMsgError, "Len Msg Error"},
    {kLecomNumericValueError, "Numeric Value Error"},
};

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool IsCodeCharacter(std::uint8_t c) {
    return c >= 0x30 && c <= 0x7E;
}

std::uint32_t HexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text)
        value =
            (value << 4) | static_cast<std::uint32_t>(LecomHexDigit(static_cast<std::uint8_t>(c)));
    return value;
}

// Writes a telegram into the send buffer. The position stops at the last cell, so a
// telegram that reaches it did not fit.
class tLecomWriter {
public:
    tLecomWriter(std::vector<std::uint8_t>& buffer, tXor8& bcc) : buffer_(buffer), bcc_(bcc) {}

    void Put(std::uint8_t byte) {
        buffer_[position_] = byte;
        bcc_.AddByte(byte);
        if (position_ + 1 < buffer_.size()) ++position_;
    }
    void Put(std::string_view text) {
        for (char c : text) Put(static_cast<std::uint8_t>(c));
    }
    // STX code value ETX BCC; the BCC covers what follows STX up to ETX.
    void Block(std::string_view code, std::string_view value) {
        Put(lecom::STX);
        bcc_.SetXor(0);
        Put(code);
        Put(value);
        Put(lecom::ETX);
        Put(bcc_.GetXor());
    }
    bool Full() const { return position_ + 1 >= buffer_.size(); }
    std::uint16_t Length() const { return static_cast<std::uint16_t>(position_); }

private:
    std::vector<std::uint8_t>& buffer_;
    tXor8& bcc_;
    std::size_t position_ = 0;
};

// False when a code or value of the record has no form on the wire.
bool BuildRequest(const tLecomMsg& msg, std::uint16_t node, bool extended, tLecomWriter& out) {
    if (node > kMaxAddress) return false;
    out.Put(lecom::EOT);
    out.Put(static_cast<std::uint8_t>('0' + node / 10));
    out.Put(static_cast<std::uint8_t>('0' + node % 10));
    if (msg.Kind != lkRead && msg.Kind != lkWrite) return true;
    const auto code = LecomCodeField(msg.Code, msg.SubCode, extended);
    if (!code) return false;
    if (msg.Kind == lkRead) {
        out.Put(*code);
        out.Put(lecom::ENQ);
        return true;
    }
    const auto value = LecomValueField(msg);
    if (!value) return false;
    out.Block(*code, *value);
    return true;
}

bool BuildReply(const tLecomMsg& msg, bool extended, tLecomWriter& out) {
    const std::string_view text = msg.StrVal.View();
    const std::uint8_t first = text.empty() ? lecom::EOT : static_cast<std::uint8_t>(text.front());
    if (msg.Kind == lkRead && (first == lecom::ACK || first == lecom::NAK)) {
        out.Put(first);  // a control reply carries no code
        return true;
    }
    const bool unknownCode = msg.Kind == lkRead && first == lecom::EOT;
    const bool errorReply = msg.Kind == lkRead && first == '?';
    if (msg.Kind != lkWrite && !unknownCode && !errorReply) return true;  // a send of length 0
    const auto code = LecomCodeField(msg.Code, msg.SubCode, extended);
    if (!code) return false;
    if (unknownCode) {
        out.Put(lecom::STX);
        out.Put(*code);
        out.Put(lecom::EOT);
        return true;
    }
    const auto value = errorReply ? std::optional<std::string>("?") : LecomValueField(msg);
    if (!value) return false;
    out.Block(*code, *value);
    return true;
}

}  // namespace

// Bytes are taken from below a block at a time (ChReceiveBlock), never more than
// the telegram under way can still hold before it may be complete: a tick that
// completes a record leaves what follows below. The longest such block is an
// extended code with a value character and ETX after it.
constexpr std::size_t kBlockSize = 8;

// The layer's settings and the receiver: one unit at a time through the
// receive states of its role.
struct tChnLecom::tImpl {
    // The record's padding bytes are copied to the caller with it and never
    // written by a field: zeroed here, or they would carry what the heap held.
    explicit tImpl(tChnLecom& layer) : self(layer) { std::memset(&record, 0, sizeof record); }

    tChnLecom& self;
    std::atomic<std::uint32_t> busy{0};
    std::vector<std::uint8_t> sendBuffer;  // LSB bytes
    std::uint16_t lsb = 0;
    tXor8 receiveBcc;
    tXor8 sendBcc;
    bool master = false;
    bool extendedCodes = false;   // SCD=ON
    bool everyNode = false;       // a slave takes the requests for every node
    std::uint16_t firstChar = 0;  // first code character, or first address digit
    std::string extendedText;     // hex digits of an extended code or subcode
    bool extendedActive = false;
    std::uint8_t extendedCount = 0;   // number of the next extended digit, 1..6; 0 = none
    tLecomMsg record{};               // decoded here, copied to the receive buffer when complete
    tBlockReader reader{kBlockSize};  // bytes taken from below and not yet read

    tRxState State() const;
    void SetState(tRxState state);
    tRxState WaitingState() const;
    void Arm();
    bool RoomForRecord() const;
    void Receive();
    std::uint16_t Wanted() const;
    tUnit ReadUnit();
    void Step(tRxState state, tUnit unit);
    static bool InBody(tRxState state);
    bool StartsTelegram(tUnit unit) const;
    void Resync(tUnit unit);
    void CodeCharacter(tUnit unit, bool withBcc, tRxState twoCharacter, tRxState done);
    void StepCode2(tUnit unit);
    void StepValueStart(tUnit unit);
    void StepValue(tRxState state, tUnit unit);
    void StepAddress(tRxState state, tUnit unit);
    tDigit ExtendedDigit(std::uint8_t c);
    void StartExtended();
    void ClearExtended();
    void CheckBcc(tUnit unit);
    void ControlReply(std::uint8_t c, std::uint8_t error = kOk);
    void Deliver(std::uint8_t error = kOk);
};

namespace {

constexpr tLayerInfo kInfo{.typeName = "LECOM",
                           .type = &typeid(tChnLecom),
                           .data = tDataKind::Lecom,
                           .largestMessage = sizeof(tLecomMsg),
                           .recordSize = sizeof(tLecomMsg)};

}  // namespace

tChnLecom::tChnLecom() : impl_(std::make_unique<tImpl>(*this)) {
    Describe(kInfo);
    SetParamKeys(kKeys);
}

tChnLecom::~tChnLecom() = default;

bool tChnLecom::Master() const {
    return impl_->master;
}

void tChnLecom::TakeEveryNode(bool on) {
    impl_->everyNode = on;
}

// --- parameters ---------------------------------------------------------------------

tChnResult tChnLecom::ChSetParamItem(const std::string& key, tCmd& cmd) {
    bool applied = false;
    switch (KeyIndex(key, kKeys)) {
        case kMas:
            applied = ReadChoice(cmd, "MASTER", "SLAVE", impl_->master);
            break;
        case kLsb:
            // 0, as a layer without a send buffer renders, reads back as none.
            applied = ReadInt(cmd, 0, kMaxLsb, impl_->lsb);
            if (applied) impl_->sendBuffer.assign(impl_->lsb, 0);
            break;
        case kNod:
            applied = ReadInt(cmd, 0, kMaxNode, ownNode_);
            break;
        case kDno:
            applied = ReadInt(cmd, 0, kMaxNode, destNode_);
            break;
        case kScd:
            applied = ReadOnOff(cmd, impl_->extendedCodes);
            break;
        default:
            return TChnVirt::ChSetParamItem(key, cmd);
    }
    return applied ? kOk : Code(kParamStringError);
}

void tChnLecom::ChGetParam(const std::string& selector, std::string& text) {
    text = "NAM=" + Name() + " MAS=" + (impl_->master ? "MASTER" : "SLAVE") +
           " LSB=" + IntText(impl_->lsb) + " NOD=" + IntText(ownNode_) +
           " DNO=" + IntText(destNode_) + " SCD=" + (impl_->extendedCodes ? "ON" : "OFF");
    if (next_ == nullptr) return;
    std::string below;
    next_->ChGetParam(selector, below);
    ChSetResult(next_->ChResult());
    text += " " + below;
}

std::string tChnLecom::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!OwnClass(code) || !text.empty()) return text;
    return ResultTextOf(kOwnTexts, static_cast<std::uint8_t>(code & 0xFF));
}

// --- state ------------------------------------------------------------------------

// Bytes taken from below belong to the connection they came in: a new one,
// or none, starts without them.
void tChnLecom::ChConnect() {
    const auto connect = [this] { TChnVirt::ChConnect(); };
    if (RanClean(*this, connect, &TChnVirt::ChResult, &TChnVirt::ChSetResult)) {
        impl_->reader.Drop();
        impl_->Arm();
    }
}

void tChnLecom::ChDisConnect() {
    const auto disconnect = [this] { TChnVirt::ChDisConnect(); };
    if (RanClean(*this, disconnect, &TChnVirt::ChResult, &TChnVirt::ChSetResult)) {
        impl_->reader.Drop();
        impl_->SetState(tRxState::Idle);
    }
}

tRxState tChnLecom::tImpl::State() const {
    switch (static_cast<tRxState>(self.receiveReady_)) {
        case tRxState::Ready:
        case tRxState::Idle:
        case tRxState::WaitReply:
        case tRxState::Code:
        case tRxState::Code2:
        case tRxState::ValueStart:
        case tRxState::Real:
        case tRxState::Hex:
        case tRxState::String:
        case tRxState::Bcc:
        case tRxState::ErrorReply:
        case tRxState::ErrorBcc:
        case tRxState::WaitRequest:
        case tRxState::Address1:
        case tRxState::Address2:
        case tRxState::Request:
        case tRxState::ReadCode2:
        case tRxState::WaitEnq:
        case tRxState::Octal:
            return static_cast<tRxState>(self.receiveReady_);
    }
    return WaitingState();
}

void tChnLecom::tImpl::SetState(tRxState state) {
    self.receiveReady_ = static_cast<std::uint16_t>(state);
}

tRxState tChnLecom::tImpl::WaitingState() const {
    return master ? tRxState::WaitReply : tRxState::WaitRequest;
}

void tChnLecom::tImpl::Arm() {
    SetState(WaitingState());
}

// --- sending ----------------------------------------------------------------------

void tChnLecom::ChSend(const void* data, std::uint16_t length) {
    if (!Connected()) return ChSetSendResult(Code(kNotConnect));
    if (next_ == nullptr) return ChSetSendResult(Code(kNextNotExists));
    if (data == nullptr || impl_->sendBuffer.empty()) return ChSetSendResult(Code(kGlobalError));
    // 0 is how callers say "a record"; fewer bytes than a record are someone else's bytes.
    if (length != 0 && length < sizeof(tLecomMsg)) return ChSetSendResult(Code(kGlobalError));
    tLecomMsg msg;
    std::memcpy(&msg, data, sizeof msg);  // the caller's buffer need not be aligned for a record
    tLecomWriter out(impl_->sendBuffer, impl_->sendBcc);
    const bool built = impl_->master ? BuildRequest(msg, destNode_, impl_->extendedCodes, out)
                                     : BuildReply(msg, impl_->extendedCodes, out);
    if (!built || out.Full()) return ChSetSendResult(Code(kGlobalError));
    // A record without a telegram sends nothing. Passed down, length 0 would
    // hand a LECOM layer below (through CHN too) the send buffer as a record.
    if (out.Length() == 0) return ChSetSendResult(0);
    next_->ChSend(impl_->sendBuffer.data(), out.Length());
    ChSetSendResult(next_->ChSendResult());
}

// --- receiving --------------------------------------------------------------------

std::uint16_t tChnLecom::ChReceiveReady() {
    ChReceiveTick();
    return Connected() ? receiveReady_ : 1;
}

void tChnLecom::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!Connected()) return ChSetReceiveResult(Code(kNotConnect));
    if (receiveReady_ != static_cast<std::uint16_t>(tRxState::Ready))
        return ChSetReceiveResult(Code(kNotReceiveReady));
    impl_->Arm();
}

void tChnLecom::ChReceiveFlush() {
    const auto flush = [this] { TChnVirt::ChReceiveFlush(); };
    if (RanClean(*this, flush, &TChnVirt::ChReceiveResult, &TChnVirt::ChSetReceiveResult)) {
        impl_->reader.Drop();
        impl_->Arm();
    }
}

void tChnLecom::ChGetNode(std::uint16_t& source, std::uint16_t& destination) {
    source = lastSource_;
    destination = lastDest_;
}

bool tChnLecom::tImpl::RoomForRecord() const {
    return self.receiveBuffer_ != nullptr && self.receiveSize_ >= sizeof(tLecomMsg);
}

void tChnLecom::ChReceiveTick() {
    const tBusyGuard guard(impl_->busy);
    if (guard.Entered()) impl_->Receive();
}

void tChnLecom::tImpl::Receive() {
    SetState(State());
    for (;;) {
        const tRxState state = State();
        if (state == tRxState::Ready || state == tRxState::Idle) return;
        // Without room for a record nothing is taken from below, so nothing is lost.
        if (!RoomForRecord()) return self.ChSetReceiveResult(self.Code(kGlobalError));
        const tUnit unit = ReadUnit();
        if (unit.Is(tUnit::tClass::None)) return;
        Step(state, unit);
    }
}

// The fewest bytes after which the telegram under way may be complete. Any byte
// may complete a master's: ACK and NAK are its replies, and end a broken one.
std::uint16_t tChnLecom::tImpl::Wanted() const {
    if (master) return 1;
    // Extended digits still due: the digit numbered extendedCount and those after it.
    const int digits = extendedActive ? 7 - extendedCount : 0;
    switch (State()) {
        case tRxState::WaitRequest:
            return 6;  // EOT, address, code, ENQ
        case tRxState::Address1:
            return 5;
        case tRxState::Address2:
            return 4;
        case tRxState::Request:
            return static_cast<std::uint16_t>(extendedActive ? digits + 1 : 3);
        case tRxState::ReadCode2:
            return 2;
        case tRxState::Code:
            // The code, then a value character and ETX, which may end it with an error.
            return static_cast<std::uint16_t>(extendedActive ? digits + 2 : 4);
        case tRxState::Code2:
            return 3;
        case tRxState::ValueStart:
            return 2;
        default:
            return 1;
    }
}

tUnit tChnLecom::tImpl::ReadUnit() {
    using C = tUnit::tClass;
    if (self.next_ == nullptr || (reader.Empty() && !reader.Refill(*self.next_, Wanted())))
        return {C::None, 0};
    const auto [byte, spoiled] = reader.Take();
    if (spoiled) return {C::Error, byte};
    switch (byte) {
        case lecom::ACK:
            return {C::Ack, byte};
        case lecom::NAK:
            return {C::Nak, byte};
        case lecom::STX:
            return {C::Stx, byte};
        case lecom::ETX:
            return {C::Etx, byte};
        case lecom::EOT:
            return {C::Eot, byte};
        case lecom::ENQ:
            return {C::Enq, byte};
        default:
            return {C::Plain, byte};
    }
}

bool tChnLecom::tImpl::InBody(tRxState state) {
    switch (state) {
        case tRxState::Code:
        case tRxState::Code2:
        case tRxState::ValueStart:
        case tRxState::Real:
        case tRxState::Hex:
        case tRxState::String:
        case tRxState::Octal:
            return true;
        default:
            return false;
    }
}

void tChnLecom::tImpl::Step(tRxState state, tUnit unit) {
    using C = tUnit::tClass;
    // ACK or NAK inside a body is either the slave's answer after a lost tail or a
    // damaged body byte: a master takes the answer but flags it; a slave, which is
    // never answered, drops the telegram.
    if (InBody(state) && unit.IsControlReply()) {
        return master ? ControlReply(unit.byte, kGlobalError) : Resync(unit);
    }
    switch (state) {
        case tRxState::Ready:
        case tRxState::Idle:
            return;
        case tRxState::WaitReply:
            if (unit.IsControlReply()) {
                ClearExtended();
                return ControlReply(unit.byte);
            }
            if (unit.Is(C::Stx)) {
                ClearExtended();
                receiveBcc.SetXor(0);
                SetState(tRxState::Code);
            }
            return;
        case tRxState::Code:
            return CodeCharacter(unit, true, tRxState::Code2, tRxState::ValueStart);
        case tRxState::Code2:
            return StepCode2(unit);
        case tRxState::ValueStart:
            return StepValueStart(unit);
        case tRxState::Real:
        case tRxState::Hex:
        case tRxState::String:
        case tRxState::Octal:
            return StepValue(state, unit);
        case tRxState::Bcc:
        case tRxState::ErrorBcc:
            return CheckBcc(unit);
        case tRxState::ErrorReply:
            if (StartsTelegram(unit)) return Resync(unit);
            if (!unit.Is(C::Etx)) return Deliver(kGlobalError);
            receiveBcc.AddByte(lecom::ETX);
            return SetState(tRxState::ErrorBcc);
        case tRxState::WaitRequest:
            if (unit.Is(C::Eot)) {
                ClearExtended();
                SetState(tRxState::Address1);
            }
            return;
        case tRxState::Address1:
        case tRxState::Address2:
            return StepAddress(state, unit);
        case tRxState::Request:
            if (unit.Is(C::Stx) && !extendedActive) {
                record.Kind = lkWrite;
                receiveBcc.SetXor(0);
                return SetState(tRxState::Code);
            }
            return CodeCharacter(unit, false, tRxState::ReadCode2, tRxState::WaitEnq);
        case tRxState::ReadCode2:
            if (const auto code =
                    unit.IsPlain() ? LecomDecodeCode(firstChar, unit.byte) : std::nullopt) {
                record.Code = *code;
                record.SubCode = 0;
                return SetState(tRxState::WaitEnq);
            }
            return Resync(unit);
        case tRxState::WaitEnq:
            if (unit.Is(C::Enq)) return Deliver();
            return Resync(unit);
    }
}

bool tChnLecom::tImpl::StartsTelegram(tUnit unit) const {
    return unit.Is(master ? tUnit::tClass::Stx : tUnit::tClass::Eot);
}

// A broken telegram is dropped. The unit that broke it is dropped too, unless it starts
// the next telegram: then that telegram is not lost with the broken one.
void tChnLecom::tImpl::Resync(tUnit unit) {
    SetState(WaitingState());
    if (StartsTelegram(unit)) Step(WaitingState(), unit);
}

// The code field after STX (state 3, covered by the BCC) or of a slave's request
// (state 23, no BCC).
void tChnLecom::tImpl::CodeCharacter(tUnit unit, bool withBcc, tRxState twoCharacter,
                                     tRxState done) {
    if (!unit.IsPlain()) return Resync(unit);
    const std::uint8_t c = unit.byte;
    if (c == '!') {
        if (withBcc) receiveBcc.AddByte(c);
        record.Kind = lkRead;
        return StartExtended();
    }
    if (extendedActive) {
        if (LecomHexDigit(c) < 0) return Resync(unit);
        if (withBcc) receiveBcc.AddByte(c);
        switch (ExtendedDigit(c)) {
            case tDigit::More:
                return;
            case tDigit::Rejected:
                return Resync(unit);
            case tDigit::Complete:
                return SetState(done);
        }
        return;
    }
    if (!IsCodeCharacter(c)) return Resync(unit);
    if (withBcc) receiveBcc.AddByte(c);
    record.Kind = lkRead;
    firstChar = c;
    SetState(twoCharacter);
}

void tChnLecom::tImpl::StartExtended() {
    extendedActive = true;
    extendedCount = 1;
    extendedText.clear();
}

void tChnLecom::tImpl::ClearExtended() {
    extendedActive = false;
    extendedCount = 0;
}

tDigit tChnLecom::tImpl::ExtendedDigit(std::uint8_t c) {
    if (extendedCount == 5) extendedText.clear();  // the subcode starts
    extendedText += static_cast<char>(c);
    if (extendedCount == 4) {
        const std::uint32_t code = HexValue(extendedText);
        if (code > kLecomMaxCode) return tDigit::Rejected;
        record.Code = static_cast<std::uint16_t>(code);
    } else if (extendedCount == 6) {
        record.SubCode = static_cast<std::uint8_t>(HexValue(extendedText));
        ClearExtended();
        return tDigit::Complete;
    }
    ++extendedCount;
    return tDigit::More;
}

void tChnLecom::tImpl::StepCode2(tUnit unit) {
    if (unit.IsPlain()) {
        receiveBcc.AddByte(unit.byte);
        if (const auto code = LecomDecodeCode(firstChar, unit.byte)) {
            record.Code = *code;
            record.SubCode = 0;
            return SetState(tRxState::ValueStart);
        }
    }
    Resync(unit);
}

void tChnLecom::tImpl::StepValueStart(tUnit unit) {
    struct tType {
        std::uint8_t c;  // 0: any other character, which starts a real number
        std::uint8_t kind;
        std::uint8_t valType;
        tRxState next;
        bool keep;  // the character is part of the value text
    };
    static constexpr tType kTypes[] = {
        {'?', lkRead, lvString, tRxState::ErrorReply, true},
        {'H', lkWrite, lvLong, tRxState::Hex, false},
        {'O', lkWrite, lvOktStr, tRxState::Octal, false},
        {'S', lkWrite, lvString, tRxState::String, false},
        {0, lkWrite, lvReal, tRxState::Real, true},
    };
    if (unit.IsPlain()) {
        record.StrVal.Clear();
        receiveBcc.AddByte(unit.byte);
        const tType* type = kTypes;
        while (type->c != 0 && type->c != unit.byte) ++type;
        record.Kind = type->kind;
        record.ValType = type->valType;
        if (type->keep) record.StrVal.Append(static_cast<char>(unit.byte));
        return SetState(type->next);
    }
    if (unit.Is(tUnit::tClass::Eot) && master) {  // the slave does not know the code
        record.Kind = lkRead;
        record.ValType = lvString;
        record.StrVal.Clear();
        record.StrVal.Append(static_cast<char>(lecom::EOT));
        return Deliver();
    }
    Resync(unit);
}

void tChnLecom::tImpl::StepValue(tRxState state, tUnit unit) {
    const tLecomText text = state == tRxState::Real     ? tLecomText::Real
                            : state == tRxState::Hex    ? tLecomText::Hex
                            : state == tRxState::String ? tLecomText::String
                                                        : tLecomText::Octal;
    if (unit.Is(tUnit::tClass::Eot) && master) return Deliver(kLecomEotError);
    if (unit.Is(tUnit::tClass::Etx)) {
        receiveBcc.AddByte(lecom::ETX);
        switch (LecomDecodeValue(text, record)) {
            case tLecomDecode::Ok:
                return SetState(tRxState::Bcc);
            case tLecomDecode::LenError:
                return Deliver(kLecomLenMsgError);
            case tLecomDecode::NumericError:
                return Deliver(kLecomNumericValueError);
        }
        return;
    }
    if (!unit.IsPlain()) return Resync(unit);
    if (record.StrVal.Len >= LecomTextMax(text)) return Deliver(kLecomLenMsgError);
    receiveBcc.AddByte(unit.byte);
    record.StrVal.Append(static_cast<char>(unit.byte));
}

void tChnLecom::tImpl::StepAddress(tRxState state, tUnit unit) {
    const bool digit = unit.IsPlain() && IsDigit(unit.byte);
    if (state == tRxState::Address1) {
        if (unit.Is(tUnit::tClass::Eot)) return;  // repeated EOT before the address
        if (!digit) return SetState(tRxState::WaitRequest);
        firstChar = unit.byte;
        return SetState(tRxState::Address2);
    }
    if (!digit) return Resync(unit);
    const auto address = static_cast<std::uint16_t>(10 * (firstChar - '0') + (unit.byte - '0'));
    if (address != self.ownNode_ && !everyNode)
        return SetState(tRxState::WaitRequest);  // a request for another node
    self.lastDest_ = address;
    SetState(tRxState::Request);
}

void tChnLecom::tImpl::CheckBcc(tUnit unit) {
    if (unit.Is(tUnit::tClass::Error)) return Deliver(kGlobalError);
    Deliver(unit.byte == receiveBcc.GetXor() ? kOk : kLecomBccError);
}

void tChnLecom::tImpl::ControlReply(std::uint8_t c, std::uint8_t error) {
    record.Kind = lkRead;
    record.ValType = lvString;
    record.StrVal.Clear();
    record.StrVal.Append(static_cast<char>(c));
    Deliver(error);
}

void tChnLecom::tImpl::Deliver(std::uint8_t error) {
    if (error != kOk) self.ChSetReceiveResult(self.Code(error));
    std::memcpy(self.receiveBuffer_, &record, sizeof record);
    SetState(tRxState::Ready);
}

}  // namespace wirelab
