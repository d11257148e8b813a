#include "channels/ChnPrt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "channels/BusyGuard.h"
#include "channels/Tokenizer.h"

namespace wirelab {

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtx = 0x03;

constexpr const char* kKeys = "LSB|NOD|DNO|";
enum Key { kLsb = 1, kNod, kDno };

constexpr std::int32_t kMaxNode = 255;
constexpr std::size_t kResultTextLength = 40;

// The receive states, kept in the receive-ready word: 0 is what
// ChReceiveReady reports as "a frame is ready".
enum class RxState : std::uint16_t {
    FrameReady = 0,   // waiting for ChReceive to collect the frame
    Idle = 1,         // not connected
    Hunt = 2,         // DLE SOH
    Destination = 3,  // destination node
    Source = 4,       // source node
    LengthLow = 5,
    LengthHigh = 6,
    Data = 7,  // message bytes
    CrcLow = 8,
    CrcHigh = 9,
    End = 10,  // DLE ETX
};

// What one unstuffing read from the layer below gives.
enum class Unit {
    Data,     // an ordinary byte, or DLE DLE as 0x10
    Control,  // DLE and a byte other than SOH or DLE: that byte
    Start,    // DLE SOH
    None,     // nothing waiting now
    Error,    // the layer below reported a receive error
};

struct Read {
    Unit unit;
    std::uint8_t byte = 0;
};

struct ResultText {
    std::uint8_t number;
    const char* text;
};

constexpr std::array<ResultText, 4> kResultTexts{{
    {tChnPrt::kCrcError, "CRC Error"},
    {tChnPrt::kErrorPreviousSoh, "Error Previous SOH"},
    {tChnPrt::kErrorEtx, "Error ETX"},
    {tChnPrt::kErrorMsgLen, "Error Msg Len"},
}};

// A number token within [low, high]; false for a missing or malformed one.
bool ReadNumber(tCmd& cmd, std::int32_t low, std::int32_t high, std::int32_t& value) {
    bool error = false;
    cmd.NextInt(value, error);
    return !error && value >= low && value <= high;
}

// Writes a frame into the send buffer. The position stops at the last cell,
// so a frame too long for the buffer is found by one check at the end.
class FrameWriter {
public:
    explicit FrameWriter(std::vector<std::uint8_t>& buffer)
        : cells_(buffer.data()), last_(buffer.size() - 1) {}

    void Raw(std::uint8_t byte) {
        if (pos_ < last_) cells_[pos_++] = byte;
    }

    // Every DLE goes out twice; the runs between them are copied whole.
    void Stuffed(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const auto* dle = static_cast<const std::uint8_t*>(std::memchr(bytes, kDle, count));
            const std::size_t run =
                dle != nullptr ? static_cast<std::size_t>(dle - bytes) + 1 : count;
            Copy(bytes, run);
            if (dle != nullptr) Raw(kDle);
            bytes += run;
            count -= run;
        }
    }

    // A frame that reaches the last cell did not fit (at most size - 2 bytes do).
    bool Overflowed() const { return pos_ == last_; }
    std::uint16_t Size() const { return static_cast<std::uint16_t>(pos_); }

private:
    void Copy(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t fit = std::min(count, last_ - pos_);
        std::memcpy(cells_ + pos_, bytes, fit);
        pos_ += fit;
    }

    std::uint8_t* cells_;
    std::size_t last_;
    std::size_t pos_ = 0;
};

}  // namespace

// The receiver: one unit at a time through the receive states.
struct tChnPrt::Impl {
    static RxState State(const tChnPrt& p) { return static_cast<RxState>(p.receiveReady_); }
    static void Enter(tChnPrt& p, RxState state) {
        p.receiveReady_ = static_cast<std::uint16_t>(state);
    }

    static void Restart(tChnPrt& p, RxState state) {
        Enter(p, state);
        p.dlePending_ = false;
    }

    static void Report(tChnPrt& p, std::uint8_t number) { p.ChSetReceiveResult(p.Code(number)); }

