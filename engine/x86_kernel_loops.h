// The loops of the x86 kernel sets, written once over a vector type: each set's file
// (sse2_kernels.cpp, sse41_kernels.cpp, avx2_kernels.cpp) defines its vector types with
// the instructions it may use, includes this header and is compiled for that set. So
// that nothing compiled here can be shared with code built for another set, everything
// has internal linkage, and the headers included have no inline functions of external
// linkage.
//
// LPC restoration in blocks of LANES samples: the part of each sample's sum that reaches
// back before the block, sum over m of x[i - 1 - m] * c[m + k] for sample i + k, is one
// broadcast, multiply and add per history sample for all LANES samples at once; the
// terms of the samples within the block follow one by one in scalar code, the newest
// last. The sums are the scalar set's, so the samples are too: modulo 2^32 in 32 bits,
// exact in 64 bits with the same stops.
//
// A vector type for 32-bit lanes (Narrow) provides: LANES, Zero, Broadcast, Load, Add,
// Multiply (low 32 bits), Spill (to LANES uint32_t). One for 64-bit lanes (Wide):
// LANES, Zero, Broadcast (the low half of each lane), LoadCoefficients (LANES int64_t),
// Add, Multiply (signed low halves, 64-bit products), Spill (to LANES int64_t), and
// FINISH_IN_VECTORS: whether its own FinishInVectors takes the terms within a block
// and those of the previous block (with Within, made by MakeWithin from the coefficients
// and the shift, and Recent, made by MakeRecent from the samples before the run) instead
// of scalar code.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel_table.h"

namespace {

constexpr uint32_t MAX_LPC_ORDER = 32;
constexpr uint32_t MAX_LANES = 8;

inline uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t S32(uint32_t v) { return static_cast<int32_t>(v); }
inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The coefficients of one channel, zero from its order on, with room for the lanes.
struct PaddedCoefficients {
    int32_t c[MAX_LPC_ORDER + MAX_LANES];
    PaddedCoefficients(const int32_t* coefficients, uint32_t order) {
        std::memset(c, 0, sizeof c);
        std::memcpy(c, coefficients, sizeof(int32_t) * order);
    }
};

// One sample of the 32-bit restoration, as the scalar set restores it.
inline uint32_t NarrowSample(const LpcChannel& ch, uint32_t i, uint32_t order) {
    const int32_t* x = ch.output + i;
    uint32_t sum = 0;
    for (uint32_t j = order; j-- > 0;)
        sum += U32(ch.coefficients[j]) * U32(x[-1 - static_cast<int32_t>(j)]);
    return U32(ch.residual[i]) + U32(S32(sum) >> ch.shift);
}

// For the block of samples from x on, the part of their sums that reaches back before
// x: n broadcast history samples times the columns of coefficients (columns[m] holds
// c[m .. m + LANES - 1]), in 32-bit or 64-bit lanes as V has them.
template <typename V>
inline typename V::T HistorySums(const int32_t* x, const typename V::T* columns, uint32_t n) {
    typename V::T acc = V::Zero();
    // The newest history sample last: the previous block's last sample comes late.
#pragma GCC unroll 32
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t m = n - 1 - t;
        acc = V::Add(acc, V::Multiply(V::Broadcast(x[-1 - static_cast<int32_t>(m)]), columns[m]));
    }
    return acc;
}

// The 32-bit restoration of one channel of Order (0: the order given at run time).
template <typename V, uint32_t Order>
struct NarrowRun {
    static constexpr uint32_t L = V::LANES;
    const LpcChannel& ch;
    uint32_t order;
    typename V::T columns[MAX_LPC_ORDER];  // columns[m] = c[m .. m + L - 1]
    uint32_t c[L];                         // c[0 .. L - 1] for the terms within a block

    NarrowRun(const LpcChannel& channel, uint32_t runtimeOrder)
        : ch(channel), order(Order != 0 ? Order : runtimeOrder) {
        const PaddedCoefficients padded(channel.coefficients, order);
        for (uint32_t m = 0; m < order; ++m) columns[m] = V::Load(padded.c + m);
        for (uint32_t k = 0; k < L; ++k) c[k] = U32(padded.c[k]);
    }
    // The order: the template's, or the one given at run time.
    uint32_t Taps() const { return Order != 0 ? Order : order; }

