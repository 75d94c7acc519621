// The fast path of the residual (KernelTable::readResidual): the partitions read
// straight from the window's bytes into a word-wide bit cache, 64 bits on 64-bit
// targets and 32 on 32-bit ones, as far as the cache can take them. Included by the
// scalar set's file and by the AVX2 set's, which builds it with BMI2 and LZCNT; so
// everything here has internal linkage and calls no inline function of external linkage.
//
// The scalar set takes the CRC-16 of the bytes read on as it goes (FoldCrc). The AVX2
// set leaves it to the bit reader's catch-up after the run (BitReaderSkipTo), which
// takes the whole residual through the set's carry-less multiplication at once: the
// table lookups kept alongside the decoding cost it about a fifth of the residual's
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crc16_tables.h"
#include "kernel_table.h"

#if defined(__LZCNT__)
#include <immintrin.h>
#endif

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
using CacheWord = uint64_t;
#else
using CacheWord = uint32_t;
#endif
constexpr uint32_t CACHE_BITS = 8 * sizeof(CacheWord);

inline CacheWord LoadCacheWord(const uint8_t* p) {
    CacheWord word;
    std::memcpy(&word, p, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && UINTPTR_MAX > 0xFFFFFFFFu
    word = __builtin_bswap64(word);
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}

// The zero bits above the first one bit of a word that is not 0; with LZCNT also of 0
// (CACHE_BITS), which no code can be whole in.
inline uint32_t LeadingZeros(CacheWord w) {
#if defined(__LZCNT__) && UINTPTR_MAX > 0xFFFFFFFFu
    return static_cast<uint32_t>(_lzcnt_u64(w));
#elif defined(__LZCNT__)
    return static_cast<uint32_t>(_lzcnt_u32(w));
#elif UINTPTR_MAX > 0xFFFFFFFFu
    return static_cast<uint32_t>(__builtin_clzll(w));
#else
    return static_cast<uint32_t>(__builtin_clz(w));
#endif
}

inline bool MayCountZeros(CacheWord w) {
#if defined(__LZCNT__)
    (void)w;
    return true;
#else
    return w != 0;
#endif
}

// Folded code to signed value: 0, 1, 2, 3 -> 0, -1, 1, -2.
inline int32_t Unfold(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u))); }

// The window's bytes into the cache, a whole word at a time whatever the bits left:
// after a refill at least CACHE_BITS - 8 bits are counted. With FoldCrc the bytes read
// go into the CRC-16 eight at a time, a word and more behind the reading (FoldBehind,
// between runs of values), so that the CRC's chain of lookups overlaps the decoding and
// never reaches the word the bit reader takes up.
struct ResidualCursor {
    const uint8_t* next;     // the first byte not yet counted in the cache
    const uint8_t* limit;    // the last place for next from which a word may be loaded
    CacheWord cache;         // counted bits from the top, then bits of `next` or zeros
    uint32_t bits;           // counted bits, below CACHE_BITS
    const uint8_t* crcNext;  // the first byte not yet in crc
    uint32_t crc;

    bool Refill() {
        if (next > limit) return false;
        RefillAhead();
        return true;
    }
    // A refill where `next` is known to be at most limit.
    void RefillAhead() {
        cache |= LoadCacheWord(next) >> bits;
        next += (CACHE_BITS - 1 - bits) >> 3;
        bits |= CACHE_BITS - 8;
    }
    void FoldBehind() {
        for (; crcNext + 24 <= next; crcNext += 8) crc = Crc16Fold8(crc, crcNext);
    }
    // The next n bits (1 to bits), consumed.
    uint32_t Take(uint32_t n) {
        const uint32_t value = static_cast<uint32_t>(cache >> (CACHE_BITS - n));
        cache <<= n;
        bits -= n;
        return value;
    }
};