    // The next layer's result is read after every byte: a code there spoils it.
    static Read ReadRaw(tChnPrt& p) {
        TChnVirt* next = p.next_;
        if (next == nullptr || next->ChReceiveReady() != 0) return {Unit::None};
        const std::uint8_t byte = next->ChReceiveChar();
        if (next->ChReceiveResult() != 0) return {Unit::Error};
        return {Unit::Data, byte};
    }

    static Read ReadUnit(tChnPrt& p) {
        return p.dlePending_ ? Partner(p) : Unstuffed(p, ReadRaw(p));
    }

    static Read Unstuffed(tChnPrt& p, Read first) {
        return first.unit == Unit::Data && first.byte == kDle ? Partner(p) : first;
    }

    static Read Partner(tChnPrt& p) {
        const Read partner = ReadRaw(p);
        p.dlePending_ = partner.unit == Unit::None;
        switch (partner.unit) {
            case Unit::Data:
                if (partner.byte == kDle) return {Unit::Data, kDle};
                if (partner.byte == kSoh) return {Unit::Start, kSoh};
                return {Unit::Control, partner.byte};
            default:
                return partner;
        }
    }

    static std::uint16_t Capacity(const tChnPrt& p) {
        return p.receiveBuffer_ != nullptr ? p.receiveSize_ : 0;
    }

    static bool Accepted(const tChnPrt& p, std::uint8_t destination) {
        return p.ownNode_ == 0 || destination == p.ownNode_ || destination == 0;
    }

    static std::uint16_t FrameCrc(tChnPrt& p) {
        const std::array<std::uint8_t, 5> head{kSoh, p.frameDest_, p.frameSource_, p.lengthLow_,
                                               static_cast<std::uint8_t>(p.frameLength_ >> 8)};
        p.receiveCrc_.SetCrc(0);
        p.receiveCrc_.AddBlock(head.data(), head.size());
        p.receiveCrc_.AddBlock(p.receiveBuffer_, p.frameLength_);
        return p.receiveCrc_.GetCrc();
    }

    // Each step returns whether the tick reads on.
    static bool Hunting(tChnPrt& p, Read read) {
        switch (read.unit) {
            case Unit::Start:
                Enter(p, RxState::Destination);
                return true;
            case Unit::Data:
            case Unit::Control:
                return true;
            case Unit::None:
                return false;
            case Unit::Error:
                // A layer below that keeps failing must not hold the tick forever.
                return false;
        }
        return false;
    }

    static bool AtDestination(tChnPrt& p, Read read) {
        switch (read.unit) {
            case Unit::Data:
                p.frameDest_ = read.byte;
                Enter(p, Accepted(p, read.byte) ? RxState::Source : RxState::Hunt);
                return true;
            case Unit::Start:
                Report(p, kErrorPreviousSoh);
                return false;
            case Unit::None:
                return false;
            case Unit::Control:
            case Unit::Error:
                Enter(p, RxState::Hunt);
                return true;
        }
        return false;
    }

    // States Source to End: a data byte moves the frame on, DLE SOH starts a
    // new one, anything else drops it.
    static bool InFrame(tChnPrt& p, RxState state, Read read) {
        switch (read.unit) {
            case Unit::Data:
                return FrameByte(p, state, read.byte);
            case Unit::Start:
                Report(p, kErrorPreviousSoh);
                Enter(p, RxState::Destination);
                return true;
            case Unit::None:
                return false;
            case Unit::Control:
                if (state == RxState::End) return Ended(p, read.byte);
                Enter(p, RxState::Hunt);
                return true;
            case Unit::Error:
                Enter(p, RxState::Hunt);
                return true;
        }
        return false;
    }

    static bool FrameByte(tChnPrt& p, RxState state, std::uint8_t byte) {
        switch (state) {
            case RxState::Source:
                p.frameSource_ = byte;
                Enter(p, RxState::LengthLow);
                return true;
            case RxState::LengthLow:
                p.lengthLow_ = byte;
                Enter(p, RxState::LengthHigh);
                return true;
            case RxState::LengthHigh:
                return Announced(p, static_cast<std::uint16_t>(p.lengthLow_ | byte << 8));
            case RxState::Data:
                return DataByte(p, byte);
            case RxState::CrcLow:
                if (!Fits(p, p.frameLength_)) return false;
                p.frameCrc_ = FrameCrc(p);
                return CrcByte(p, static_cast<std::uint8_t>(p.frameCrc_), byte);
            case RxState::CrcHigh:
                return CrcByte(p, static_cast<std::uint8_t>(p.frameCrc_ >> 8), byte);
            default:
                // A plain byte where DLE ETX is due drops the frame silently.
                Enter(p, RxState::Hunt);
                return true;
        }
    }

