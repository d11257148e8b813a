#include "channels/prt/Crc16.h"

#include <array>
#include <atomic>
#include <cstring>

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

// Two to eight bytes by independent look-ups, the register entering with the
// first two: byte k of n looks up kSlices[n - 1 - k].
template <std::size_t N>
std::uint16_t Sliced(std::uint16_t crc, const std::uint8_t* bytes) {
    auto sum = static_cast<std::uint16_t>(kSlices[N - 1][(bytes[0] ^ crc) & 0xFF] ^
                                          kSlices[N - 2][(bytes[1] ^ (crc >> 8)) & 0xFF]);
    for (std::size_t k = 2; k < N; ++k) sum ^= kSlices[N - 1 - k][bytes[k]];
    return sum;
}

// Fewer bytes than a slice: as many look-ups as there are bytes.
std::uint16_t Short(std::uint16_t crc, const std::uint8_t* bytes, std::size_t n) {
    switch (n) {
        case 7:
            return Sliced<7>(crc, bytes);
        case 6:
            return Sliced<6>(crc, bytes);
        case 5:
            return Sliced<5>(crc, bytes);
        case 4:
            return Sliced<4>(crc, bytes);
        case 3:
            return Sliced<3>(crc, bytes);
        case 2:
            return Sliced<2>(crc, bytes);
        case 1:
            return Step(crc, bytes[0]);
        default:
            return crc;
    }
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
    for (; i + kSliceWidth <= length; i += kSliceWidth) crc = Sliced<kSliceWidth>(crc, data + i);
    return Short(crc, data + i, length - i);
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

std::uint16_t tCrc16::Of(const void* head, std::size_t headLength, const void* data,
                         std::size_t length) {
    const std::uint16_t crc =
        crc16::TableBlock(0, static_cast<const std::uint8_t*>(head), headLength);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return length < kFoldFrom ? crc16::TableBlock(crc, bytes, length)
                              : Active().load(std::memory_order_relaxed)(crc, bytes, length);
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
