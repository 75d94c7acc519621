// Restoring samples from warm-up samples, predictor coefficients and residuals.
//
// Sample arithmetic is 32-bit two's complement that wraps on overflow. It is done in
// uint32_t, where wrapping is defined, and converted back to int32_t for storage;
// only the wide LPC restoration computes in 64 bits.
#include "prediction.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// Fixed polynomial predictors, history carried in locals from sample to sample.
// h1 is the most recent sample, h4 the oldest.
template <uint32_t Order>
inline uint32_t FixedPrediction(uint32_t h1, uint32_t h2, uint32_t h3, uint32_t h4) {
    if constexpr (Order == 0) {
        return 0;
    } else if constexpr (Order == 1) {
        return h1;
    } else if constexpr (Order == 2) {
        return 2u * h1 - h2;
    } else if constexpr (Order == 3) {
        return 3u * (h1 - h2) + h3;
    } else {
        return 4u * (h1 + h3) - 6u * h2 - h4;
    }
}

template <uint32_t Order>
void ReconstructFixedOrder(const int32_t* residual, uint32_t count, int32_t* output) {
    // Warm-up samples stand before output[0]; only the ones the order uses are read.
    uint32_t h1 = Order >= 1 ? U(output[-1]) : 0;
    uint32_t h2 = Order >= 2 ? U(output[-2]) : 0;
    uint32_t h3 = Order >= 3 ? U(output[-3]) : 0;
    uint32_t h4 = Order >= 4 ? U(output[-4]) : 0;
    auto step = [&](uint32_t i) {
        const uint32_t x = U(residual[i]) + FixedPrediction<Order>(h1, h2, h3, h4);
        output[i] = S(x);
        h4 = h3;
        h3 = h2;
        h2 = h1;
        h1 = x;
    };
    uint32_t i = 0;
    for (const uint32_t groups = count & ~3u; i < groups; i += 4) {
        step(i);
        step(i + 1);
        step(i + 2);
        step(i + 3);
    }
    if (count & 2u) {
        step(i);
        step(i + 1);
        i += 2;
    }
    if (count & 1u) {
        step(i);
    }
}

// Narrow LPC of a fixed order: the Order most recent samples live in h[0..Order-1]
// (h[0] the most recent) and move one place per sample; the loops over h unroll fully.
template <uint32_t Order>
void ReconstructLpcNarrowOrder(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                               int32_t shift, int32_t* output) {
    uint32_t c[Order];
    uint32_t h[Order];
#pragma GCC unroll 16
    for (uint32_t j = 0; j < Order; ++j) {
        c[j] = U(coefficients[j]);
        h[j] = U(output[-1 - static_cast<int32_t>(j)]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The older terms first: only the last product waits for the newest sample.
        uint32_t sum = 0;
#pragma GCC unroll 16
        for (uint32_t j = Order - 1; j > 0; --j) {
            sum += c[j] * h[j];
        }
        sum += c[0] * h[0];
        const uint32_t x = U(residual[i]) + U(S(sum) >> shift);
        output[i] = S(x);
#pragma GCC unroll 16
        for (uint32_t j = Order - 1; j > 0; --j) {
            h[j] = h[j - 1];
        }
        h[0] = x;
    }
}

// Order 1 reads its single history sample back from the buffer.
void ReconstructLpcNarrowOrder1(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                                int32_t shift, int32_t* output) {
    const uint32_t c0 = U(coefficients[0]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sum = c0 * U(output[static_cast<int64_t>(i) - 1]);
        output[i] = S(U(residual[i]) + U(S(sum) >> shift));
    }
}

// Orders 13 to 32: the whole 32-term sum written out from the term of c[31] down to
// that of c[0]; the switch enters it at the term of c[order-1], so exactly order
// multiply-adds run per sample. The history is read from the buffer.
void ReconstructLpcNarrowLong(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                              uint32_t order, int32_t shift, int32_t* output) {
    uint32_t c[32];
    for (uint32_t j = 0; j < order; ++j) {
        c[j] = U(coefficients[j]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // x points at the sample being restored; x[-1 - j] is the history for c[j].
        const int32_t* x = output + i;
        uint32_t sum = 0;
#define KV_LPC_TERM(j) \
    case (j) + 1: sum += c[j] * U(x[-1 - (j)]); [[fallthrough]];
        switch (order) {
            KV_LPC_TERM(31)
            KV_LPC_TERM(30)
            KV_LPC_TERM(29) KV_LPC_TERM(28) KV_LPC_TERM(27) KV_LPC_TERM(26) KV_LPC_TERM(25)
                KV_LPC_TERM(24) KV_LPC_TERM(23) KV_LPC_TERM(22) KV_LPC_TERM(21) KV_LPC_TERM(20)
                    KV_LPC_TERM(19) KV_LPC_TERM(18) KV_LPC_TERM(17) KV_LPC_TERM(16) KV_LPC_TERM(15)
                        KV_LPC_TERM(14) KV_LPC_TERM(13) KV_LPC_TERM(12) KV_LPC_TERM(11) KV_LPC_TERM(10)
                            KV_LPC_TERM(9) KV_LPC_TERM(8) KV_LPC_TERM(7) KV_LPC_TERM(6) KV_LPC_TERM(5)
                                KV_LPC_TERM(4) KV_LPC_TERM(3) KV_LPC_TERM(2) KV_LPC_TERM(1)
                                    KV_LPC_TERM(0) default : break;
        }
#undef KV_LPC_TERM
        output[i] = S(U(residual[i]) + U(S(sum) >> shift));
    }
}

using LpcNarrowLoop = void (*)(const int32_t*, uint32_t, const int32_t*, int32_t, int32_t*);

constexpr LpcNarrowLoop LPC_NARROW_LOOPS[13] = {
    nullptr,
    ReconstructLpcNarrowOrder1,
    ReconstructLpcNarrowOrder<2>,
    ReconstructLpcNarrowOrder<3>,
    ReconstructLpcNarrowOrder<4>,
    ReconstructLpcNarrowOrder<5>,
    ReconstructLpcNarrowOrder<6>,
    ReconstructLpcNarrowOrder<7>,
    ReconstructLpcNarrowOrder<8>,
    ReconstructLpcNarrowOrder<9>,
    ReconstructLpcNarrowOrder<10>,
    ReconstructLpcNarrowOrder<11>,
    ReconstructLpcNarrowOrder<12>,
};

// SignedBitWidth(v) <= 32, tested the cheap way.
inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Wide LPC of a fixed order in 64 bits (the constant order lets the term loop unroll),
// the older terms first so that only the last product waits for the newest sample.
// Returns how many samples it restored: it stops at the first whose prediction, or
// prediction plus residual, leaves 32 bits.
template <uint32_t Order>
uint32_t LpcWideLoop(const int32_t* residual, uint32_t count, const int32_t* coefficients, int32_t shift,
                     int32_t* output) {
    int64_t c[Order > 0 ? Order : 1] = {};  // order 0 is never called
    for (uint32_t j = 0; j < Order; ++j) c[j] = coefficients[j];
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t* x = output + i;
        int64_t sum = 0;
#pragma GCC unroll 32
        for (uint32_t t = 1; t < Order; ++t) {
            const uint32_t j = Order - t;
            sum += c[j] * x[-1 - static_cast<int32_t>(j)];
        }
        sum += c[0] * x[-1];
        const int64_t prediction = sum >> shift;
        if (!FitsInt32(prediction)) return i;
        const int64_t value = static_cast<int64_t>(residual[i]) + prediction;
        if (!FitsInt32(value)) return i;
        output[i] = static_cast<int32_t>(value);
    }
    return count;
}

using LpcWideLoopFn = uint32_t (*)(const int32_t*, uint32_t, const int32_t*, int32_t, int32_t*);

// A loop of its own for each order 1 to 32 (entry 0 is never called).
struct LpcWideLoops {
    LpcWideLoopFn loops[33];
};

template <uint32_t... Orders>
constexpr LpcWideLoops MakeLpcWideLoops(std::integer_sequence<uint32_t, Orders...>) {
    LpcWideLoops table{};
    ((table.loops[Orders] = LpcWideLoop<Orders>), ...);
    return table;
}

constexpr LpcWideLoops LPC_WIDE_LOOPS = MakeLpcWideLoops(std::make_integer_sequence<uint32_t, 33>{});

// Orders outside 1..32 and shifts outside 0..31 never come from a subframe that
// decodes (a negative shift is rejected there); should one arrive, the block is
// cleared so that the result is still defined.
bool ClearedAsInvalid(uint32_t count, uint32_t order, int32_t shift, int32_t* output) {
    if (order >= 1 && order <= 32 && shift >= 0 && shift <= 31) return false;
    std::memset(output, 0, sizeof(int32_t) * count);
    return true;
}

}  // namespace

