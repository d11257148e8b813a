#include "channels/prt/Crc16.h"

#include <array>
#include <atomic>

#include "channels/prt/fold/Fold.h"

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

// Below this many bytes folding costs more than the table.
constexpr std::size_t kFoldFrom = 32;

crc16::tBlock Folding() {
    static const crc16::tBlock fold = crc16::FoldKernel();
    return fold;
}

crc16::tBlock BlockOf(tCrc16::tKernel kernel) {
    return kernel == tCrc16::tKernel::CarryLess ? Folding() : &crc16::TableBlock;
}

// What AddBlock uses; relaxed, as it only ever holds a kernel that works.
std::atomic<crc16::tBlock>& Active() {
    static std::atomic<crc16::tBlock> active{Folding() != nullptr ? Folding() : &crc16::TableBlock};
    return active;
}

}  // namespace

std::uint16_t crc16::TableBlock(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
    std::size_t i = 0;
    for (; i + kSliceWidth <= length; i += kSliceWidth) crc = EightBytes(crc, data + i);
    for (; i < length; ++i) crc = Step(crc, data[i]);
    return crc;
}

void tCrc16::AddByte(std::uint8_t byte) {
    crc_ = Step(crc_, byte);
}

void tCrc16::AddBlock(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    crc_ = length < kFoldFrom ? crc16::TableBlock(crc_, bytes, length)
                              : Active().load(std::memory_order_relaxed)(crc_, bytes, length);
}

std::uint16_t tCrc16::Of(const void* data, std::size_t length) {
    tCrc16 crc;
    crc.AddBlock(data, length);
    return crc.GetCrc();
}

bool tCrc16::Has(tKernel kernel) {
    return BlockOf(kernel) != nullptr;
}

std::uint16_t tCrc16::BlockBy(tKernel kernel, std::uint16_t crc, const void* data,
                              std::size_t length) {
    return BlockOf(kernel)(crc, static_cast<const std::uint8_t*>(data), length);
}

tCrc16::tKernel tCrc16::Kernel() {
    return Active().load(std::memory_order_relaxed) == &crc16::TableBlock ? tKernel::Table
                                                                          : tKernel::CarryLess;
}

bool tCrc16::UseKernel(tKernel kernel) {
    if (!Has(kernel)) return false;
    Active().store(BlockOf(kernel), std::memory_order_relaxed);
    return true;
}

}  // namespace wirelab
