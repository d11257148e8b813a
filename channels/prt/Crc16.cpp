#include "channels/prt/Crc16.h"

#include <array>

namespace wirelab {

namespace {

using Table = std::array<std::uint16_t, 256>;

constexpr Table MakeTable() {
    Table table{};
    for (unsigned n = 0; n < 256; ++n) {
        std::uint16_t reg = static_cast<std::uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1) ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001) : (reg >> 1);
        }
        table[n] = reg;
    }
    return table;
}

constexpr Table kTable = MakeTable();

constexpr std::uint16_t Step(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
}

// Slicing by eight: kSlices[k][n] is the CRC of byte n followed by k zero
// bytes, so eight bytes cost eight independent look-ups instead of a chain.
constexpr std::size_t kSliceWidth = 8;

constexpr std::array<Table, kSliceWidth> MakeSlices() {
    std::array<Table, kSliceWidth> slices{};
    slices[0] = kTable;
    for (std::size_t k = 1; k < kSliceWidth; ++k) {
        for (unsigned n = 0; n < 256; ++n) {
            const std::uint16_t prev = slices[k - 1][n];
            slices[k][n] = static_cast<std::uint16_t>((prev >> 8) ^ kTable[prev & 0xFF]);
        }
    }
    return slices;
}

constexpr auto kSlices = MakeSlices();

std::uint16_t EightBytes(std::uint16_t crc, const std::uint8_t* bytes) {
    const std::uint8_t b0 = static_cast<std::uint8_t>(bytes[0] ^ crc);
    const std::uint8_t b1 = static_cast<std::uint8_t>(bytes[1] ^ (crc >> 8));
    return static_cast<std::uint16_t>(
        kSlices[7][b0] ^ kSlices[6][b1] ^ kSlices[5][bytes[2]] ^ kSlices[4][bytes[3]] ^
        kSlices[3][bytes[4]] ^ kSlices[2][bytes[5]] ^ kSlices[1][bytes[6]] ^ kSlices[0][bytes[7]]);
}

}  // namespace

void tCrc16::AddByte(std::uint8_t byte) {
    crc_ = Step(crc_, byte);
}

void tCrc16::AddBlock(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = crc_;
    std::size_t i = 0;
    for (; i + kSliceWidth <= length; i += kSliceWidth) crc = EightBytes(crc, bytes + i);
    for (; i < length; ++i) crc = Step(crc, bytes[i]);
    crc_ = crc;
}

std::uint16_t tCrc16::Of(const void* data, std::size_t length) {
    tCrc16 crc;
    crc.AddBlock(data, length);
    return crc.GetCrc();
}

}  // namespace wirelab
