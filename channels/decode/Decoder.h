// A passive decoder of one direction of a line: it is fed the bytes as they
// came, with their time, sends nothing, and gives back what it made of them.
// An item comes out once its last byte is in; bytes that no frame can take
// any more come out as tNoFrame at the end of each Feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "channels/decode/Decoded.h"

namespace wirelab {

class tDecoder {
public:
    virtual ~tDecoder() = default;
    tDecoder(const tDecoder&) = delete;
    tDecoder& operator=(const tDecoder&) = delete;

    // Bytes of the stream that came at timeUs (microseconds, never decreasing).
    void Feed(std::span<const std::uint8_t> bytes, std::uint64_t timeUs);
    // The stream has ended: what is under way comes out as it is.
    void Finish();
    // The items made since the last Take, in the order of their first byte.
    std::vector<tDecoded> Take();

protected:
    tDecoder() = default;

    // One byte of the stream; its place in the stream is Position().
    virtual void Byte(std::uint8_t byte) = 0;
    // At the end of each Feed, before the bytes no item can take come out.
    virtual void AfterFeed() {}
    // The first place that an item under way may still take (the end of what was
    // fed when none is under way): the bytes before it belong to no item.
    virtual std::uint64_t Claimed() const = 0;
    // At the end of the stream: the item under way, if any, comes out cut.
    virtual void End() = 0;

    // The place of the byte being fed (counted from 0), and of the next one.
    std::uint64_t Position() const { return next_ - 1; }
    std::uint64_t Next() const { return next_; }
    // The first place not yet given out.
    std::uint64_t Given() const { return given_; }
    // The byte at a place not yet given out.
    std::uint8_t At(std::uint64_t place) const {
        return held_[static_cast<std::size_t>(place - given_)];
    }

    // Gives out the bytes from first to last (both included) as an item, and
    // those before first as bytes of no item. A place already given out cannot
    // be given again: first is moved behind them. The item's time is that of its
    // first byte, or of the byte at timePlace when given.
    void Emit(std::uint64_t first, std::uint64_t last, decltype(tDecoded::what) what,
              std::optional<std::uint64_t> timePlace = std::nullopt);
    // The bytes before place that are still held, as bytes of no item.
    void EmitNoFrame(std::uint64_t place);

private:
    std::uint64_t TimeOf(std::uint64_t place) const;
    void Release(std::uint64_t place);

    struct tArrival {
        std::uint64_t place;  // of its first byte
        std::uint64_t timeUs;
    };

    std::uint64_t next_ = 0;   // place of the next byte fed
    std::uint64_t given_ = 0;  // place of the first byte held
    std::deque<std::uint8_t> held_;
    std::deque<tArrival> arrivals_;  // of the bytes held, oldest first
    std::vector<tDecoded> out_;
};

}  // namespace wirelab
