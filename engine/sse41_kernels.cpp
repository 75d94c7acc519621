// The SSE4.1 kernel set: the 32-bit LPC restoration in blocks of four samples with a
// true 32-bit multiply, the 64-bit one in blocks of two with the signed 32 x 32 -> 64
// multiply (on 32-bit targets wholly in vectors), SSE2's decorrelation and 16-bit PCM,
// native PCM with SSSE3's byte shuffle.
#if defined(__i386__) || defined(__x86_64__)
#include <smmintrin.h>

#include "kernel_table.h"
#include "sse2_vectors.h"
#include "sse41_wide_lanes.h"
#include "x86_kernel_loops.h"

namespace {

struct Sse41Narrow : Sse2Narrow {
    static T Multiply(T a, T b) { return _mm_mullo_epi32(a, b); }
    // The low 3 bytes of each lane of a and then of b, 24 bytes.
    static constexpr bool HAS_STORE24 = true;
    static void Store24(uint8_t* out, T a, T b) {
        const T low3 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const T packedA = _mm_shuffle_epi8(a, low3), packedB = _mm_shuffle_epi8(b, low3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(packedA, _mm_slli_si128(packedB, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(packedB, 4));
    }
};

// Two 64-bit lanes; the multiply takes the signed low halves.
struct Sse41Wide {
    using T = __m128i;
    static constexpr uint32_t LANES = 2;
    static T Zero() { return _mm_setzero_si128(); }
    static T Broadcast(int32_t v) { return _mm_set1_epi32(v); }
    static T LoadCoefficients(const int64_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Spill(int64_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Add(T a, T b) { return _mm_add_epi64(a, b); }
    static T Multiply(T a, T b) { return _mm_mul_epi32(a, b); }
    // On 32-bit targets the terms within a block and those of the previous block's
    // samples stay in vectors, as in the AVX2 set (sse41_wide_lanes.h).
    static constexpr bool FINISH_IN_VECTORS = UINTPTR_MAX <= 0xFFFFFFFFu;
    struct Within {
        T recent[2];  // what sample k of the previous block adds to the lanes
        T zeroFirst;  // [0, c[0]]: what sample 0 adds to sample 1
        WideLaneShift shift;
    };
    using Recent = WideLaneRecent<2>;
    // c: at least four coefficients (zeros past the order).
    static Within MakeWithin(const int32_t* c, uint32_t shift) {
        return {{WideLanePair(c[1], c[2]), WideLanePair(c[0], c[1])},
                WideLanePair(0, c[0]),
                MakeWideLaneShift(shift)};
    }
    static Recent MakeRecent(const int32_t* output, uint32_t order) {
        return MakeWideLaneRecent<2>(output, order);
    }
    // The two samples from the sums of the terms before the previous block, as the AVX2
    // set's four.
    static uint32_t FinishInVectors(const int32_t* residual, T history, const Within& within,
                                    Recent* recent, int32_t* out) {
        const T residuals =
            WideLaneResiduals(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(residual)), 0);
        T sums = AddRecentTerms(history, *recent, within.recent);
        const T sample0 = WideLaneBroadcast(WideLaneSamples(residuals, sums, within.shift), 0);
        sums = _mm_add_epi64(sums, _mm_mul_epi32(sample0, within.zeroFirst));
        const T samples = WideLaneSamples(residuals, sums, within.shift);
        *recent = {{sample0, WideLaneBroadcast(samples, 1)}};
        const T inOrder = WideLanesInOrder(samples, samples);
        if (WideLanesCannotStop(residuals, sums, sums, within.shift)) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), inOrder);
            return 2;
        }
        const uint32_t good = WideLanesGood(residuals, sums, samples, within.shift);
        return StoreGoodSamples(out, inOrder, good, 2);
    }
};

}  // namespace

extern const KernelTable SSE41_KERNELS;
const KernelTable SSE41_KERNELS = {
    ReadResidualScalar,
    NarrowKernels<Sse41Narrow>::Lpc,
    NarrowKernels<Sse41Narrow>::LpcPair,
    WideKernels<Sse41Wide>::Lpc,
    WideKernels<Sse41Wide>::LpcPair,
    UndoStereoLoop<Sse2Narrow>,
    StoreS16Loop<Sse2Narrow>,
    StoreNativeLoop<Sse41Narrow>,
    LastSyncPairLoop<Sse2Narrow>,
    Crc16Bytes,
};

#endif