    // The caller may give a smaller buffer at any time: each use checks it.
    static bool Fits(tChnPrt& p, std::size_t length) {
        if (length <= Capacity(p)) return true;
        Report(p, kErrorMsgLen);
        Enter(p, RxState::Hunt);
        return false;
    }

    static bool Announced(tChnPrt& p, std::uint16_t length) {
        if (!Fits(p, length)) return false;
        p.frameLength_ = length;
        p.receiveCount_ = 0;
        Enter(p, length == 0 ? RxState::CrcLow : RxState::Data);
        return true;
    }

    static bool DataByte(tChnPrt& p, std::uint8_t byte) {
        if (!Fits(p, p.receiveCount_ + 1u)) return false;
        p.receiveBuffer_[p.receiveCount_++] = byte;
        if (p.receiveCount_ == p.frameLength_) Enter(p, RxState::CrcLow);
        return true;
    }

    static bool CrcByte(tChnPrt& p, std::uint8_t expected, std::uint8_t byte) {
        if (byte != expected) {
            Report(p, kCrcError);
            Enter(p, RxState::Hunt);
            return true;
        }
        Enter(p, State(p) == RxState::CrcLow ? RxState::CrcHigh : RxState::End);
        return true;
    }

    static bool Ended(tChnPrt& p, std::uint8_t control) {
        if (control != kEtx) {
            Report(p, kErrorEtx);
            Enter(p, RxState::Hunt);
            return false;
        }
        p.lastDest_ = p.frameDest_;
        p.lastSource_ = p.frameSource_;
        Enter(p, RxState::FrameReady);
        return false;
    }

    static void Run(tChnPrt& p) {
        if (p.receiveReady_ > static_cast<std::uint16_t>(RxState::End)) Restart(p, RxState::Hunt);
        for (;;) {
            const RxState state = State(p);
            if (state == RxState::FrameReady || state == RxState::Idle) return;
            Read read;
            if (state == RxState::Data && !p.dlePending_) {
                // Message bytes other than DLE take the short way.
                read = ReadRaw(p);
                if (read.unit == Unit::Data && read.byte != kDle) {
                    if (!DataByte(p, read.byte)) return;
                    continue;
                }
                read = Unstuffed(p, read);
            } else {
                read = ReadUnit(p);
            }
            const bool more = state == RxState::Hunt          ? Hunting(p, read)
                              : state == RxState::Destination ? AtDestination(p, read)
                                                              : InFrame(p, state, read);
            if (!more) return;
        }
    }
};

tChnPrt::tChnPrt() {
    SetTypeName("PRT");
    SetParamKeys(kKeys);
}

tChnPrt::~tChnPrt() = default;

tChnResult tChnPrt::ChSetParamItem(const std::string& key, tCmd& cmd) {
    std::int32_t value = 0;
    switch (KeyIndex(key, kKeys)) {
        case kLsb:
            // 0, as a layer without a send buffer renders, reads back as none.
            if (!ReadNumber(cmd, 0, kMaxSendBuffer, value) || (value > 0 && value < kMinSendBuffer))
                return Code(kParamStringError);
            sendBuffer_.assign(static_cast<std::size_t>(value), 0);
            return 0;
        case kNod:
            if (!ReadNumber(cmd, 0, kMaxNode, value)) return Code(kParamStringError);
            ownNode_ = static_cast<std::uint16_t>(value);
            return 0;
        case kDno:
            if (!ReadNumber(cmd, 0, kMaxNode, value)) return Code(kParamStringError);
            destNode_ = static_cast<std::uint16_t>(value);
            return 0;
        default:
            return TChnVirt::ChSetParamItem(key, cmd);
    }
}

