#include "channels/ChnPrt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "channels/BusyGuard.h"
#include "channels/Crc16.h"
#include "channels/Tokenizer.h"

namespace wirelab {

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtx = 0x03;

constexpr const char* kKeys = "LSB|NOD|DNO|";
enum tKey { kLsb = 1, kNod, kDno };

constexpr std::int32_t kMaxNode = 255;

// The receive states, kept in the receive-ready word: 0 is what
// ChReceiveReady reports as "a frame is ready".
enum class tRxState : std::uint16_t {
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
enum class tUnit {
    Data,     // an ordinary byte, or DLE DLE as 0x10
    Control,  // DLE and a byte other than SOH or DLE: that byte
    Start,    // DLE SOH
    None,     // nothing waiting now
    Error,    // the layer below reported a receive error
};

struct tRead {
    tUnit unit;
    std::uint8_t byte = 0;
};

constexpr tResultText kResultTexts[] = {
    {tChnPrt::kCrcError, "CRC Error"},
    {tChnPrt::kErrorPreviousSoh, "Error Previous SOH"},
    {tChnPrt::kErrorEtx, "Error ETX"},
    {tChnPrt::kErrorMsgLen, "Error Msg Len"},
};

// Writes a frame into the send buffer. The position stops at the last cell,
// so a frame too long for the buffer is found by one check at the end.
class tFrameWriter {
public:
    explicit tFrameWriter(std::vector<std::uint8_t>& buffer)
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

// The layer's own state, and the receiver: one unit at a time through the
// receive states. Each function is given the layer for its base fields rather
// than keeping a reference to it: a parameter stays in a register across the
// calls to the layer below, so the per-byte path loads no more than before.
struct tChnPrt::tImpl {
    std::atomic<std::uint32_t> busy{0};
    bool dlePending = false;
    std::vector<std::uint8_t> sendBuffer;  // LSB bytes; none until LSB is given
    std::uint16_t frameLength = 0;
    const std::uint8_t* frameBuffer = nullptr;  // the receive buffer the frame is written to
    std::uint16_t receiveCount = 0;
    std::uint8_t lengthLow = 0;
    std::uint8_t frameDest = 0;
    std::uint8_t frameSource = 0;
    std::uint16_t frameCrc = 0;
    tCrc16 receiveCrc;
    tCrc16 sendCrc;

    static tRxState State(const tChnPrt& p) { return static_cast<tRxState>(p.receiveReady_); }
    static void Enter(tChnPrt& p, tRxState state) {
        p.receiveReady_ = static_cast<std::uint16_t>(state);
    }

    void Restart(tChnPrt& p, tRxState state) {
        Enter(p, state);
        dlePending = false;
    }

    static void Report(tChnPrt& p, std::uint8_t number) { p.ChSetReceiveResult(p.Code(number)); }

    // The next layer's result is read after every byte: a code there spoils it.
    static tRead ReadRaw(tChnPrt& p) {
        TChnVirt* next = p.next_;
        if (next == nullptr || next->ChReceiveReady() != 0) return {tUnit::None};
        const std::uint8_t byte = next->ChReceiveChar();
        if (next->ChReceiveResult() != 0) return {tUnit::Error};
        return {tUnit::Data, byte};
    }

    tRead ReadUnit(tChnPrt& p) { return dlePending ? Partner(p) : Unstuffed(p, ReadRaw(p)); }

    tRead Unstuffed(tChnPrt& p, tRead first) {
        return first.unit == tUnit::Data && first.byte == kDle ? Partner(p) : first;
    }

