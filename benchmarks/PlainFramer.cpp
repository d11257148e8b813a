#include "benchmarks/PlainFramer.h"

#include <array>

namespace wirelab::bench {

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtx = 0x03;

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        auto reg = static_cast<std::uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) != 0 ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001) : reg >> 1;
        table[n] = reg;
    }
    return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t PlainCrc(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

std::uint16_t PlainCrcOf(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) crc = PlainCrc(crc, data[i]);
    return crc;
}

std::size_t PlainFrame(std::uint8_t destination, std::uint8_t source, const std::uint8_t* message,
                       std::uint16_t length, std::uint8_t* out) {
    std::size_t size = 0;
    std::uint16_t crc = PlainCrc(0, kSoh);
    const auto stuffed = [&](std::uint8_t byte) {
        if (byte == kDle) out[size++] = kDle;
        out[size++] = byte;
    };
    const auto covered = [&](std::uint8_t byte) {
        crc = PlainCrc(crc, byte);
        stuffed(byte);
    };
    out[size++] = kDle;
    out[size++] = kSoh;
    covered(destination);
    covered(source);
    covered(static_cast<std::uint8_t>(length));
    covered(static_cast<std::uint8_t>(length >> 8));
    for (std::uint16_t i = 0; i < length; ++i) covered(message[i]);
    const std::uint16_t sum = crc;
    stuffed(static_cast<std::uint8_t>(sum));
    stuffed(static_cast<std::uint8_t>(sum >> 8));
    out[size++] = kDle;
    out[size++] = kEtx;
    return size;
}

bool PlainDeframer::Feed(std::uint8_t byte) {
    if (!escaped_) {
        if (byte == kDle) {
            escaped_ = true;
            return false;
        }
        return Unstuffed(byte);
    }
    escaped_ = false;
    switch (byte) {
        case kDle:
            return Unstuffed(kDle);
        case kSoh:
            Start();
            return false;
        case kEtx: {
            const bool complete = state_ == tState::End;
            state_ = tState::Hunt;
            return complete;
        }
        default:
            state_ = tState::Hunt;
            return false;
    }
}

void PlainDeframer::Start() {
    state_ = tState::Destination;
    crc_ = PlainCrc(0, kSoh);
}

bool PlainDeframer::Unstuffed(std::uint8_t byte) {
    switch (state_) {
        case tState::Hunt:
            break;
        case tState::Destination:
            crc_ = PlainCrc(crc_, byte);
            state_ = tState::Source;
            break;
        case tState::Source:
            crc_ = PlainCrc(crc_, byte);
            state_ = tState::LengthLow;
            break;
        case tState::LengthLow:
            crc_ = PlainCrc(crc_, byte);
            length_ = byte;
            state_ = tState::LengthHigh;
            break;
        case tState::LengthHigh:
            crc_ = PlainCrc(crc_, byte);
            length_ = static_cast<std::uint16_t>(length_ | byte << 8);
            count_ = 0;
            state_ = length_ > capacity_ ? tState::Hunt
                     : length_ == 0      ? tState::CrcLow
                                         : tState::Data;
            break;
        case tState::Data:
            crc_ = PlainCrc(crc_, byte);
            buffer_[count_++] = byte;
            if (count_ == length_) state_ = tState::CrcLow;
            break;
        case tState::CrcLow:
            state_ = byte == static_cast<std::uint8_t>(crc_) ? tState::CrcHigh : tState::Hunt;
            break;
        case tState::CrcHigh:
            state_ = byte == crc_ >> 8 ? tState::End : tState::Hunt;
            break;
        case tState::End:
            state_ = tState::Hunt;
            break;
    }
    return false;
}

}  // namespace wirelab::bench
