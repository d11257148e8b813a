// Folding with PMULL; the build compiles this file with the instruction
// enabled, and it runs only where the kernel reports it.
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "channels/prt/fold/Fold.h"

namespace wirelab::crc16 {

namespace {

struct tNeon {
    using tVec = uint8x16_t;

    static tVec Load(const std::uint8_t* bytes) { return vld1q_u8(bytes); }
    static void Store(tVec lane, std::uint8_t* bytes) { vst1q_u8(bytes, lane); }
    static tVec Xor(tVec a, tVec b) { return veorq_u8(a, b); }
    static tVec Low16(std::uint16_t value) {
        return vreinterpretq_u8_u16(vsetq_lane_u16(value, vdupq_n_u16(0), 0));
    }
    static tVec Fold(tVec lane, const tFold& by) {
        const poly64x2_t halves = vreinterpretq_p64_u8(lane);
        const poly128_t high = vmull_p64(vgetq_lane_p64(halves, 0), by.high);
        const poly128_t low = vmull_p64(vgetq_lane_p64(halves, 1), by.low);
        return veorq_u8(vreinterpretq_u8_p128(high), vreinterpretq_u8_p128(low));
    }
};

}  // namespace

tBlock FoldKernel() {
    return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0 ? &FoldBlock<tNeon> : nullptr;
}

}  // namespace wirelab::crc16
