// The AVX2 kernel set: the 32-bit LPC restoration in blocks of eight samples, the 64-bit
// one in blocks of four, decorrelation and 16-bit PCM packing eight lanes at a time, and
// the residual's fast path built with BMI2 and LZCNT (which every AVX2 processor has).
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "kernel_table.h"
#include "residual_reading.h"
#include "x86_kernel_loops.h"

namespace {

struct Avx2Narrow {
    using T = __m256i;
    static constexpr uint32_t LANES = 8;
    static T Zero() { return _mm256_setzero_si256(); }
    static T Broadcast(int32_t v) { return _mm256_set1_epi32(v); }
    static T Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(int32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void Spill(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Subtract(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T Multiply(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T LowBit(T a) { return _mm256_and_si256(a, _mm256_set1_epi32(1)); }
    static T ShiftLeft1(T a) { return _mm256_slli_epi32(a, 1); }
    static T ShiftRightArithmetic1(T a) { return _mm256_srai_epi32(a, 1); }
    static T Shift(T a, uint32_t down, uint32_t up) {
        return _mm256_sll_epi32(_mm256_sra_epi32(a, _mm_cvtsi32_si128(static_cast<int>(down))),
                                _mm_cvtsi32_si128(static_cast<int>(up)));
    }
    // Within each 128-bit half; the pack below works per half too, which puts the
    // values back in sample order.
    static void Interleave(T a, T b, T* first, T* second) {
        *first = _mm256_unpacklo_epi32(a, b);
        *second = _mm256_unpackhi_epi32(a, b);
    }
    static T Truncate16(T a) { return _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16); }
    static void PackStore(uint8_t* out, T a, T b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi32(a, b));
    }
    // The pack leaves the halves' quarters in the order 0, 2, 1, 3.
    static void PackStoreInOrder(uint8_t* out, T a, T b) {
        const T packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
};

struct Avx2Wide {
    using T = __m256i;
    static constexpr uint32_t LANES = 4;
    static T Zero() { return _mm256_setzero_si256(); }
    static T Broadcast(int32_t v) { return _mm256_set1_epi32(v); }
    static T LoadCoefficients(const int64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Spill(int64_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Add(T a, T b) { return _mm256_add_epi64(a, b); }
    static T Multiply(T a, T b) { return _mm256_mul_epi32(a, b); }
};

}  // namespace

extern const KernelTable AVX2_KERNELS;
const KernelTable AVX2_KERNELS = {
    ReadResidualLoop,
    NarrowKernels<Avx2Narrow>::Lpc,
    NarrowKernels<Avx2Narrow>::LpcPair,
    WideKernels<Avx2Wide>::Lpc,
    WideKernels<Avx2Wide>::LpcPair,
    UndoStereoLoop<Avx2Narrow>,
    StoreS16Loop<Avx2Narrow>,
    StoreNativeScalar,
};

#endif