    // The part of the sums of samples i .. i + L - 1 that reaches back before i.
    typename V::T History(uint32_t i) const { return HistorySums<V>(ch.output + i, columns, Taps()); }
    // The block's samples from those sums, one after another.
    void Finish(uint32_t i, typename V::T history) const {
        uint32_t s[L], y[L];
        V::Spill(s, history);
#pragma GCC unroll 8
        for (uint32_t k = 0; k < L; ++k) {
            uint32_t sum = s[k];
#pragma GCC unroll 8
            for (uint32_t l = 0; l < k; ++l)
                if (k - 1 - l < Taps()) sum += c[k - 1 - l] * y[l];
            y[k] = U32(ch.residual[i + k]) + U32(S32(sum) >> ch.shift);
            ch.output[i + k] = S32(y[k]);
        }
    }
};

template <typename V, uint32_t Order>
void LpcNarrowLoop(const LpcChannel* channel, uint32_t count, uint32_t order) {
    const NarrowRun<V, Order> run(*channel, order);
    uint32_t i = 0;
    for (; i + V::LANES <= count; i += V::LANES) run.Finish(i, run.History(i));
    for (; i < count; ++i) channel->output[i] = S32(NarrowSample(*channel, i, run.Taps()));
}

// Two chains in one loop: the processor overlaps them.
template <typename V, uint32_t Order>
void LpcNarrowPairLoop(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
    const NarrowRun<V, Order> runA(*a, order), runB(*b, order);
    uint32_t i = 0;
    for (; i + V::LANES <= count; i += V::LANES) {
        const typename V::T historyA = runA.History(i);
        const typename V::T historyB = runB.History(i);
        runA.Finish(i, historyA);
        runB.Finish(i, historyB);
    }
    for (; i < count; ++i) {
        a->output[i] = S32(NarrowSample(*a, i, runA.Taps()));
        b->output[i] = S32(NarrowSample(*b, i, runB.Taps()));
    }
}

// One sample of the 64-bit restoration; false where the scalar set stops.
inline bool WideSample(const LpcChannel& ch, uint32_t i, uint32_t order) {
    const int32_t* x = ch.output + i;
    int64_t sum = 0;
    for (uint32_t j = order; j-- > 0;)
        sum += static_cast<int64_t>(ch.coefficients[j]) * x[-1 - static_cast<int32_t>(j)];
    const int64_t prediction = sum >> (ch.shift & 31);
    if (!FitsInt32(prediction)) return false;
    const int64_t value = ch.residual[i] + prediction;
    if (!FitsInt32(value)) return false;
    ch.output[i] = static_cast<int32_t>(value);
    return true;
}

template <typename V, uint32_t Order>
struct WideRun {
    static constexpr uint32_t L = V::LANES;
    const LpcChannel& ch;
    uint32_t order;
    typename V::T columns[MAX_LPC_ORDER];
    int32_t c[L];  // the products within a block are 32 x 32 -> 64 bits, one multiply on 32-bit targets
    // With V::FINISH_IN_VECTORS, what V needs to finish a block in vectors, and the
    // previous block's samples as V's FinishInVectors left them (at first the L samples
    // before the run, those of them that exist).
    typename V::Within within;
    typename V::Recent recent;

    WideRun(const LpcChannel& channel, uint32_t runtimeOrder)
        : ch(channel), order(Order != 0 ? Order : runtimeOrder) {
        const PaddedCoefficients padded(channel.coefficients, order);
        for (uint32_t m = 0; m < order; ++m) {
            int64_t column[L];
            for (uint32_t k = 0; k < L; ++k) column[k] = padded.c[m + k];
            columns[m] = V::LoadCoefficients(column);
        }
        for (uint32_t k = 0; k < L; ++k) c[k] = padded.c[k];
        if constexpr (V::FINISH_IN_VECTORS) {
            within = V::MakeWithin(padded.c, static_cast<uint32_t>(ch.shift) & 31);
            recent = V::MakeRecent(ch.output, Taps());
        }
    }
    // The order: the template's, or the one given at run time.
    uint32_t Taps() const { return Order != 0 ? Order : order; }

