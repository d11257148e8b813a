// The XOR block check of the LECOM protocol.
#pragma once

#include <cstdint>

namespace wirelab {

class tXor8 {
public:
    void SetXor(std::uint8_t value) { xor_ = value; }
    std::uint8_t GetXor() const { return xor_; }
    void AddByte(std::uint8_t byte) { xor_ ^= byte; }

private:
    std::uint8_t xor_ = 0;
};

}  // namespace wirelab
