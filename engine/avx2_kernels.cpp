// The AVX2 kernel set: the 32-bit LPC restoration in blocks of eight samples, the 64-bit
// one in blocks of four, decorrelation and 16-bit PCM packing eight lanes at a time, and
// the residual's fast path built with BMI2 and LZCNT, and the CRC-16 over long runs by
// carry-less multiplication (which every AVX2 processor has).
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "kernel_table.h"
#include "residual_reading.h"
#include "sse41_wide_lanes.h"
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
    static void InterleaveInOrder(T a, T b, T* first, T* second) {
        const T low = _mm256_unpacklo_epi32(a, b), high = _mm256_unpackhi_epi32(a, b);
        *first = _mm256_permute2x128_si256(low, high, 0x20);
        *second = _mm256_permute2x128_si256(low, high, 0x31);
    }
    static void Store32(uint8_t* out, T a, T b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), b);
    }
    // The low 3 bytes of each lane, 48 bytes: each half packed to 12 bytes.
    static constexpr bool HAS_STORE24 = true;
    static void Store24(uint8_t* out, T a, T b) {
        const T low3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                        4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const T packedA = _mm256_shuffle_epi8(a, low3), packedB = _mm256_shuffle_epi8(b, low3);
        Store24Halves(out, _mm256_castsi256_si128(packedA), _mm256_extracti128_si256(packedA, 1));
        Store24Halves(out + 24, _mm256_castsi256_si128(packedB), _mm256_extracti128_si256(packedB, 1));
    }
    static void Store24Halves(uint8_t* out, __m128i first, __m128i second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(second, 4));
    }
    static uint32_t SyncPairs(const uint8_t* p) {
        const T first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const T second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const T pairs = _mm256_and_si256(
            _mm256_cmpeq_epi8(first, _mm256_set1_epi8(-1)),
            _mm256_cmpeq_epi8(_mm256_and_si256(second, _mm256_set1_epi8(-2)), _mm256_set1_epi8(-8)));
        return static_cast<uint32_t>(_mm256_movemask_epi8(pairs));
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

    // On 32-bit targets the terms within a block, and those of the previous block's
    // samples, stay in vectors (sse41_wide_lanes.h): 64-bit scalar sums there take a
    // register pair each, and seven registers do not hold a block.
    static constexpr bool FINISH_IN_VECTORS = UINTPTR_MAX <= 0xFFFFFFFFu;
    // The block's lanes as two pairs, samples 0 and 1 and samples 2 and 3. What a sample
    // adds to each lane of a pair: the coefficient of the sample that many places before
    // the lane's, 0 for none or a later one.
    struct Within {
        __m128i recentFirst[4], recentSecond[4];  // sample k of the previous block
        __m128i zeroFirst;    // [0, c[0]]: sample 0 to the first pair, sample 2 to the second
        __m128i secondThird;  // [c[1], c[2]]: sample 0 to the second pair
        __m128i firstSecond;  // [c[0], c[1]]: sample 1 to the second pair
        WideLaneShift shift;
    };
    using Recent = WideLaneRecent<4>;
    // c: at least eight coefficients (zeros past the order).
    static Within MakeWithin(const int32_t* c, uint32_t shift) {
        Within within;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t m = 3 - k;  // the previous block's sample k is sample m + 1 before lane 0
            within.recentFirst[k] = WideLanePair(c[m], c[m + 1]);
            within.recentSecond[k] = WideLanePair(c[m + 2], c[m + 3]);
        }
        within.zeroFirst = WideLanePair(0, c[0]);
        within.secondThird = WideLanePair(c[1], c[2]);
        within.firstSecond = WideLanePair(c[0], c[1]);
        within.shift = MakeWideLaneShift(shift);
        return within;
    }
    static Recent MakeRecent(const int32_t* output, uint32_t order) {
        return MakeWideLaneRecent<4>(output, order);
    }
    // The four samples from the sums of the terms before the previous block: the terms
    // of the previous block's samples and of the block's own added pair by pair, each
    // sample in 32 bits; the stops are looked for afterwards, all lanes at once (first
    // whether there can be any), and the samples from the first stop on are not stored.
    static uint32_t FinishInVectors(const int32_t* residual, T history, const Within& within,
                                    Recent* recent, int32_t* out) {
        const __m128i residuals = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual));
        const __m128i rFirst = WideLaneResiduals(residuals, 0),
                      rSecond = WideLaneResiduals(residuals, 1);
        __m128i first = AddRecentTerms(_mm256_castsi256_si128(history), *recent, within.recentFirst);
        __m128i second =
            AddRecentTerms(_mm256_extracti128_si256(history, 1), *recent, within.recentSecond);
        const __m128i sample0 = WideLaneBroadcast(WideLaneSamples(rFirst, first, within.shift), 0);
        first = _mm_add_epi64(first, _mm_mul_epi32(sample0, within.zeroFirst));
        second = _mm_add_epi64(second, _mm_mul_epi32(sample0, within.secondThird));
        const __m128i firstSamples = WideLaneSamples(rFirst, first, within.shift);
        const __m128i sample1 = WideLaneBroadcast(firstSamples, 1);
        second = _mm_add_epi64(second, _mm_mul_epi32(sample1, within.firstSecond));
        const __m128i sample2 = WideLaneBroadcast(WideLaneSamples(rSecond, second, within.shift), 0);
        second = _mm_add_epi64(second, _mm_mul_epi32(sample2, within.zeroFirst));
        const __m128i secondSamples = WideLaneSamples(rSecond, second, within.shift);
        *recent = {{sample0, sample1, sample2, WideLaneBroadcast(secondSamples, 1)}};
        const __m128i samples = WideLanesInOrder(firstSamples, secondSamples);
        if (WideLanesCannotStop(residuals, first, second, within.shift)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samples);
            return 4;
        }
        const uint32_t good = WideLanesGood(rFirst, first, firstSamples, within.shift) |
                              WideLanesGood(rSecond, second, secondSamples, within.shift) << 2;
        return StoreGoodSamples(out, samples, good, 4);
    }
};