// One Rice code with parameter p > 0, or p == 0 (Zero): false, with nothing consumed,
// when it is not whole in the counted bits.
template <bool Zero>
inline bool TakeRice(ResidualCursor& c, uint32_t p, int32_t* value) {
    if (!MayCountZeros(c.cache)) return false;
    const uint32_t q = LeadingZeros(c.cache);
    const uint32_t length = q + 1 + p;
    if (length > c.bits) return false;
    uint32_t low = 0;
    if (!Zero) low = static_cast<uint32_t>((c.cache << (q + 1)) >> (CACHE_BITS - p));
    c.cache <<= length;
    c.bits -= length;
    *value = Unfold((q << p) | low);
    return true;
}

// Codes with parameter p > 0 into out up to end, a refill before each, until one is
// not whole in the counted bits; where that one goes. For parameters with which a refill
// seldom holds two codes (from 9 on with a 32-bit cache): no count of codes per refill,
// and no test of the window's limit, for which the caller leaves room (a refill moves
// `next` on by less than a word). A function of its own, so that on 32-bit targets the
// cursor and the output pointer get registers of their own (inlined into the partition
// loop they were kept on the stack). Its code is TakeRice's, written out on locals:
// through TakeRice on the cursor the loop measured slower on i686.
__attribute__((noinline)) int32_t* TakeRiceEachRefilled(ResidualCursor& cursor, int32_t* out,
                                                        int32_t* const end, uint32_t p) {
    CacheWord cache = cursor.cache;
    uint32_t bits = cursor.bits;
    const uint8_t* next = cursor.next;
    do {
        cache |= LoadCacheWord(next) >> bits;
        next += (CACHE_BITS - 1 - bits) >> 3;
        bits |= CACHE_BITS - 8;
        if (!MayCountZeros(cache)) break;
        const uint32_t q = LeadingZeros(cache);
        const uint32_t length = q + 1 + p;
        if (length > bits) break;
        bits -= length;
        const CacheWord low = cache << (q + 1);  // the low part at the top
        cache = low << p;
        *out = Unfold((q << p) | static_cast<uint32_t>(low >> (CACHE_BITS - p)));
    } while (++out != end);
    cursor.cache = cache;
    cursor.bits = bits;
    cursor.next = next;
    return out;
}

// Codes of any parameter (Zero: 0) as TakeRiceEachRefilled reads them, but perRefill to
// a refill as in TakeRiceValues and one more refill for a code that does not fit after
// all, so that the caller leaves room for two refills a code. For 32-bit targets, where
// the loop inlined into TakeRiceValues keeps its cursor on the stack; with the 64-bit
// cache that loop is the faster one.
template <bool Zero>
__attribute__((noinline)) int32_t* TakeRiceGrouped(ResidualCursor& cursor, int32_t* out,
                                                   int32_t* const end, uint32_t p, uint32_t perRefill) {
    ResidualCursor c = cursor;
    do {
        c.RefillAhead();
        if (!TakeRice<Zero>(c, p, out)) break;
        ++out;
        uint32_t k = 1;
        for (; k < perRefill && out != end; ++k, ++out) {
            if (TakeRice<Zero>(c, p, out)) continue;
            c.RefillAhead();
            if (!TakeRice<Zero>(c, p, out)) break;
        }
        if (k < perRefill && out != end) break;  // a code that does not fit
    } while (out != end);
    cursor = c;
    return out;
}