void tChnPrt::ChGetParam(const std::string& selector, std::string& text) {
    text = "NAM=" + Name() + " LSB=" + std::to_string(sendBuffer_.size()) +
           " NOD=" + std::to_string(ownNode_) + " DNO=" + std::to_string(destNode_);
    if (next_ == nullptr) return;
    std::string below;
    next_->ChGetParam(selector, below);
    ChSetResult(next_->ChResult());
    text += " " + below;
}

void tChnPrt::ChConnect() {
    const auto base = [this] { TChnVirt::ChConnect(); };
    if (RanClean(*this, base, &TChnVirt::ChResult, &TChnVirt::ChSetResult)) {
        Impl::Restart(*this, RxState::Hunt);
    }
}

void tChnPrt::ChDisConnect() {
    const auto base = [this] { TChnVirt::ChDisConnect(); };
    if (RanClean(*this, base, &TChnVirt::ChResult, &TChnVirt::ChSetResult)) {
        Impl::Restart(*this, RxState::Idle);
    }
}

void tChnPrt::ChSend(const void* data, std::uint16_t length) {
    if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    if (sendBuffer_.empty() || (data == nullptr && length > 0)) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    const auto* message = static_cast<const std::uint8_t*>(data);
    const std::array<std::uint8_t, 4> head{
        static_cast<std::uint8_t>(destNode_), static_cast<std::uint8_t>(ownNode_),
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    FrameWriter frame(sendBuffer_);
    frame.Raw(kDle);
    frame.Raw(kSoh);
    sendCrc_.SetCrc(0);
    sendCrc_.AddByte(kSoh);
    sendCrc_.AddBlock(head.data(), head.size());
    sendCrc_.AddBlock(message, length);
    const std::uint16_t crc = sendCrc_.GetCrc();
    const std::array<std::uint8_t, 2> tail{static_cast<std::uint8_t>(crc),
                                           static_cast<std::uint8_t>(crc >> 8)};
    frame.Stuffed(head.data(), head.size());
    if (length > 0) frame.Stuffed(message, length);
    frame.Stuffed(tail.data(), tail.size());
    frame.Raw(kDle);
    frame.Raw(kEtx);
    if (frame.Overflowed()) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    if (next_ == nullptr) {
        ChSetSendResult(Code(kNextNotExists));
        return;
    }
    next_->ChSend(sendBuffer_.data(), frame.Size());
    ChSetSendResult(next_->ChSendResult());
}

std::uint16_t tChnPrt::ChReceiveReady() {
    ChReceiveTick();
    return Connected() ? receiveReady_ : 1;
}

void tChnPrt::ChReceive(std::uint16_t& length) {
    length = 0;
    if (!Connected()) {
        ChSetReceiveResult(Code(kNotConnect));
        return;
    }
    if (Impl::State(*this) != RxState::FrameReady) {
        ChSetReceiveResult(Code(kNotReceiveReady));
        return;
    }
    length = frameLength_;
    Impl::Enter(*this, RxState::Hunt);
}

void tChnPrt::ChReceiveFlush() {
    const auto base = [this] { TChnVirt::ChReceiveFlush(); };
    if (RanClean(*this, base, &TChnVirt::ChReceiveResult, &TChnVirt::ChSetReceiveResult)) {
        Impl::Restart(*this, RxState::Hunt);
    }
}

void tChnPrt::ChGetNode(std::uint16_t& source, std::uint16_t& destination) {
    source = lastSource_;
    destination = lastDest_;
}

std::string tChnPrt::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!text.empty() || !OwnClass(code)) return text;
    const auto number = static_cast<std::uint8_t>(code & 0xFF);
    const auto* entry = std::find_if(kResultTexts.begin(), kResultTexts.end(),
                                     [number](const ResultText& e) { return e.number == number; });
    if (entry != kResultTexts.end()) text = entry->text;
    return text.substr(0, kResultTextLength);
}

void tChnPrt::ChReceiveTick() {
    const tBusyGuard guard(busy_);
    if (guard.Entered()) Impl::Run(*this);
}

}  // namespace wirelab