// x^n modulo the CRC-16 polynomial x^16 + x^15 + x^2 + 1.
constexpr uint64_t XPowerModP(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x18005u;
    }
    return r;
}

// The 16 bytes at p as one 128-bit polynomial, the first byte's top bit as x^127 (the
// CRC's bit order), and back.
__m128i LoadMessageBlock(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}
void StoreMessageBlock(uint8_t* p, __m128i block) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(block, reverse));
}

// block * x^(8 * distance) + next, congruent modulo the polynomial: the block's halves
// times x^(8 * distance + 64) and x^(8 * distance) reduced (at most 16 bits each), so
// the products stay within 80 bits.
__m128i FoldBlock(__m128i block, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x11),
                                       _mm_clmulepi64_si128(block, constants, 0x00)),
                         next);
}

// The CRC-16 by carry-less multiplication: four 16-byte blocks at a time are folded
// into the four after them, which keeps the CRC of the whole (a multiple of the
// polynomial added where it changes nothing); the last four blocks and the bytes after
// them go through the tables. Short runs go through the tables alone.
uint32_t Crc16BytesFolded(uint32_t crc, const uint8_t* data, uint32_t count) {
    constexpr uint32_t GROUP = 64;
    if (count < 2 * GROUP) return Crc16Bytes(crc, data, count);
    const __m128i constants = _mm_set_epi64x(static_cast<int64_t>(XPowerModP(8 * GROUP + 64)),
                                             static_cast<int64_t>(XPowerModP(8 * GROUP)));
    // The register's value goes into the message's first two bytes; from there on the
    // CRC starts from 0.
    __m128i blocks[4];
    for (uint32_t k = 0; k < 4; ++k) blocks[k] = LoadMessageBlock(data + 16 * k);
    blocks[0] =
        _mm_xor_si128(blocks[0], _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(crc & 0xFFFFu)), 14));
    data += GROUP;
    count -= GROUP;
    for (; count >= GROUP; data += GROUP, count -= GROUP) {
        for (uint32_t k = 0; k < 4; ++k)
            blocks[k] = FoldBlock(blocks[k], constants, LoadMessageBlock(data + 16 * k));
    }
    uint8_t folded[GROUP];
    for (uint32_t k = 0; k < 4; ++k) StoreMessageBlock(folded + 16 * k, blocks[k]);
    return Crc16Bytes(Crc16Bytes(0, folded, GROUP), data, count);
}

}  // namespace

extern const KernelTable AVX2_KERNELS;
const KernelTable AVX2_KERNELS = {
    ReadResidualLoop<false>,    NarrowKernels<Avx2Narrow>::Lpc, NarrowKernels<Avx2Narrow>::LpcPair,
    WideKernels<Avx2Wide>::Lpc, WideKernels<Avx2Wide>::LpcPair, UndoStereoLoop<Avx2Narrow>,
    StoreS16Loop<Avx2Narrow>,   StoreNativeLoop<Avx2Narrow>,    LastSyncPairLoop<Avx2Narrow>,
    Crc16BytesFolded,
};

#endif
