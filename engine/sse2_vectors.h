// SSE2's four 32-bit lanes for the loops of x86_kernel_loops.h, shared by the SSE2 and
// SSE4.1 sets (included only by their files, which are compiled for them).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

// Four 32-bit lanes. Products are formed by the unsigned 32 x 32 -> 64 multiply of the
// even lanes and of the odd lanes; their low halves are the low 32 bits of the product.
struct Sse2Narrow {
    using T = __m128i;
    static constexpr uint32_t LANES = 4;
    static T Zero() { return _mm_setzero_si128(); }
    static T Broadcast(int32_t v) { return _mm_set1_epi32(v); }
    static T Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(int32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static void Spill(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Add(T a, T b) { return _mm_add_epi32(a, b); }
    static T Subtract(T a, T b) { return _mm_sub_epi32(a, b); }
    static T Multiply(T a, T b) {
        const T even = _mm_mul_epu32(a, b);
        const T odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T LowBit(T a) { return _mm_and_si128(a, _mm_set1_epi32(1)); }
    static T ShiftLeft1(T a) { return _mm_slli_epi32(a, 1); }
    static T ShiftRightArithmetic1(T a) { return _mm_srai_epi32(a, 1); }
    static T Shift(T a, uint32_t down, uint32_t up) {
        return _mm_sll_epi32(_mm_sra_epi32(a, _mm_cvtsi32_si128(static_cast<int>(down))),
                             _mm_cvtsi32_si128(static_cast<int>(up)));
    }
    static void Interleave(T a, T b, T* first, T* second) {
        *first = _mm_unpacklo_epi32(a, b);
        *second = _mm_unpackhi_epi32(a, b);
    }
    static T Truncate16(T a) { return _mm_srai_epi32(_mm_slli_epi32(a, 16), 16); }
    static void PackStore(uint8_t* out, T a, T b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(a, b));
    }
    static void PackStoreInOrder(uint8_t* out, T a, T b) { PackStore(out, a, b); }
    static void InterleaveInOrder(T a, T b, T* first, T* second) { Interleave(a, b, first, second); }
    static void Store32(uint8_t* out, T a, T b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
    }
    // Packing to 3 bytes takes SSSE3's byte shuffle: the SSE4.1 set has it.
    static constexpr bool HAS_STORE24 = false;
    static void Store24(uint8_t*, T, T) {}
    static uint32_t SyncPairs(const uint8_t* p) {
        const T first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const T second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const T pairs =
            _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(-1)),
                          _mm_cmpeq_epi8(_mm_and_si128(second, _mm_set1_epi8(-2)), _mm_set1_epi8(-8)));
        return static_cast<uint32_t>(_mm_movemask_epi8(pairs));
    }
};

}  // namespace
