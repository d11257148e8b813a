// Folding with PCLMULQDQ; the build compiles this file with the instruction
// enabled, and it runs only where the processor reports it.
#include <immintrin.h>

#include "channels/prt/fold/Fold.h"

namespace wirelab::crc16 {

namespace {

struct tSse {
    using tVec = __m128i;

    static tVec Load(const std::uint8_t* bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
    static void Store(tVec lane, std::uint8_t* bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), lane);
    }
    static tVec Xor(tVec a, tVec b) { return _mm_xor_si128(a, b); }
    static tVec Low16(std::uint16_t value) { return _mm_cvtsi32_si128(value); }
    static tVec Fold(tVec lane, const tFold& by) {
        const __m128i k =
            _mm_set_epi64x(static_cast<long long>(by.low), static_cast<long long>(by.high));
        return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00),
                             _mm_clmulepi64_si128(lane, k, 0x11));
    }
};

}  // namespace

tBlock FoldKernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") ? &FoldBlock<tSse> : nullptr;
}

}  // namespace wirelab::crc16
