#include "channels/Crc16.h"

#include <array>

namespace wirelab {

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        std::uint16_t reg = static_cast<std::uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1) ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001) : (reg >> 1);
        }
        table[n] = reg;
    }
    return table;
}

constexpr auto kTable = MakeTable();

constexpr std::uint16_t Step(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

}  // namespace

void tCrc16::AddByte(std::uint8_t byte) { crc_ = Step(crc_, byte); }

void tCrc16::AddBlock(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = crc_;
    for (std::size_t i = 0; i < length; ++i) crc = Step(crc, bytes[i]);
    crc_ = crc;
}

std::uint16_t tCrc16::Of(const void* data, std::size_t length) {
    tCrc16 crc;
    crc.AddBlock(data, length);
    return crc.GetCrc();
}

}  // namespace wirelab
