#include "soak/Wire.h"

#include <algorithm>

namespace wirelab::soak {

std::size_t tMailboxEnd::Take(std::uint8_t* data, std::size_t capacity) {
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(capacity, 0xFFFF));
    return box_.GetBlock(data, count);
}

std::size_t tMailboxEnd::Give(const std::uint8_t* data, std::size_t length) {
    const std::size_t count = std::min<std::size_t>(length, box_.FreeCount());
    box_.PutBlock(data, static_cast<std::uint16_t>(count));
    return count;
}

tWire::tWire(IWireEnd& from, IWireEnd& to) : from_(from), to_(to) {
    cable_.damage = [this](std::vector<std::uint8_t>& bytes) { Flip(bytes); };
}

void tWire::Flip(std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t& byte : bytes) {
        if (const auto flip = flips_.find(taken_); flip != flips_.end()) {
            byte ^= flip->second;
            flips_.erase(flip);
        }
        ++taken_;
    }
}

}  // namespace wirelab::soak
