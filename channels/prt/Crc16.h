// CRC-16/ARC (reflected polynomial 0x8005, no final inversion) of the framed
// packet protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirelab {

class tCrc16 {
public:
    void SetCrc(std::uint16_t value) { crc_ = value; }
    std::uint16_t GetCrc() const { return crc_; }
    void AddByte(std::uint8_t byte);
    void AddBlock(const void* data, std::size_t length);

    // The CRC of a block, started from 0.
    static std::uint16_t Of(const void* data, std::size_t length);

private:
    std::uint16_t crc_ = 0;
};

}  // namespace wirelab