    // The part of the sums of samples i .. i + L - 1 that reaches back before i; with
    // V::FINISH_IN_VECTORS only the part before the previous block, whose samples V
    // takes from `recent` without waiting for them to pass through memory.
    typename V::T History(uint32_t i) const {
        if constexpr (V::FINISH_IN_VECTORS) {
            if (Taps() <= L) return V::Zero();
            return HistorySums<V>(ch.output + i - L, columns + L, Taps() - L);
        }
        return HistorySums<V>(ch.output + i, columns, Taps());
    }
    // The block's samples; returns how many of them fit 32 bits before the first stop.
    uint32_t Finish(uint32_t i, typename V::T history) {
        if constexpr (V::FINISH_IN_VECTORS) {
            return V::FinishInVectors(ch.residual + i, history, within, &recent, ch.output + i);
        }
        int64_t s[L];
        int32_t y[L];
        V::Spill(s, history);
        const uint32_t shift = static_cast<uint32_t>(ch.shift) & 31;
#pragma GCC unroll 8
        for (uint32_t k = 0; k < L; ++k) {
            int64_t sum = s[k];
#pragma GCC unroll 8
            for (uint32_t l = 0; l < k; ++l)
                if (k - 1 - l < Taps()) sum += static_cast<int64_t>(c[k - 1 - l]) * y[l];
            const int64_t prediction = sum >> shift;
            const int64_t value = ch.residual[i + k] + prediction;
            if (!FitsInt32(prediction) || !FitsInt32(value)) return k;
            y[k] = static_cast<int32_t>(value);
            ch.output[i + k] = y[k];
        }
        return L;
    }
};

template <typename V, uint32_t Order>
uint32_t LpcWideLoop(const LpcChannel* channel, uint32_t count, uint32_t order) {
    WideRun<V, Order> run(*channel, order);
    uint32_t i = 0;
    for (; i + V::LANES <= count; i += V::LANES) {
        const uint32_t done = run.Finish(i, run.History(i));
        if (done < V::LANES) return i + done;
    }
    for (; i < count; ++i)
        if (!WideSample(*channel, i, run.Taps())) return i;
    return count;
}

template <typename V, uint32_t Order>
uint32_t LpcWidePairLoop(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
    WideRun<V, Order> runA(*a, order), runB(*b, order);
    uint32_t i = 0;
    for (; i + V::LANES <= count; i += V::LANES) {
        const typename V::T historyA = runA.History(i);
        const typename V::T historyB = runB.History(i);
        const uint32_t doneA = runA.Finish(i, historyA);
        const uint32_t doneB = runB.Finish(i, historyB);
        if (doneA < V::LANES || doneB < V::LANES) return i + (doneA < doneB ? doneA : doneB);
    }
    for (; i < count; ++i)
        if (!WideSample(*a, i, runA.Taps()) || !WideSample(*b, i, runB.Taps())) return i;
    return count;
}

// Orders 1 to 12 each with a loop of their own; 13 to 32 share one (entry 0).
constexpr uint32_t UNROLLED_ORDERS = 12;

template <typename Loop>
struct ByOrder {
    Loop loops[UNROLLED_ORDERS + 1];
};

#define KV_LOOPS_BY_ORDER(Loop, V)                                                              \
    {                                                                                           \
        {                                                                                       \
            Loop<V, 0>, Loop<V, 1>, Loop<V, 2>, Loop<V, 3>, Loop<V, 4>, Loop<V, 5>, Loop<V, 6>, \
                Loop<V, 7>, Loop<V, 8>, Loop<V, 9>, Loop<V, 10>, Loop<V, 11>, Loop<V, 12>       \
        }                                                                                       \
    }