// The Rice values of the partition in progress from run->done on; false where the
// cache cannot go on. Each refill is followed by as many codes as usually fit the
// counted bits (a code of the parameter with a short quotient): the codes after the
// first take no refill of their own, which would wait for the previous code's length,
// and one that does not fit after all takes a refill first. With FoldCrc the CRC-16 is
// taken on after every 16 values; the cursor is held in locals meanwhile: no store of a
// value can alias it.
template <bool Zero, bool FoldCrc>
bool TakeRiceValues(ResidualCursor& cursor, uint32_t count, uint32_t parameter, ResidualRun* run) {
    constexpr std::ptrdiff_t RUN = 16;
    ResidualCursor c = cursor;
    int32_t* out = run->out + run->done;
    int32_t* const end = run->out + count;
    const uint32_t perRefill = (CACHE_BITS - 8) / (parameter + 4);
    bool whole = true;
    while (whole && out != end) {
        int32_t* const runEnd = FoldCrc && end - out > RUN ? out + RUN : end;
        const bool single = !Zero && perRefill <= 1;
        if (single || CACHE_BITS == 32) {
            // As many codes as the refills they may take before the limit, each less than a
            // word on.
            const std::ptrdiff_t codes =
                (c.limit - c.next) / static_cast<std::ptrdiff_t>((single ? 1 : 2) * sizeof(CacheWord));
            int32_t* const stop = runEnd - out > codes ? out + (codes > 0 ? codes : 0) : runEnd;
            if (stop != out) {
                out = single ? TakeRiceEachRefilled(c, out, stop, parameter)
                             : TakeRiceGrouped<Zero>(c, out, stop, parameter, perRefill);
                whole = out == stop;
            }
        }
        while (whole && out != runEnd) {
            c.Refill();  // near the window's end the counted bits still serve
            if (!TakeRice<Zero>(c, parameter, out)) {
                whole = false;
                break;
            }
            ++out;
            for (uint32_t k = 1; k < perRefill && out != runEnd; ++k, ++out) {
                if (TakeRice<Zero>(c, parameter, out)) continue;
                if (c.Refill() && TakeRice<Zero>(c, parameter, out)) continue;
                whole = false;
                break;
            }
        }
        if (FoldCrc) c.FoldBehind();
    }
    cursor = c;
    run->done = static_cast<uint32_t>(out - run->out);
    return whole;
}

bool TakeEscapedValues(ResidualCursor& c, uint32_t count, uint32_t width, ResidualRun* run) {
    for (; run->done < count; ++run->done) {
        if (width == 0) {
            run->out[run->done] = 0;
            continue;
        }
        if (!c.Refill() || width > c.bits) return false;
        const uint32_t sign = 1u << (width - 1);
        run->out[run->done] = static_cast<int32_t>((c.Take(width) ^ sign) - sign);
    }
    return true;
}

// Stops short of the window's last bytes, which the bit reader's careful path reads.
constexpr uint32_t RESIDUAL_TAIL_BYTES = 16;

template <bool FoldCrc>
void ReadResidualLoop(ResidualRun* run) {
    if (run->windowLength < 2 * RESIDUAL_TAIL_BYTES) return;
    const uint8_t* start = run->window;
    ResidualCursor c = {start + run->position / 8,
                        start + (run->windowLength - RESIDUAL_TAIL_BYTES),
                        0,
                        0,
                        start + run->crcFrontier,
                        run->crc};
    if (!c.Refill()) return;
    c.cache <<= run->position % 8;
    c.bits -= run->position % 8;
    for (; run->partition < run->partitions; ++run->partition) {
        const uint32_t i = run->partition;
        const uint32_t count = i == 0 ? run->partitionSize - run->predictorOrder : run->partitionSize;
        if (!run->parameterRead) {
            if (!c.Refill()) break;
            const uint32_t parameter = c.Take(run->parameterBits);
            run->parameters[i] = parameter;
            run->rawBits[i] = parameter < run->escapeCode ? 0 : c.Take(5);
            run->parameterRead = true;
            run->endsWithBit = false;
        }
        const uint32_t parameter = run->parameters[i];
        const uint32_t done = run->done;
        bool whole;
        if (parameter >= run->escapeCode) {
            whole = TakeEscapedValues(c, count, run->rawBits[i], run);
            if (run->done > done && run->rawBits[i] != 0) run->endsWithBit = false;
        } else {
            whole = parameter == 0 ? TakeRiceValues<true, FoldCrc>(c, count, 0, run)
                                   : TakeRiceValues<false, FoldCrc>(c, count, parameter, run);
            if (run->done > done) run->endsWithBit = parameter == 0;
        }
        if (FoldCrc) c.FoldBehind();
        if (!whole) break;
        run->out += count;
        run->done = 0;
        run->parameterRead = false;
    }
    run->position = static_cast<uint32_t>(8 * static_cast<uint64_t>(c.next - start) - c.bits);
    run->crc = c.crc;
    run->crcFrontier = static_cast<uint32_t>(c.crcNext - start);
}

}  // namespace
