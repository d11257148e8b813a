#include "channels/prt/ChnPrt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "channels/core/BlockReader.h"
#include "channels/core/BusyGuard.h"
#include "channels/core/CopyBytes.h"
#include "channels/core/Tokenizer.h"
#include "channels/prt/Crc16.h"

namespace wirelab {

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtx = 0x03;

constexpr const char* kKeys = "LSB|NOD|DNO|";
enum tKey { kLsb = 1, kNod, kDno };

constexpr std::int32_t kMaxNode = 255;
// A frame around n bytes: DLE SOH, destination, source, two of length, the
// bytes, two of CRC, DLE ETX, every DLE between the delimiters doubled; all of
// it within LSB - 2.
constexpr std::size_t kFrameOverhead = 10;
constexpr std::size_t kLsbReserve = 2;

using tRxState = tChnPrt::tRxState;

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

// Destination, source, length low and high.
constexpr std::size_t kHead = 4;

// Below this many bytes a library search or copy costs more than the bytes.
constexpr std::size_t kByteByByte = 8;

// How many of the first count bytes come before a DLE.
std::size_t BeforeDle(const std::uint8_t* bytes, std::size_t count) {
    if (count <= kByteByByte) {
        std::size_t n = 0;
        while (n < count && bytes[n] != kDle) ++n;
        return n;
    }
    const void* dle = std::memchr(bytes, kDle, count);
    return dle != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(dle) - bytes)
                          : count;
}

// How many of the first count bytes are DLEs in a row; a long run (a payload of
// DLEs) is measured eight bytes at a time.
std::size_t DleRun(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t kEightDles = 0x1010101010101010;
    std::size_t n = 0;
    for (std::uint64_t word = 0; n + sizeof word <= count; n += sizeof word) {
        std::memcpy(&word, bytes + n, sizeof word);
        if (word != kEightDles) break;
    }
    while (n < count && bytes[n] == kDle) ++n;
    return n;
}

// Writes a frame into the send buffer. The position stops at the last cell,
// so a frame too long for the buffer is found by one check at the end.
class tFrameWriter {
public:
    explicit tFrameWriter(std::vector<std::uint8_t>& buffer)
        : cells_(buffer.data()), last_(buffer.size() - 1) {}

    void Raw(std::uint8_t byte) {
        if (pos_ < last_) cells_[pos_++] = byte;
    }

    // Every DLE goes out twice; the runs between DLEs are copied whole, a run of
    // DLEs is written twice as long, and a few bytes (the addresses, the length,
    // the CRC) go one by one.
    void Stuffed(const std::uint8_t* bytes, std::size_t count) {
        if (count <= kByteByByte) {
            for (std::size_t i = 0; i < count; ++i) Byte(bytes[i]);
            return;
        }
        while (count > 0) {
            std::size_t run = 0;
            if (*bytes == kDle) {
                run = DleRun(bytes, count);
                Dles(2 * run);
            } else {
                run = BeforeDle(bytes, count);
                Copy(bytes, run);
            }
            bytes += run;
            count -= run;
        }
    }

    // A frame that reaches the last cell did not fit (at most size - 2 bytes do).
    bool Overflowed() const { return pos_ == last_; }
    std::uint16_t Size() const { return static_cast<std::uint16_t>(pos_); }

private:
    void Byte(std::uint8_t byte) {
        if (byte == kDle) Raw(kDle);
        Raw(byte);
    }

    void Copy(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t fit = std::min(count, last_ - pos_);
        CopyBytes(cells_ + pos_, bytes, fit);
        pos_ += fit;
    }

    void Dles(std::size_t count) {
        const std::size_t fit = std::min(count, last_ - pos_);
        FillBytes(cells_ + pos_, kDle, fit);
        pos_ += fit;
    }

    std::uint8_t* cells_;
    std::size_t last_;
    std::size_t pos_ = 0;
};

}  // namespace

// Bytes are taken from below a block at a time (ChReceiveBlock), never more than
// the frame under way can still own, so a tick leaves the next frame below.
constexpr std::size_t kBlockSize = 1024;

// The layer's own state, and the receiver: one unit at a time through the
// receive states, message bytes between DLEs a run at a time. Each function is
// given the layer for its base fields rather than keeping a reference to it: a
// parameter stays in a register across the calls to the layer below.
struct tChnPrt::tImpl {
    std::atomic<std::uint32_t> busy{0};
    bool dlePending = false;
    // Bytes taken from below and not yet read; they outlast the tick only where a
    // broken frame ended it inside a block.
    tBlockReader reader{kBlockSize};
    std::vector<std::uint8_t> sendBuffer;  // LSB bytes; none until LSB is given
    std::uint16_t frameLength = 0;
    // receiveBufferCount_ of the buffer the frame is written to
    std::uint32_t frameBufferCount = 0;
    std::uint16_t receiveCount = 0;
    std::uint8_t lengthLow = 0;
    std::uint8_t frameDest = 0;
    std::uint8_t frameSource = 0;
    std::uint16_t frameCrc = 0;

