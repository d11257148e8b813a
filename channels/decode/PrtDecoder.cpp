#include "channels/decode/PrtDecoder.h"

#include <utility>

namespace wirelab {

namespace {

constexpr std::uint8_t kDle = 0x10;

// The longest message a frame announces: the receiver then never refuses one for
// its length.
constexpr std::size_t kLongestMessage = 0xFFFF;

}  // namespace

tPrtDecoder::tPrtDecoder() : feed_(new tChnPrt, "NAM=PRT NOD=0", kLongestMessage) {}

void tPrtDecoder::Byte(std::uint8_t byte) {
    const tRxState before = state_;
    state_ = static_cast<tRxState>(feed_.Feed(byte));
    const tChnResult code = feed_.TakeResult();
    const auto number = static_cast<std::uint8_t>(code & 0xFF);
    const std::uint64_t here = Position();
    if (state_ == tRxState::Destination &&
        (before != tRxState::Destination || number == tChnPrt::kErrorPreviousSoh)) {
        // A DLE SOH ends here: a frame begins with it, and one under way broke.
        if (start_) Broken(here - 2, tCheck::None, feed_.Text(code));
        Start(here - 1);
        return;
    }
    if (!start_) return;
    switch (state_) {
        case tRxState::FrameReady:
            return Complete();
        case tRxState::Hunt:
            // A frame dropped without a code met a byte that no frame holds there.
            if (code == 0) return Broken(here, tCheck::None, "framing broken");
            return Broken(here, number == tChnPrt::kCrcError ? tCheck::Bad : tCheck::None,
                          feed_.Text(code));
        default:
            return Field(before, state_, byte);
    }
}

// The byte that moved the receiver on is the field it left: a DLE DLE pair
// moves it with its second DLE, the byte's value.
void tPrtDecoder::Field(tRxState before, tRxState after, std::uint8_t byte) {
    if (before == after) return;
    switch (before) {
        case tRxState::Destination:
            frame_.destination = byte;
            break;
        case tRxState::Source:
            frame_.source = byte;
            break;
        case tRxState::LengthLow:
            lengthLow_ = byte;
            break;
        case tRxState::LengthHigh:
            frame_.length = static_cast<std::uint16_t>(lengthLow_ | byte << 8);
            break;
        default:
            break;
    }
}

void tPrtDecoder::Start(std::uint64_t place) {
    EmitNoFrame(place);
    start_ = place;
    frame_ = {};
}

void tPrtDecoder::Complete() {
    std::uint16_t length = 0;
    feed_.Layer().ChReceive(length);  // and the receiver hunts again
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    feed_.Layer().ChGetNode(source, destination);
    frame_.source = static_cast<std::uint8_t>(source);
    frame_.destination = static_cast<std::uint8_t>(destination);
    frame_.length = length;
    frame_.payload.assign(feed_.Buffer().begin(), feed_.Buffer().begin() + length);
    frame_.crc = tCheck::Good;
    state_ = tRxState::Hunt;
    Emit(*start_, Position(), std::exchange(frame_, {}));
    start_.reset();
}

void tPrtDecoder::Broken(std::uint64_t last, tCheck crc, std::string fault) {
    frame_.crc = crc;
    frame_.fault = std::move(fault);
    // A CRC is checked only once the whole message is in the buffer.
    if (crc == tCheck::Bad && frame_.length)
        frame_.payload.assign(feed_.Buffer().begin(), feed_.Buffer().begin() + *frame_.length);
    Emit(*start_, last, std::exchange(frame_, {}));
    start_.reset();
}

std::uint64_t tPrtDecoder::Claimed() const {
    if (start_) return *start_;
    // A DLE at the end may be the first half of the next frame's DLE SOH.
    if (Next() > Given() && At(Next() - 1) == kDle) return Next() - 1;
    return Next();
}

void tPrtDecoder::End() {
    if (start_ && Next() > 0) Broken(Next() - 1, tCheck::None, "cut off");
}

}  // namespace wirelab