void ReconstructFixed(const int32_t* residual, uint32_t count, uint32_t order, int32_t* output) {
    switch (order) {
        case 0: ReconstructFixedOrder<0>(residual, count, output); break;
        case 1: ReconstructFixedOrder<1>(residual, count, output); break;
        case 2: ReconstructFixedOrder<2>(residual, count, output); break;
        case 3: ReconstructFixedOrder<3>(residual, count, output); break;
        case 4: ReconstructFixedOrder<4>(residual, count, output); break;
        default: break;
    }
}

void ReconstructLpcNarrow(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                          uint32_t order, int32_t shift, int32_t* output) {
    if (ClearedAsInvalid(count, order, shift, output)) return;
    if (order <= 12) {
        LPC_NARROW_LOOPS[order](residual, count, coefficients, shift, output);
    } else {
        ReconstructLpcNarrowLong(residual, count, coefficients, order, shift, output);
    }
}

uint32_t RestoreLpcWide(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                        uint32_t order, int32_t shift, int32_t* output) {
    return LPC_WIDE_LOOPS.loops[order](residual, count, coefficients, shift, output);
}

void ReconstructLpcWide(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                        uint32_t order, int32_t shift, int32_t* output) {
    if (ClearedAsInvalid(count, order, shift, output)) return;
    const uint32_t restored = RestoreLpcWide(residual, count, coefficients, order, shift, output);
    // Restoration stopped at a sample that does not fit in 32 bits: the rest of the
    // block is silence rather than whatever the buffer held before.
    if (restored < count) {
        std::memset(output + restored, 0, sizeof(int32_t) * (count - restored));
    }
}

bool LpcSumFits32(const int32_t* coefficients, uint32_t order, uint32_t width) {
    if (width == 0) return true;  // every sample of a zero-width subframe is 0
    if (width > 32 || order > 32) return false;
    // At most 32 coefficients of at most 2^31 each: the sum fits 64 bits, and so does its
    // product with 2^(width - 1) once the sum is known to be below 2^(32 - width).
    uint64_t magnitudes = 0;
    for (uint32_t j = 0; j < order; ++j) {
        const int64_t c = coefficients[j];
        magnitudes += static_cast<uint64_t>(c < 0 ? -c : c);
    }
    return magnitudes < (uint64_t{1} << (32 - width));
}

uint32_t SignedBitWidth(int64_t value) {
    if (value == 0) {
        return 0;
    }
    const uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (magnitude == 0) {
        return 2;  // -1
    }
    return 65u - static_cast<uint32_t>(__builtin_clzll(magnitude));
}