template <typename Loop>
Loop ForOrder(const ByOrder<Loop>& table, uint32_t order) {
    return table.loops[order <= UNROLLED_ORDERS ? order : 0];
}

// The kernel table's LPC entries for a set with 32-bit vectors N, and with 64-bit
// vectors W.
template <typename N>
struct NarrowKernels {
    using Single = void (*)(const LpcChannel*, uint32_t, uint32_t);
    using Pair = void (*)(const LpcChannel*, const LpcChannel*, uint32_t, uint32_t);
    static constexpr ByOrder<Single> SINGLE = KV_LOOPS_BY_ORDER(LpcNarrowLoop, N);
    static constexpr ByOrder<Pair> PAIR = KV_LOOPS_BY_ORDER(LpcNarrowPairLoop, N);
    static void Lpc(const LpcChannel* channel, uint32_t count, uint32_t order) {
        ForOrder(SINGLE, order)(channel, count, order);
    }
    static void LpcPair(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
        ForOrder(PAIR, order)(a, b, count, order);
    }
};

template <typename W>
struct WideKernels {
    using Single = uint32_t (*)(const LpcChannel*, uint32_t, uint32_t);
    using Pair = uint32_t (*)(const LpcChannel*, const LpcChannel*, uint32_t, uint32_t);
    static constexpr ByOrder<Single> SINGLE = KV_LOOPS_BY_ORDER(LpcWideLoop, W);
    static constexpr ByOrder<Pair> PAIR = KV_LOOPS_BY_ORDER(LpcWidePairLoop, W);
    static uint32_t Lpc(const LpcChannel* channel, uint32_t count, uint32_t order) {
        return ForOrder(SINGLE, order)(channel, count, order);
    }
    static uint32_t LpcPair(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
        return ForOrder(PAIR, order)(a, b, count, order);
    }
};

// Stereo decorrelation over whole vectors of 32-bit lanes (V also provides Store,
// Subtract, ShiftLeft1, ShiftRightArithmetic1, Or, LowBit), the rest as the scalar set.
template <typename V>
void UndoStereoLoop(int32_t* ch0, int32_t* ch1, uint32_t count, uint32_t assignment) {
    uint32_t i = 0;
    switch (assignment) {
        case CHANNEL_ASSIGNMENT_LEFT_SIDE:
            for (; i + V::LANES <= count; i += V::LANES)
                V::Store(ch1 + i, V::Subtract(V::Load(ch0 + i), V::Load(ch1 + i)));
            break;
        case CHANNEL_ASSIGNMENT_RIGHT_SIDE:
            for (; i + V::LANES <= count; i += V::LANES)
                V::Store(ch0 + i, V::Add(V::Load(ch0 + i), V::Load(ch1 + i)));
            break;
        case CHANNEL_ASSIGNMENT_MID_SIDE:
            for (; i + V::LANES <= count; i += V::LANES) {
                const typename V::T side = V::Load(ch1 + i);
                const typename V::T mid = V::Or(V::ShiftLeft1(V::Load(ch0 + i)), V::LowBit(side));
                V::Store(ch0 + i, V::ShiftRightArithmetic1(V::Add(mid, side)));
                V::Store(ch1 + i, V::ShiftRightArithmetic1(V::Subtract(mid, side)));
            }
            break;
        default: return;
    }
    UndoStereoScalar(ch0 + i, ch1 + i, count - i, assignment);
}

