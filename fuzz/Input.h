// The fuzzer's bytes read front to back as the operations of a harness and
// their arguments; an exhausted input reads as zeros. Read this way, a seed
// is easy to write by hand (see fuzz/README.md).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wirelab::fuzz {

class tInput {
public:
    tInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    // Two bytes, low first.
    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    // 0..count-1 from one byte (count <= 256).
    unsigned Below(unsigned count) { return Byte() % count; }
    bool Flag() { return (Byte() & 1) != 0; }
    template <class T, std::size_t N>
    const T& Pick(const T (&values)[N]) {
        return values[Byte() % N];
    }
    // Up to count bytes, fewer at the end of the input.
    std::vector<std::uint8_t> Take(std::size_t count) {
        count = std::min(count, size_ - std::min(pos_, size_));
        std::vector<std::uint8_t> bytes(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return bytes;
    }
    // The bytes up to the next line feed (not included) or the end.
    std::string Line() {
        std::string text;
        while (!Empty()) {
            const char c = static_cast<char>(data_[pos_++]);
            if (c == '\n') break;
            text.push_back(c);
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace wirelab::fuzz
