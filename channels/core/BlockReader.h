// The bytes a receiver has taken from the layer below with ChReceiveBlock and not
// yet used. A receiver asks for no more than its message can still hold, so
// what it takes belongs to it; a byte that came with a receive code is marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab {

class tBlockReader {
public:
    // A block holds at most size bytes.
    explicit tBlockReader(std::size_t size) : block_(size) {}

    struct tByte {
        std::uint8_t value;
        bool spoiled;  // a receive code came with it (value 0 if the code came alone)
    };

    bool Empty() const { return pos_ == end_; }
    // Takes a new block of at most wanted bytes when below reports bytes waiting;
    // false when neither a byte nor a code came. Only when Empty().
    bool Refill(TChnVirt& below, std::size_t wanted);
    // The next byte; only when not Empty().
    tByte Take() {
        const std::uint8_t value = block_[pos_++];
        const bool spoiled = spoiledLast_ && pos_ == end_;
        if (spoiled) spoiledLast_ = false;
        return {value, spoiled};
    }

    // The bytes not yet taken that came without a code, to be used in place and
    // then skipped.
    const std::uint8_t* Clean() const { return block_.data() + pos_; }
    std::size_t CleanCount() const { return end_ - pos_ - (spoiledLast_ ? 1 : 0); }
    void Skip(std::size_t count) { pos_ += count; }

    // Forgets what was taken and not yet used.
    void Drop() {
        pos_ = end_ = 0;
        spoiledLast_ = false;
    }

private:
    std::vector<std::uint8_t> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool spoiledLast_ = false;  // the last byte of the block came with a receive code
};

}  // namespace wirelab