    tRead Partner(tChnPrt& p) {
        const tRead partner = ReadRaw(p);
        dlePending = partner.unit == tUnit::None;
        switch (partner.unit) {
            case tUnit::Data:
                if (partner.byte == kDle) return {tUnit::Data, kDle};
                if (partner.byte == kSoh) return {tUnit::Start, kSoh};
                return {tUnit::Control, partner.byte};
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

    std::uint16_t FrameCrc(tChnPrt& p) {
        const std::array<std::uint8_t, 5> head{kSoh, frameDest, frameSource, lengthLow,
                                               static_cast<std::uint8_t>(frameLength >> 8)};
        receiveCrc.SetCrc(0);
        receiveCrc.AddBlock(head.data(), head.size());
        receiveCrc.AddBlock(p.receiveBuffer_, frameLength);
        return receiveCrc.GetCrc();
    }

    // Each step returns whether the tick reads on.
    bool Hunting(tChnPrt& p, tRead read) {
        switch (read.unit) {
            case tUnit::Start:
                Enter(p, tRxState::Destination);
                return true;
            case tUnit::Data:
            case tUnit::Control:
                return true;
            case tUnit::None:
                return false;
            case tUnit::Error:
                // A layer below that keeps failing must not hold the tick forever.
                return false;
        }
        return false;
    }

    bool AtDestination(tChnPrt& p, tRead read) {
        switch (read.unit) {
            case tUnit::Data:
                frameDest = read.byte;
                Enter(p, Accepted(p, read.byte) ? tRxState::Source : tRxState::Hunt);
                return true;
            case tUnit::Start:
                Report(p, kErrorPreviousSoh);
                return false;
            case tUnit::None:
                return false;
            case tUnit::Control:
            case tUnit::Error:
                Enter(p, tRxState::Hunt);
                return true;
        }
        return false;
    }

    // States Source to End: a data byte moves the frame on, DLE SOH starts a
    // new one, anything else drops it.
    bool InFrame(tChnPrt& p, tRxState state, tRead read) {
        switch (read.unit) {
            case tUnit::Data:
                return FrameByte(p, state, read.byte);
            case tUnit::Start:
                Report(p, kErrorPreviousSoh);
                Enter(p, tRxState::Destination);
                return true;
            case tUnit::None:
                return false;
            case tUnit::Control:
                if (state == tRxState::End) return Ended(p, read.byte);
                Enter(p, tRxState::Hunt);
                return true;
            case tUnit::Error:
                Enter(p, tRxState::Hunt);
                return true;
        }
        return false;
    }

    bool FrameByte(tChnPrt& p, tRxState state, std::uint8_t byte) {
        switch (state) {
            case tRxState::Source:
                frameSource = byte;
                Enter(p, tRxState::LengthLow);
                return true;
            case tRxState::LengthLow:
                lengthLow = byte;
                Enter(p, tRxState::LengthHigh);
                return true;
            case tRxState::LengthHigh:
                return Announced(p, static_cast<std::uint16_t>(lengthLow | byte << 8));
            case tRxState::Data:
                return DataByte(p, byte);
            case tRxState::CrcLow:
                if (!Holds(p, frameLength)) return false;
                frameCrc = FrameCrc(p);
                return CrcByte(p, static_cast<std::uint8_t>(frameCrc), byte);
            case tRxState::CrcHigh:
                return CrcByte(p, static_cast<std::uint8_t>(frameCrc >> 8), byte);
            default:
                // A plain byte where DLE ETX is due drops the frame silently.
                Enter(p, tRxState::Hunt);
                return true;
        }
    }

    // The caller may give another or a smaller buffer at any time: each use checks
    // that the frame's bytes are still where the caller looks, and fit there.
    bool Holds(tChnPrt& p, std::size_t length) {
        if (length <= Capacity(p) && (length == 0 || p.receiveBuffer_ == frameBuffer)) return true;
        Report(p, kErrorMsgLen);
        Enter(p, tRxState::Hunt);
        return false;
    }

    bool Announced(tChnPrt& p, std::uint16_t length) {
        frameBuffer = p.receiveBuffer_;
        if (!Holds(p, length)) return false;
        frameLength = length;
        receiveCount = 0;
        Enter(p, length == 0 ? tRxState::CrcLow : tRxState::Data);
        return true;
    }

    bool DataByte(tChnPrt& p, std::uint8_t byte) {
        if (!Holds(p, receiveCount + 1u)) return false;
        p.receiveBuffer_[receiveCount++] = byte;
        if (receiveCount == frameLength) Enter(p, tRxState::CrcLow);
        return true;
    }

    bool CrcByte(tChnPrt& p, std::uint8_t expected, std::uint8_t byte) {
        if (byte != expected) {
            Report(p, kCrcError);
            Enter(p, tRxState::Hunt);
            return true;
        }
        Enter(p, State(p) == tRxState::CrcLow ? tRxState::CrcHigh : tRxState::End);
        return true;
    }

    bool Ended(tChnPrt& p, std::uint8_t control) {
        if (control != kEtx) {
            Report(p, kErrorEtx);
            Enter(p, tRxState::Hunt);
            return false;
        }
        if (!Holds(p, frameLength)) return false;
        p.lastDest_ = frameDest;
        p.lastSource_ = frameSource;
        Enter(p, tRxState::FrameReady);
        return false;
    }

    void Run(tChnPrt& p) {
        if (p.receiveReady_ > static_cast<std::uint16_t>(tRxState::End)) Restart(p, tRxState::Hunt);
        for (;;) {
            const tRxState state = State(p);
            if (state == tRxState::FrameReady || state == tRxState::Idle) return;
            tRead read;
            if (state == tRxState::Data && !dlePending) {
                // Message bytes other than DLE take the short way.
                read = ReadRaw(p);
                if (read.unit == tUnit::Data && read.byte != kDle) {
                    if (!DataByte(p, read.byte)) return;
                    continue;
                }
                read = Unstuffed(p, read);
            } else {
                read = ReadUnit(p);
            }
            const bool more = state == tRxState::Hunt          ? Hunting(p, read)
                              : state == tRxState::Destination ? AtDestination(p, read)
                                                               : InFrame(p, state, read);
            if (!more) return;
        }
    }
};

tChnPrt::tChnPrt() : impl_(std::make_unique<tImpl>()) {
    SetTypeName("PRT");
}

tChnPrt::~tChnPrt() = default;

tChnResult tChnPrt::ChSetParamItem(const std::string& key, tCmd& cmd) {
    std::int32_t value = 0;
    switch (KeyIndex(key, kKeys)) {
        case kLsb:
            // 0, as a layer without a send buffer renders, reads back as none.
            if (!ReadInt(cmd, 0, kMaxSendBuffer, value) || (value > 0 && value < kMinSendBuffer))
                return Code(kParamStringError);
            impl_->sendBuffer.assign(static_cast<std::size_t>(value), 0);
            return 0;
        case kNod:
            if (!ReadInt(cmd, 0, kMaxNode, value)) return Code(kParamStringError);
            ownNode_ = static_cast<std::uint16_t>(value);
            return 0;
        case kDno:
            if (!ReadInt(cmd, 0, kMaxNode, value)) return Code(kParamStringError);
            destNode_ = static_cast<std::uint16_t>(value);
            return 0;
        default:
            return TChnVirt::ChSetParamItem(key, cmd);
    }
}

void tChnPrt::ChGetParam(const std::string& selector, std::string& text) {
    text = "NAM=" + Name() + " LSB=" + std::to_string(impl_->sendBuffer.size()) +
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
        impl_->Restart(*this, tRxState::Hunt);
    }
}

void tChnPrt::ChDisConnect() {
    const auto base = [this] { TChnVirt::ChDisConnect(); };
    if (RanClean(*this, base, &TChnVirt::ChResult, &TChnVirt::ChSetResult)) {
        impl_->Restart(*this, tRxState::Idle);
    }
}

void tChnPrt::ChSend(const void* data, std::uint16_t length) {
    if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
        return;
    }
    tImpl& impl = *impl_;
    if (impl.sendBuffer.empty() || (data == nullptr && length > 0)) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    const auto* message = static_cast<const std::uint8_t*>(data);
    const std::array<std::uint8_t, 4> head{
        static_cast<std::uint8_t>(destNode_), static_cast<std::uint8_t>(ownNode_),
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    tFrameWriter frame(impl.sendBuffer);
    frame.Raw(kDle);
    frame.Raw(kSoh);
    impl.sendCrc.SetCrc(0);
    impl.sendCrc.AddByte(kSoh);
    impl.sendCrc.AddBlock(head.data(), head.size());
    impl.sendCrc.AddBlock(message, length);
    const std::uint16_t crc = impl.sendCrc.GetCrc();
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
    next_->ChSend(impl.sendBuffer.data(), frame.Size());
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
    if (impl_->State(*this) != tRxState::FrameReady) {
        ChSetReceiveResult(Code(kNotReceiveReady));
        return;
    }
    if (!impl_->Holds(*this, impl_->frameLength)) return;  // dropped: not where the caller looks
    length = impl_->frameLength;
    impl_->Enter(*this, tRxState::Hunt);
}

void tChnPrt::ChReceiveFlush() {
    const auto base = [this] { TChnVirt::ChReceiveFlush(); };
    if (RanClean(*this, base, &TChnVirt::ChReceiveResult, &TChnVirt::ChSetReceiveResult)) {
        impl_->Restart(*this, tRxState::Hunt);
    }
}

void tChnPrt::ChGetNode(std::uint16_t& source, std::uint16_t& destination) {
    source = lastSource_;
    destination = lastDest_;
}

std::string tChnPrt::ChResultStr(tChnResult code) {
    std::string text = TChnVirt::ChResultStr(code);
    if (!text.empty() || !OwnClass(code)) return text;
    return ResultTextOf(kResultTexts, static_cast<std::uint8_t>(code & 0xFF));
}

void tChnPrt::ChReceiveTick() {
    const tBusyGuard guard(impl_->busy);
    if (guard.Entered()) impl_->Run(*this);
}

}  // namespace wirelab
