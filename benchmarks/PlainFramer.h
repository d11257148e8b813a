// The yardstick of the framed packet layer: the same frame format written the
// straightforward way, a byte at a time with a byte-wise table CRC, with no
// layers, no result slots and no polling. The benchmarks run it over the same
// buffers as the layer, so the layer's figures read as ratios to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirelab::bench {

// CRC-16/ARC, one table look-up per byte.
std::uint16_t PlainCrc(std::uint16_t crc, std::uint8_t byte);
std::uint16_t PlainCrcOf(const std::uint8_t* data, std::size_t length);

// The frame of a message from source to destination, written to out, which
// must hold 2 * length + 20 bytes; the frame's size.
std::size_t PlainFrame(std::uint8_t destination, std::uint8_t source, const std::uint8_t* message,
                       std::uint16_t length, std::uint8_t* out);

// Takes a frame one byte at a time and writes its message into the buffer
// given; a damaged or oversized frame is dropped and the next one hunted.
class PlainDeframer {
public:
    PlainDeframer(std::uint8_t* buffer, std::uint16_t capacity)
        : buffer_(buffer), capacity_(capacity) {}

    // True when the byte completed a frame; Length() is then its message length.
    bool Feed(std::uint8_t byte);
    std::uint16_t Length() const { return length_; }

private:
    enum class tState {
        Hunt,
        Destination,
        Source,
        LengthLow,
        LengthHigh,
        Data,
        CrcLow,
        CrcHigh,
        End
    };

    bool Unstuffed(std::uint8_t byte);
    void Start();

    std::uint8_t* buffer_;
    std::uint16_t capacity_;
    tState state_ = tState::Hunt;
    bool escaped_ = false;
    std::uint16_t crc_ = 0;
    std::uint16_t length_ = 0;
    std::uint16_t count_ = 0;
};

}  // namespace wirelab::bench
