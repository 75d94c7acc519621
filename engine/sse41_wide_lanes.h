// The 64-bit LPC restoration's end of a block in 128-bit vectors of two 64-bit lanes,
// for the SSE4.1 and AVX2 sets on 32-bit targets, where a 64-bit scalar sum takes a
// register pair and a block's sums do not fit the seven registers. A block's samples
// go on to the samples after them from registers, within the block and into the next
// one: waiting for them to be stored and loaded again would double the chain from one
// block to the next. Every step stays within a 128-bit vector (no value crosses the
// halves of a wider one), the shortest latencies. Included only by the files of those
// sets, compiled for them; internal linkage.
#pragma once

#include <smmintrin.h>

#include <cstdint>

namespace {

// Two 64-bit lanes holding a and b (lane 0 first).
inline __m128i WideLanePair(int32_t a, int32_t b) { return _mm_set_epi64x(b, a); }

// What the lanes' steps take from the run's shift (0 to 31).
struct WideLaneShift {
    __m128i count;      // the shift
    __m128i fitCount;   // 32 + the shift
    __m128i bias;       // 2^(31 + shift) in each lane
    __m128i safeCount;  // 31 + the shift
    __m128i safeBias;   // 2^(30 + shift) in each lane
};

inline WideLaneShift MakeWideLaneShift(uint32_t shift) {
    return {_mm_cvtsi32_si128(static_cast<int>(shift)), _mm_cvtsi32_si128(static_cast<int>(32 + shift)),
            _mm_set1_epi64x(static_cast<int64_t>(1) << (31 + shift)),
            _mm_cvtsi32_si128(static_cast<int>(31 + shift)),
            _mm_set1_epi64x(static_cast<int64_t>(1) << (30 + shift))};
}

// The samples of the previous block of Lanes samples, sample k in every 32-bit lane of
// samples[k].
template <uint32_t Lanes>
struct WideLaneRecent {
    __m128i samples[Lanes];
};

// Before the first block: the Lanes samples before output, those of the order's
// warm-ups that exist, zeros for the others (their coefficients are zero).
template <uint32_t Lanes>
inline WideLaneRecent<Lanes> MakeWideLaneRecent(const int32_t* output, uint32_t order) {
    WideLaneRecent<Lanes> recent;
    for (uint32_t k = 0; k < Lanes; ++k) {
        const uint32_t back = Lanes - k;
        recent.samples[k] =
            back <= order ? _mm_set1_epi32(output[-static_cast<int32_t>(back)]) : _mm_setzero_si128();
    }
    return recent;
}

// The sums of a pair of lanes with the terms of the previous block's samples, sample k
// times coefficients[k]; the newest last, so that it alone holds up the block.
template <uint32_t Lanes>
inline __m128i AddRecentTerms(__m128i sums, const WideLaneRecent<Lanes>& recent,
                              const __m128i* coefficients) {
#pragma GCC unroll 4
    for (uint32_t k = 0; k < Lanes; ++k)
        sums = _mm_add_epi64(sums, _mm_mul_epi32(recent.samples[k], coefficients[k]));
    return sums;
}

// Residuals 0 and 1 (pair 0) or 2 and 3 (pair 1) of four, in the low halves of two
// 64-bit lanes.
inline __m128i WideLaneResiduals(__m128i residuals4, int pair) {
    return pair == 0 ? _mm_shuffle_epi32(residuals4, _MM_SHUFFLE(1, 1, 0, 0))
                     : _mm_shuffle_epi32(residuals4, _MM_SHUFFLE(3, 3, 2, 2));
}

// The lanes' samples in their low halves: residual plus the sum shifted down, in 32 bits.
// The low half of the shifted sum is the prediction's whatever the shift (arithmetic and
// logical shifts differ only in the top bits).
inline __m128i WideLaneSamples(__m128i residuals, __m128i sums, const WideLaneShift& shift) {
    return _mm_add_epi32(residuals, _mm_srl_epi64(sums, shift.count));
}

// The sample of lane 0 or 1 in every 32-bit lane, for the products with the samples after it.
inline __m128i WideLaneBroadcast(__m128i samples, int lane) {
    return lane == 0 ? _mm_shuffle_epi32(samples, _MM_SHUFFLE(0, 0, 0, 0))
                     : _mm_shuffle_epi32(samples, _MM_SHUFFLE(2, 2, 2, 2));
}

// The lanes (bit 0, bit 1) whose sample the scalar set stores: the prediction fits 32
// bits (sum + 2^(31 + shift) below 2^(32 + shift)) and the residual plus the prediction
// (sample minus residual in 32 bits) does not overflow.
inline uint32_t WideLanesGood(__m128i residuals, __m128i sums, __m128i samples,
                              const WideLaneShift& shift) {
    const __m128i fits = _mm_cmpeq_epi64(_mm_srl_epi64(_mm_add_epi64(sums, shift.bias), shift.fitCount),
                                         _mm_setzero_si128());
    const __m128i predictions = _mm_sub_epi32(samples, residuals);
    const __m128i overflow =
        _mm_and_si128(_mm_xor_si128(residuals, samples), _mm_xor_si128(predictions, samples));
    const uint32_t signs = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(overflow)));
    const uint32_t overflows = (signs & 1u) | ((signs >> 1) & 2u);
    return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(fits))) & ~overflows;
}

// Whether no sample of two pairs of lanes can stop: every residual (the 32-bit lanes of
// residuals) and every prediction (sum + 2^(30 + shift) below 2^(31 + shift)) is below
// 2^30 in magnitude, so that both fit 32 bits and so does the sample. Far cheaper than
// finding the stops (WideLanesGood), which a block needs only when this fails.
inline bool WideLanesCannotStop(__m128i residuals, __m128i first, __m128i second,
                                const WideLaneShift& shift) {
    const __m128i firstOut = _mm_srl_epi64(_mm_add_epi64(first, shift.safeBias), shift.safeCount);
    const __m128i secondOut = _mm_srl_epi64(_mm_add_epi64(second, shift.safeBias), shift.safeCount);
    const __m128i residualsOut = _mm_srli_epi32(_mm_add_epi32(residuals, _mm_set1_epi32(1 << 30)), 31);
    const __m128i out = _mm_or_si128(_mm_or_si128(firstOut, secondOut), residualsOut);
    return _mm_testz_si128(out, out) != 0;
}

// The low halves of two pairs of lanes as four samples in order.
inline __m128i WideLanesInOrder(__m128i first, __m128i second) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The first `lanes` (2 or 4) of samples, in order, at out up to the first that is not
// good (bit k of good for sample k); how many were stored.
inline uint32_t StoreGoodSamples(int32_t* out, __m128i samples, uint32_t good, uint32_t lanes) {
    if (good == (1u << lanes) - 1u) {
        if (lanes == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samples);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), samples);
        }
        return lanes;
    }
    const uint32_t stored = static_cast<uint32_t>(__builtin_ctz(~good));
    alignas(16) int32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), samples);
    for (uint32_t k = 0; k < stored; ++k) out[k] = values[k];
    return stored;
}

}  // namespace