    static tRxState State(const tChnPrt& p) { return static_cast<tRxState>(p.receiveReady_); }
    static void Enter(tChnPrt& p, tRxState state) {
        p.receiveReady_ = static_cast<std::uint16_t>(state);
    }

    void Restart(tChnPrt& p, tRxState state) {
        Enter(p, state);
        dlePending = false;
        reader.Drop();
    }

    static void Report(tChnPrt& p, std::uint8_t number) { p.ChSetReceiveResult(p.Code(number)); }

    // The fewest bytes that a well-formed frame still holds from this state on (in
    // hunt: a frame without message bytes): a block of no more never reaches past
    // the end of the frame under way.
    std::uint16_t Wanted(const tChnPrt& p) const {
        constexpr std::size_t kTail = 4;  // CRC low, CRC high, DLE ETX
        // A pending DLE has been taken of a two-byte delimiter; of a data byte
        // (DLE DLE) one byte is left as of any other.
        const std::size_t pending = dlePending ? 1 : 0;
        std::size_t wanted = 0;
        switch (State(p)) {
            case tRxState::FrameReady:
            case tRxState::Idle:
                return 0;
            case tRxState::Hunt:
                wanted = 2 + kHead + kTail - pending;  // DLE SOH first
                break;
            case tRxState::Destination:
                wanted = kHead + kTail;
                break;
            case tRxState::Source:
                wanted = kHead - 1 + kTail;
                break;
            case tRxState::LengthLow:
                wanted = kHead - 2 + kTail;
                break;
            case tRxState::LengthHigh:
                wanted = kHead - 3 + kTail;
                break;
            case tRxState::Data:
                wanted = frameLength - receiveCount + kTail;
                break;
            case tRxState::CrcLow:
                wanted = kTail;
                break;
            case tRxState::CrcHigh:
                wanted = kTail - 1;
                break;
            case tRxState::End:
                wanted = 2 - pending;
                break;
        }
        return static_cast<std::uint16_t>(wanted);
    }

    tRead ReadRaw(tChnPrt& p) {
        if (p.next_ == nullptr || (reader.Empty() && !reader.Refill(*p.next_, Wanted(p))))
            return {tUnit::None};
        const tBlockReader::tByte byte = reader.Take();
        return byte.spoiled ? tRead{tUnit::Error} : tRead{tUnit::Data, byte.value};
    }

    // Message bytes that still fit where the frame is written.
    std::size_t Room(const tChnPrt& p) const {
        if (p.receiveBufferCount_ != frameBufferCount || Capacity(p) <= receiveCount) return 0;
        return Capacity(p) - receiveCount;
    }

    // Message bytes of the block go to the receive buffer a run between DLEs at a
    // time, a DLE DLE pair as one DLE, as far as the frame owns them and they fit;
    // false when none did. What ends the frame or spoils a byte, a DLE without its
    // partner in the block, and a message that does not fit take the unit path.
    bool CopyRun(tChnPrt& p) {
        std::size_t room = std::min(std::size_t{frameLength} - receiveCount, Room(p));
        const std::uint16_t before = receiveCount;
        std::uint8_t* to = p.receiveBuffer_;
        while (room > 0 && reader.CleanCount() > 0) {
            const std::uint8_t* from = reader.Clean();
            if (*from == kDle) {
                // Pairs from the left: an odd DLE at the end of the run begins a
                // delimiter or waits for its partner.
                const std::size_t pairs = std::min(DleRun(from, reader.CleanCount()) / 2, room);
                if (pairs == 0) break;
                FillBytes(to + receiveCount, kDle, pairs);
                reader.Skip(2 * pairs);
                receiveCount = static_cast<std::uint16_t>(receiveCount + pairs);
                room -= pairs;
                continue;
            }
            const std::size_t run = BeforeDle(from, std::min(reader.CleanCount(), room));
            CopyBytes(to + receiveCount, from, run);
            reader.Skip(run);
            receiveCount = static_cast<std::uint16_t>(receiveCount + run);
            room -= run;
        }
        if (receiveCount == frameLength) Enter(p, tRxState::CrcLow);
        return receiveCount != before;
    }

    tRead ReadUnit(tChnPrt& p) { return dlePending ? Partner(p) : Unstuffed(p, ReadRaw(p)); }

    tRead Unstuffed(tChnPrt& p, tRead first) {
        return first.unit == tUnit::Data && first.byte == kDle ? Partner(p) : first;
    }