// 16-bit PCM of one or two channels over whole vectors (V also provides Shift: the
// scalar set's shift down then up, Interleave: two channels' lanes in sample order,
// Truncate16: each lane's low 16 bits sign-extended, PackStore: two interleaved vectors
// of such lanes as 2 * LANES 16-bit values, and PackStoreInOrder: the same for two
// vectors of consecutive samples); other channel counts as the scalar set.
template <typename V>
void StoreS16Loop(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                  uint32_t bitsPerSample, uint8_t* out) {
    const uint32_t bits =
        bitsPerSample >= 4 && bitsPerSample <= MAX_BITS_PER_SAMPLE ? bitsPerSample : 16;
    const uint32_t up = bits < 16 ? 16 - bits : 0, down = bits > 16 ? bits - 16 : 0;
    uint32_t j = 0;
    if (channelCount == 2) {
        for (; j + V::LANES <= count; j += V::LANES, out += 4 * V::LANES) {
            const typename V::T left = V::Shift(V::Load(channels[0] + j), down, up);
            const typename V::T right = V::Shift(V::Load(channels[1] + j), down, up);
            typename V::T first, second;
            V::Interleave(left, right, &first, &second);
            V::PackStore(out, V::Truncate16(first), V::Truncate16(second));
        }
    } else if (channelCount == 1) {
        for (; j + 2 * V::LANES <= count; j += 2 * V::LANES, out += 4 * V::LANES) {
            const typename V::T first = V::Shift(V::Load(channels[0] + j), down, up);
            const typename V::T second = V::Shift(V::Load(channels[0] + j + V::LANES), down, up);
            V::PackStoreInOrder(out, V::Truncate16(first), V::Truncate16(second));
        }
    }
    if (j == count) return;
    const int32_t* rest[MAX_CHANNELS];
    for (uint32_t ch = 0; ch < channelCount; ++ch) rest[ch] = channels[ch] + j;
    StoreS16Scalar(rest, channelCount, count - j, bitsPerSample, out);
}

// PCM at native depth of one or two channels over whole vectors: each value shifted
// up by shift and stored in 2, 3 (where V::HAS_STORE24) or 4 bytes (V also provides
// InterleaveInOrder: two channels' lanes in sample order, and Store32 and Store24 of two
// such vectors); other layouts as the scalar set.
template <typename V>
void StoreNativeLoop(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                     uint32_t bytesPerSample, uint32_t shift, uint8_t* out) {
    uint32_t j = 0;
    const bool vectors =
        bytesPerSample == 2 || bytesPerSample == 4 || (bytesPerSample == 3 && V::HAS_STORE24);
    if (vectors && (channelCount == 1 || channelCount == 2)) {
        // Sample frames per step: two vectors of values.
        const uint32_t step = 2 * V::LANES / channelCount;
        for (; j + step <= count; j += step, out += 2 * V::LANES * bytesPerSample) {
            typename V::T first, second;
            if (channelCount == 2) {
                V::InterleaveInOrder(V::Shift(V::Load(channels[0] + j), 0, shift),
                                     V::Shift(V::Load(channels[1] + j), 0, shift), &first, &second);
            } else {
                first = V::Shift(V::Load(channels[0] + j), 0, shift);
                second = V::Shift(V::Load(channels[0] + j + V::LANES), 0, shift);
            }
            if (bytesPerSample == 2) {
                V::PackStoreInOrder(out, V::Truncate16(first), V::Truncate16(second));
            } else if (bytesPerSample == 4) {
                V::Store32(out, first, second);
            } else {
                V::Store24(out, first, second);
            }
        }
    }
    if (j == count) return;
    const int32_t* rest[MAX_CHANNELS];
    for (uint32_t ch = 0; ch < channelCount; ++ch) rest[ch] = channels[ch] + j;
    StoreNativeScalar(rest, channelCount, count - j, bytesPerSample, shift, out);
}

// The search for sync pairs (KernelTable::lastSyncPair) over whole vectors, backwards
// (V also provides SyncPairs: a bit per byte of the 4 * LANES at p that begins a pair,
// reading one byte more), the first bytes of the range as the scalar set.
template <typename V>
uint32_t LastSyncPairLoop(const uint8_t* data, uint32_t from, uint32_t end) {
    constexpr uint32_t BYTES = 4 * V::LANES;
    uint32_t top = end;  // candidates from top on are searched
    while (top >= from + BYTES) {
        const uint32_t pairs = V::SyncPairs(data + top - BYTES);
        if (pairs != 0) return top - BYTES + (31 - static_cast<uint32_t>(__builtin_clz(pairs)));
        top -= BYTES;
    }
    const uint32_t at = LastSyncPairScalar(data, from, top);
    return at == top ? end : at;
}

}  // namespace
