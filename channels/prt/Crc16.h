// CRC-16/ARC (reflected polynomial 0x8005, no final inversion) of the framed
// packet protocol. A block goes through the fastest kernel the processor has:
// folding by carry-less multiplication (PCLMULQDQ on x86-64, PMULL on arm64)
// where it has one, otherwise table look-ups, eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wirelab {

class tCrc16 {
public:
    // The ways a block is computed; every one gives the same register.
    enum class tKernel : std::uint8_t {
        Table,      // any processor
        CarryLess,  // a processor with carry-less multiplication
    };

    void SetCrc(std::uint16_t value) { crc_ = value; }
    std::uint16_t GetCrc() const { return crc_; }
    void AddByte(std::uint8_t byte);
    void AddBlock(const void* data, std::size_t length);

    // The CRC of a block, started from 0.
    static std::uint16_t Of(const void* data, std::size_t length);
    // The CRC of a short head and the block after it, started from 0, in one call:
    // a frame's addresses and length, then its message.
    static std::uint16_t Of(const void* head, std::size_t headLength, const void* data,
                            std::size_t length);

    // Whether the processor running this has the kernel (Table: always).
    static bool Has(tKernel kernel);
    // The register after the block, continued from crc, by that kernel; only for
    // a kernel the processor has. Tests compare the kernels with it.
    static std::uint16_t BlockBy(tKernel kernel, std::uint16_t crc, const void* data,
                                 std::size_t length);
    // The kernel AddBlock uses: the fastest the processor has, or the one last
    // chosen by UseKernel.
    static tKernel Kernel();
    // Makes AddBlock use the kernel everywhere, to measure one against another;
    // false, and nothing changed, when the processor lacks it.
    static bool UseKernel(tKernel kernel);

private:
    std::uint16_t crc_ = 0;
};

}  // namespace wirelab