    tRead Partner(tChnPrt& p) {
        dlePending = true;  // already while its partner is read: a block wants one byte less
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

    std::uint16_t FrameCrc(const tChnPrt& p) const {
        const std::array<std::uint8_t, 5> head{kSoh, frameDest, frameSource, lengthLow,
                                               static_cast<std::uint8_t>(frameLength >> 8)};
        return tCrc16::Of(head.data(), head.size(), p.receiveBuffer_, frameLength);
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
        if (length <= Capacity(p) && (length == 0 || p.receiveBufferCount_ == frameBufferCount))
            return true;
        Report(p, kErrorMsgLen);
        Enter(p, tRxState::Hunt);
        return false;
    }

    bool Announced(tChnPrt& p, std::uint16_t length) {
        frameBufferCount = p.receiveBufferCount_;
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

    // The head after DLE SOH (destination, source, length) is in the block
    // without a DLE: it is taken in one step.
    bool HeadInBlock() const {
        return !dlePending && reader.CleanCount() >= kHead &&
               BeforeDle(reader.Clean(), kHead) == kHead;
    }

    bool WholeHead(tChnPrt& p) {
        const std::uint8_t* head = reader.Clean();
        reader.Skip(kHead);
        frameDest = head[0];
        if (!Accepted(p, frameDest)) {
            Enter(p, tRxState::Hunt);  // for another node: the rest is hunted through
            return true;
        }
        frameSource = head[1];
        lengthLow = head[2];
        return Announced(p, static_cast<std::uint16_t>(head[2] | head[3] << 8));
    }

    bool Step(tChnPrt& p, tRxState state, tRead read) {
        return state == tRxState::Hunt          ? Hunting(p, read)
               : state == tRxState::Destination ? AtDestination(p, read)
                                                : InFrame(p, state, read);
    }

    void Run(tChnPrt& p) {
        if (p.receiveReady_ > static_cast<std::uint16_t>(tRxState::End)) Restart(p, tRxState::Hunt);
        for (;;) {
            const tRxState state = State(p);
            if (state == tRxState::FrameReady || state == tRxState::Idle) return;
            if (state == tRxState::Data && !dlePending && CopyRun(p)) continue;
            const bool more = state == tRxState::Destination && HeadInBlock()
                                  ? WholeHead(p)
                                  : Step(p, state, ReadUnit(p));
            if (!more) return;
        }
    }
};

namespace {

constexpr tLayerInfo kInfo{.typeName = "PRT",
                           .type = &typeid(tChnPrt),
                           .data = tDataKind::Packets,
                           .largestMessage = 65535};

}  // namespace

tChnPrt::tChnPrt() : impl_(std::make_unique<tImpl>()) {
    Describe(kInfo);
    SetParamKeys(kKeys);
}

tChnPrt::~tChnPrt() = default;

std::string tChnPrt::SendLimit(std::span<const std::uint8_t> message) const {
    const std::size_t lsb = impl_->sendBuffer.size();
    if (lsb == 0) return TChnVirt::SendLimit(message);
    const std::string limit = "longer than LSB=" + std::to_string(lsb);
    if (message.size() + kFrameOverhead + kLsbReserve > lsb)
        return MessageOfLength(message.size()) + " is " + limit;
    const auto dle = static_cast<std::size_t>(std::count(message.begin(), message.end(), kDle));
    if (message.size() + dle + kFrameOverhead + kLsbReserve > lsb)
        return MessageOfLength(message.size()) + " with " + std::to_string(dle) +
               " DLE bytes, doubled in its frame, is " + limit;
    return TChnVirt::SendLimit(message);
}

std::size_t tChnPrt::LongestSureSend() const {
    const std::size_t lsb = impl_->sendBuffer.size();
    const std::size_t below = TChnVirt::LongestSureSend();
    if (lsb == 0) return below;
    // Header, bytes and CRC may all be DLE, each doubled.
    const std::size_t own =
        lsb > kLsbReserve + 2 * kFrameOverhead ? (lsb - kLsbReserve - 2 * kFrameOverhead) / 2 : 1;
    return std::min(own, below);
}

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
    // SOH, which the CRC covers, and the head, which is doubled where it holds a DLE.
    const std::array<std::uint8_t, 5> start{
        kSoh, static_cast<std::uint8_t>(destNode_), static_cast<std::uint8_t>(ownNode_),
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    tFrameWriter frame(impl.sendBuffer);
    frame.Raw(kDle);
    frame.Raw(kSoh);
    const std::uint16_t crc = tCrc16::Of(start.data(), start.size(), message, length);
    const std::array<std::uint8_t, 2> tail{static_cast<std::uint8_t>(crc),
                                           static_cast<std::uint8_t>(crc >> 8)};
    frame.Stuffed(start.data() + 1, start.size() - 1);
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
