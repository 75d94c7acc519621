/*
 * Builds FLAC streams for tests from integer samples, malformed ones on request, and picks
 * finished files apart. EncodeStream cuts the signal into blocks, WriteFrame turns each into a
 * header, decorrelated subframes and two CRCs, and the subframe bits pass through BitWriter. What
 * a plan leaves at AUTO is worked out here, largely by trying codings and keeping the shortest;
 * what it forces is written as given, within the limits checked along the way. A request that
 * cannot be written throws std::invalid_argument, which WriteSubframe also uses to discard a
 * candidate. The remaining functions find, parse or alter the bytes of a stream.
 */
#include "flac_writer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace flac_writer {

namespace {

// WriteSubframe catches this exception type to skip a predictor that cannot carry the samples;
// another type thrown here would end the whole encoding instead.
[[noreturn]] void Fail(const std::string& what) { throw std::invalid_argument("flac_writer: " + what); }

// Arithmetic right shift without relying on the implementation's signed shift.
int64_t ShiftRight(int64_t value, uint32_t bits) {
    // For a negative value ~value is not negative, so its shift is well defined, and inverting
    // back rounds toward minus infinity: -5 by 1 gives ~(4 >> 1) = -3.
    if (value >= 0) return value >> bits;
    return ~((~value) >> bits);
}

int32_t WrapToInt32(uint64_t value) {
    // Keeps the low 32 bits and copies their pattern, so 0x80000000 becomes -2^31 without an
    // out-of-range signed conversion.
    uint32_t low = static_cast<uint32_t>(value);
    int32_t result;
    std::memcpy(&result, &low, sizeof result);
    return result;
}

bool FitsSigned(int64_t value, uint32_t bits) {
    // A field of no bits carries only 0. From 64 bits on any value fits, and returning early keeps
    // the shift below in range.
    if (bits == 0) return value == 0;
    if (bits >= 64) return true;
    int64_t limit = int64_t{1} << (bits - 1);
    return value >= -limit && value < limit;
}

// The fewest bits that hold every value as two's complement (0 when all are 0).
uint32_t MinimalWidth(const int32_t* values, size_t count) {
    uint32_t width = 0;
    for (size_t i = 0; i < count; ++i) {
        int64_t v = values[i];
        if (v == 0) continue;
        // Two's complement reaches one further below zero, so -8 is measured as ~(-8) = 7: three
        // magnitude bits plus the sign bit make 4 for both. -1 has magnitude 0 and needs the sign
        // bit alone.
        uint64_t magnitude = v < 0 ? static_cast<uint64_t>(~v) : static_cast<uint64_t>(v);
        uint32_t bits = 1;
        while (magnitude) {
            ++bits;
            magnitude >>= 1;
        }
        width = std::max(width, bits);
    }
    return width;
}

// The decoder's choice of its 32-bit restoration: no sum over samples of width bits can
// leave 32 bits, sum(|c|) * 2^(width - 1) < 2^31.
bool SumFits32(const std::vector<int32_t>& c, uint32_t width) {
    if (width == 0) return true;
    uint64_t magnitudes = 0;
    for (int32_t v : c) magnitudes += static_cast<uint64_t>(v < 0 ? -int64_t{v} : int64_t{v});
    // At width 16 the magnitudes must sum to less than 2^16, since 2^16 * 2^15 = 2^31. The width
    // test comes first because 32 - width would wrap for a wider channel.
    return width <= 32 && magnitudes < (uint64_t{1} << (32 - width));
}

// Interleaves the signs so that small magnitudes give small codes: 0, -1, 1, -2 become 0, 1, 2, 3.
// For -1 the shift gives 0xFFFFFFFE, whose complement is 1.
uint32_t Fold(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    return value < 0 ? ~(u << 1) : (u << 1);
}

uint64_t RiceCost(const int32_t* values, size_t count, uint32_t parameter) {
    // Each value costs a stop bit and its low parameter bits, added up front, plus one zero bit
    // per unit of the quotient. With parameter 2 the value 5 folds to 10 and costs 3 + 2 = 5 bits.
    uint64_t bits = static_cast<uint64_t>(count) * (parameter + 1);
    for (size_t i = 0; i < count; ++i) bits += Fold(values[i]) >> parameter;
    return bits;
}

// The cheapest Rice parameter below the escape code, and its cost.
std::pair<uint32_t, uint64_t> BestRiceParameter(const int32_t* values, size_t count, uint32_t escape) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += Fold(values[i]);
    // The search starts at the largest parameter whose power of two is at most the mean folded
    // value, then compares the two neighbours. A mean of 10 starts at 3 and also prices 2 and 4;
    // an empty partition starts at 0.
    uint64_t mean = count ? sum / count : 0;
    uint32_t guess = 0;
    while (guess + 1 < escape && (uint64_t{1} << (guess + 1)) <= mean) ++guess;
    uint32_t best = guess;
    uint64_t bestCost = RiceCost(values, count, guess);
    for (uint32_t p : {guess - 1, guess + 1}) {
        if (p >= escape) continue;  // also skips guess - 1 wrapping below 0
        uint64_t cost = RiceCost(values, count, p);
        if (cost < bestCost) {
            best = p;
            bestCost = cost;
        }
    }
    return {best, bestCost};
}

// The coding settled for one partition. A parameter equal to the escape code means plain
// fixed-width values, and only then does escapeBits count.
struct PartitionChoice {
    uint32_t parameter;   // the field value
    uint32_t escapeBits;  // for the escape code
};

// The cheapest coding of one partition: Rice or escaped.
PartitionChoice ChoosePartition(const int32_t* values, size_t count, uint32_t escape, uint64_t* cost) {
    auto rice = BestRiceParameter(values, count, escape);
    uint32_t width = MinimalWidth(values, count);
    // An escaped partition spends 5 bits on the width and then width bits a value: four values of
    // width 3 cost 17, and all zeros cost 5. The width field ends at 31, so a partition that needs
    // 32 bits is priced out.
    uint64_t escapeCost = width <= 31 ? 5 + static_cast<uint64_t>(count) * width : UINT64_MAX;
    if (escapeCost < rice.second) {
        *cost = escapeCost;
        return {escape, width};
    }
    *cost = rice.second;
    return {rice.first, 0};
}

uint32_t PartitionValueCount(uint32_t blockSize, uint32_t predictorOrder, uint32_t partitionOrder,
                             uint32_t index) {
    // The first partition is shorter because warm-up samples have no residual: 4096 samples with
    // predictor order 8 and partition order 2 give 1016, 1024, 1024, 1024. Callers first make sure
    // that the first partition is no shorter than the predictor order, or the subtraction would
    // wrap.
    if (partitionOrder == 0) return blockSize - predictorOrder;
    uint32_t size = blockSize >> partitionOrder;
    return index == 0 ? size - predictorOrder : size;
}

bool PartitionOrderUsable(uint32_t blockSize, uint32_t predictorOrder, uint32_t order) {
    if (order == 0) return blockSize >= predictorOrder;
    // The block must split evenly and its first partition must cover the warm-up samples. 192
    // samples split evenly up to order 6, but then into 3 each, which rules out a predictor order
    // of 4.
    return (blockSize % (1u << order)) == 0 && (blockSize >> order) >= predictorOrder;
}

uint64_t ResidualCost(const std::vector<int32_t>& residual, uint32_t blockSize, uint32_t predictorOrder,
                      uint32_t partitionOrder, uint32_t escape) {
    // The 6 bits are the coding method (2) and the partition order (4) that WriteResidual puts
    // before the partitions.
    uint64_t total = 6, offset = 0;
    uint32_t fieldBits = escape == 15 ? 4 : 5;
    for (uint32_t i = 0; i < (1u << partitionOrder); ++i) {
        uint32_t count = PartitionValueCount(blockSize, predictorOrder, partitionOrder, i);
        uint64_t cost;
        ChoosePartition(residual.data() + offset, count, escape, &cost);
        total += fieldBits + cost;
        offset += count;
    }
    return total;
}

void WriteResidual(BitWriter& out, const SubframePlan& shape, const std::vector<int32_t>& residual,
                   uint32_t blockSize, uint32_t predictorOrder) {
    out.Put(shape.method, 2);
    if (shape.method > 1) return;  // reserved coding method: nothing defined follows
    uint32_t escape = shape.method == 0 ? 15 : 31;
    uint32_t fieldBits = shape.method == 0 ? 4 : 5;
    uint32_t order;
    if (shape.partitionOrder == AUTO) {
        order = 0;
        uint64_t best = UINT64_MAX;
        // Orders up to 8 are tried although the field reaches 15. On equal cost the lower order
        // stays, as only a strictly smaller cost replaces it.
        for (uint32_t o = 0; o <= 8; ++o) {
            if (!PartitionOrderUsable(blockSize, predictorOrder, o)) continue;
            uint64_t cost = ResidualCost(residual, blockSize, predictorOrder, o, escape);
            if (cost < best) {
                best = cost;
                order = o;
            }
        }
    } else {
        order = static_cast<uint32_t>(shape.partitionOrder);
        // A forced order has to fit its 4-bit field but need not divide the block evenly;
        // partition sizes are then rounded down.
        if (order > 15) Fail("partition order above 15");
    }
    out.Put(order, 4);
    // A first partition shorter than the predictor order: the decoder stops reading here.
    if ((order > 0 && (blockSize >> order) < predictorOrder) || blockSize < predictorOrder) return;
    size_t offset = 0;
    for (uint32_t i = 0; i < (1u << order); ++i) {
        uint32_t count = PartitionValueCount(blockSize, predictorOrder, order, i);
        // An explicit residual may have any length, so this check must come before the values are
        // read.
        if (offset + count > residual.size()) Fail("partitions cover more values than the residual");
        const int32_t* values = residual.data() + offset;
        offset += count;
        PartitionPlan forced = i < shape.partitions.size() ? shape.partitions[i] : PartitionPlan{};
        PartitionChoice choice;
        // A forced escape width wins over a forced parameter. A parameter equal to the escape code
        // takes the narrowest width that fits, and with both negative ChoosePartition decides.
        if (forced.escapeBits >= 0) {
            choice = {escape, static_cast<uint32_t>(forced.escapeBits)};
        } else if (forced.parameter == static_cast<int>(escape)) {
            choice = {escape, MinimalWidth(values, count)};
        } else if (forced.parameter >= 0) {
            choice = {static_cast<uint32_t>(forced.parameter), 0};
            if (choice.parameter > escape) Fail("Rice parameter too wide for its field");
        } else {
            uint64_t cost;
            choice = ChoosePartition(values, count, escape, &cost);
        }
        out.Put(choice.parameter, fieldBits);
        if (choice.parameter == escape) {
            if (choice.escapeBits > 31) Fail("escaped partition needs more than 31 bits");
            out.Put(choice.escapeBits, 5);
            // PutSigned throws when a forced width is too narrow for a value; width 0 writes
            // nothing and accepts only zeros.
            for (uint32_t k = 0; k < count; ++k) out.PutSigned(values[k], choice.escapeBits);
        } else {
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t folded = Fold(values[k]);
                out.PutUnary(folded >> choice.parameter);
                // Put takes just the low bits, so the quotient already sent in unary needs no
                // masking: 10 with parameter 2 becomes 001, then 10.
                out.Put(folded, choice.parameter);
            }
        }
    }
}

// Residual of a fixed predictor, with the decoder's arithmetic: 32-bit wrapping, or
// exact 64-bit for a channel wider than 32 bits (the side channel of 32-bit stereo),
// where a residual outside 32 bits cannot be written.
std::vector<int32_t> FixedResidual(const std::vector<int64_t>& x, uint32_t order, bool exact) {
    std::vector<int32_t> r;
    for (size_t i = order; i < x.size(); ++i) {
        // at(1) is the sample just before x[i]. Order 2 continues a straight line: after 10 and 12
        // it predicts 14, so a sample of 15 leaves 1. Order 0 predicts 0 and leaves the samples as
        // they are.
        auto at = [&](size_t back) { return x[i - back]; };
        int64_t prediction = 0;
        switch (order) {
            case 1: prediction = at(1); break;
            case 2: prediction = 2 * at(1) - at(2); break;
            case 3: prediction = 3 * at(1) - 3 * at(2) + at(3); break;
            case 4: prediction = 4 * at(1) - 6 * at(2) + 4 * at(3) - at(4); break;
            default: break;
        }
        if (!exact) {
            // The difference is taken modulo 2^32; a decoder that adds it back in 32 bits wraps to
            // the same sample.
            r.push_back(WrapToInt32(static_cast<uint64_t>(x[i]) - static_cast<uint64_t>(prediction)));
            continue;
        }
        if (!FitsSigned(x[i] - prediction, 32)) Fail("FIXED residual does not fit 32 bits");
        r.push_back(static_cast<int32_t>(x[i] - prediction));
    }
    return r;
}

// Residual of a linear predictor, computed the way the decoder restores it: 32-bit
// wrapping when no sum over width-bit samples can leave 32 bits, else exact 64-bit, where
// the prediction must also fit 32 bits unless the channel is wider than 32 bits (exact).
// False when the 64-bit restoration could not reproduce the samples.
bool LpcResidual(const std::vector<int64_t>& x, const std::vector<int32_t>& c, int32_t shift,
                 uint32_t width, bool exact, std::vector<int32_t>* r) {
    const uint32_t order = static_cast<uint32_t>(c.size());
    const bool wide = exact || !SumFits32(c, width);
    r->clear();
    for (size_t i = order; i < x.size(); ++i) {
        if (wide) {
            int64_t sum = 0;
            // The first coefficient weighs the newest sample, x[i - 1], and the last one the
            // oldest. Warm-up samples fill the history, which is why i starts at order.
            for (uint32_t j = 0; j < order; ++j) sum += int64_t{c[j]} * x[i - 1 - j];
            int64_t prediction = ShiftRight(sum, static_cast<uint32_t>(shift));
            if (!exact && !FitsSigned(prediction, 32)) return false;
            int64_t value = x[i] - prediction;
            if (!FitsSigned(value, 32)) return false;
            r->push_back(static_cast<int32_t>(value));
        } else {
            // Unsigned arithmetic may wrap freely. The sum is read as signed again before the
            // shift, so that a negative prediction rounds down as in the 64-bit branch.
            uint32_t sum = 0;
            for (uint32_t j = 0; j < order; ++j)
                sum += static_cast<uint32_t>(c[j]) * static_cast<uint32_t>(x[i - 1 - j]);
            int64_t prediction = ShiftRight(WrapToInt32(sum), static_cast<uint32_t>(shift));
            r->push_back(WrapToInt32(static_cast<uint32_t>(x[i]) - static_cast<uint32_t>(prediction)));
        }
    }
    return true;
}

// Linear-prediction coefficients by Levinson-Durbin over a windowed autocorrelation,
// quantised to `precision` bits; the shift is returned through *shift.
std::vector<int32_t> EstimateLpc(const std::vector<int64_t>& x, uint32_t order, uint32_t precision,
                                 int32_t* shift) {
    const size_t n = x.size();
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        // t runs from -1 to 1 over the block, so the window fades to 0 at both ends. A single
        // sample gets t = 0, which avoids a division by zero.
        double t = n > 1 ? (2.0 * i) / (n - 1) - 1.0 : 0.0;
        w[i] = x[i] * (1.0 - t * t);  // Welch window
    }
    std::vector<double> ac(order + 1, 0.0);
    for (uint32_t lag = 0; lag <= order; ++lag)
        for (size_t i = lag; i < n; ++i) ac[lag] += w[i] * w[i - lag];
    // Lifting the zero-lag term slightly helps to keep the recursion stable for signals that are
    // almost perfectly predictable, where the error comes close to 0.
    ac[0] *= 1.0 + 1e-9;
    std::vector<double> a(order + 1, 0.0), previous;
    double error = ac[0];
    // Each round extends the predictor from order m - 1 to m with the reflection coefficient k.
    // Silence starts with error 0, so the loop does not run and the coefficients stay 0.
    for (uint32_t m = 1; m <= order && error > 0; ++m) {
        double k = ac[m];
        for (uint32_t j = 1; j < m; ++j) k -= a[j] * ac[m - j];
        k /= error;
        // The update pairs a[j] with a[m - j], so it has to read the old values from a copy; in
        // place, the second half would use coefficients already changed.
        previous = a;
        a[m] = k;
        for (uint32_t j = 1; j < m; ++j) a[j] = previous[j] - k * previous[m - j];
        error *= 1.0 - k * k;
    }
    double largest = 0;
    for (uint32_t j = 1; j <= order; ++j) largest = std::max(largest, std::fabs(a[j]));
    int exponent = 0;
    std::frexp(largest, &exponent);  // largest < 2^exponent
    // Scales the largest coefficient to fill precision bits, sign included: 1.8 at precision 12
    // has exponent 1, so s = 10 and the value becomes 1843, within 2047. The clamp keeps s in the
    // non-negative half of the signed 5-bit shift field.
    int s = static_cast<int>(precision) - 1 - exponent;
    s = std::clamp(s, 0, 15);
    *shift = s;
    const int32_t high = (1 << (precision - 1)) - 1, low = -(1 << (precision - 1));
    std::vector<int32_t> q(order);
    double carried = 0;
    for (uint32_t j = 0; j < order; ++j) {
        // Passing the rounding error on keeps the sum of the quantised coefficients near the exact
        // sum: 0.4 and 0.4 become 0 and 1 rather than 0 and 0.
        double scaled = a[j + 1] * std::ldexp(1.0, s) + carried;
        double rounded = std::nearbyint(scaled);
        carried = scaled - rounded;
        // The clamp matters when rounding reaches 2^(precision - 1) or when the limit on the shift
        // leaves a coefficient too large.
        q[j] = static_cast<int32_t>(std::clamp(rounded, double(low), double(high)));
    }
    return q;
}

// One subframe of a fully decided type.
void WriteTypedSubframe(BitWriter& out, const SubframePlan& shape, const std::vector<int64_t>& signal,
                        uint32_t width) {
    const uint32_t n = static_cast<uint32_t>(signal.size());
    const uint32_t wasted = static_cast<uint32_t>(shape.wastedBits);
    uint32_t code = 0;
    // The order is part of the type code: FIXED of order 2 gives 10, LPC of order 8 gives 39.
    switch (shape.type) {
        case SubframeType::CONSTANT: code = 0; break;
        case SubframeType::VERBATIM: code = 1; break;
        case SubframeType::FIXED: code = 8 + shape.order; break;
        case SubframeType::LPC: code = 31 + shape.order; break;
        case SubframeType::AUTO: Fail("AUTO reached the typed writer");
    }
    // A forced code replaces only the six type bits. The body still follows shape.type, except for
    // the reserved codes that return early below.
    if (shape.typeCode != AUTO) code = static_cast<uint32_t>(shape.typeCode);
    out.Put((shape.paddingBit ? 0x80u : 0u) | (code << 1) | (wasted ? 1u : 0u), 8);
    // The count is stored less one in unary, so 3 wasted bits are written as 001. The flag in the
    // header byte already says that there is at least one.
    if (wasted) out.PutUnary(wasted - 1);
    if (wasted > width) return;  // negative width: nothing defined follows
    const uint32_t w = width - wasted;
    std::vector<int64_t> s(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Shifting out set bits would lose them, so each sample must be a multiple of 2^wasted:
        // with 2 wasted bits 12 becomes 3, while 14 fails.
        if (wasted && (signal[i] & ((int64_t{1} << wasted) - 1)) != 0)
            Fail("samples lack the wasted bits");
        s[i] = ShiftRight(signal[i], wasted);
    }
    // Type codes 2 to 7 and 13 to 31 are reserved and have no defined layout, so the subframe ends
    // after its header.
    if (shape.typeCode != AUTO && (shape.typeCode >= 2 && shape.typeCode <= 7)) return;
    if (shape.typeCode != AUTO && (shape.typeCode >= 13 && shape.typeCode <= 31)) return;
    switch (shape.type) {
        case SubframeType::CONSTANT:
            for (uint32_t i = 1; i < n; ++i)
                if (s[i] != s[0]) Fail("CONSTANT subframe of a varying signal");
            // An empty block has no first sample to read and stores 0.
            out.PutSigned(n ? s[0] : 0, w);
            return;
        case SubframeType::VERBATIM:
            for (int64_t v : s) out.PutSigned(v, w);
            return;
        default: break;
    }
    const uint32_t order = shape.order;
    // Without this check the warm-up loop would read past the samples.
    if (order > n) Fail("predictor order above the block size");
    // The decoder restores a channel wider than 32 bits exactly, in 64 bits.
    const bool exact = width > 32;
    const std::vector<int64_t>& x = s;
    for (uint32_t i = 0; i < n; ++i) {
        // PutSigned would check only the warm-up samples. The later ones matter too, because
        // SumFits32 picks the arithmetic on the promise that samples fit the width.
        if (!FitsSigned(s[i], w)) Fail("sample does not fit its width");
    }
    for (uint32_t i = 0; i < order; ++i) out.PutSigned(x[i], w);
    // A residual given in the plan is written unchanged, whether or not it restores the samples;
    // an empty one is computed from them.
    std::vector<int32_t> residual = shape.residual;
    if (shape.type == SubframeType::FIXED) {
        if (order > 4) Fail("FIXED order above 4");
        if (residual.empty()) residual = FixedResidual(x, order, exact);
    } else {
        if (order < 1 || order > 32) Fail("LPC order outside 1..32");
        // The field holds the precision less one: 12 is written as 11, and 16 produces the
        // reserved code 15.
        out.Put(shape.precision - 1, 4);
        if (shape.precision < 1 || shape.precision > 16) Fail("LPC precision outside 1..16");
        if (shape.precision == 16) return;  // reserved precision code: the decoder stops here
        std::vector<int32_t> c = shape.coefficients;
        int32_t shift = shape.shift == AUTO ? 0 : shape.shift;
        // Estimated coefficients bring their own shift, which replaces one set in the plan.
        // Coefficients from the plan keep the planned shift, or 0 for AUTO.
        if (c.empty()) c = EstimateLpc(x, order, shape.precision, &shift);
        if (c.size() != order) Fail("coefficient count differs from the order");
        out.PutSigned(shift, 5);
        for (int32_t v : c) out.PutSigned(v, shape.precision);
        if (residual.empty()) {
            // ShiftRight takes an unsigned count, so no prediction can be computed for a negative
            // shift; with a residual from the plan the shift is still written.
            if (shift < 0) Fail("a negative shift needs an explicit residual");
            if (!LpcResidual(x, c, shift, w, exact, &residual))
                Fail("the 64-bit restoration cannot reproduce these samples");
        }
    }
    WriteResidual(out, shape, residual, n, order);
}

// An empty signal counts as equal: the predicate does not run, so s[0] is not read.
bool AllEqual(const std::vector<int64_t>& s) {
    return std::all_of(s.begin(), s.end(), [&](int64_t v) { return v == s[0]; });
}

uint32_t CommonTrailingZeros(const std::vector<int64_t>& s, uint32_t width) {
    // After OR-ing, a low bit is clear only if it is clear in every sample: 12 | 8 = 0b1100 gives
    // 2. Silence returns 0 early, as the loop would find no set bit, and the width limit leaves at
    // least one bit per sample.
    uint64_t bits = 0;
    for (int64_t v : s) bits |= static_cast<uint64_t>(v);
    if (bits == 0) return 0;
    uint32_t zeros = 0;
    while (!(bits & 1) && zeros + 1 < width) {
        bits >>= 1;
        ++zeros;
    }
    return zeros;
}

void WriteSubframe(BitWriter& out, SubframePlan shape, const std::vector<int64_t>& signal,
                   uint32_t width) {
    // Settled before the type is chosen, so all candidates drop the same low bits.
    if (shape.wastedBits == AUTO)
        shape.wastedBits = static_cast<int>(CommonTrailingZeros(signal, width));
    if (shape.type != SubframeType::AUTO) {
        WriteTypedSubframe(out, shape, signal, width);
        return;
    }
    // Try the candidates and keep the shortest.
    std::vector<SubframePlan> candidates;
    SubframePlan base = shape;  // forced partition codings apply to every candidate
    // Residual and coefficients fit one predictor only, so each candidate has to compute its own.
    base.residual.clear();
    base.coefficients.clear();
    auto add = [&](SubframeType type, uint32_t order) {
        SubframePlan c = base;
        c.type = type;
        c.order = order;
        candidates.push_back(c);
    };
    const uint32_t n = static_cast<uint32_t>(signal.size());
    if (AllEqual(signal)) {
        add(SubframeType::CONSTANT, 0);  // a constant signal is always stored as one
        WriteTypedSubframe(out, candidates[0], signal, width);
        return;
    }
    add(SubframeType::VERBATIM, 0);
    for (uint32_t order = 0; order <= 4 && order <= n; ++order) add(SubframeType::FIXED, order);
    // LPC is tried at the planned order and at half of it: 8 gives 8 and 4, while 1 gives 1 and 0,
    // of which 0 is skipped. The order must stay below the block size so that some residual is
    // left.
    for (uint32_t order : {shape.order, shape.order / 2})
        if (order >= 1 && order < n) add(SubframeType::LPC, order);
    BitWriter best;
    bool found = false;
    for (const SubframePlan& c : candidates) {
        // A trial copies the output so far, including a partly filled byte, so the lengths share
        // the same start and a failed candidate leaves out untouched.
        BitWriter trial = out;
        try {
            WriteTypedSubframe(trial, c, signal, width);
        } catch (const std::invalid_argument&) {
            continue;  // this predictor cannot carry the samples
        }
        // A tie keeps the earlier candidate, so VERBATIM stands unless a predictor is strictly
        // shorter.
        if (!found || trial.BitCount() < best.BitCount()) {
            best = std::move(trial);
            found = true;
        }
    }
    if (!found) Fail("no subframe type can carry the samples");
    out = std::move(best);
}

// Gives the index of the channel that holds left - right and so needs one more bit: 16-bit samples
// can differ by 32767 - (-32768) = 65535, which takes 17 bits. UINT32_MAX matches no channel.
uint32_t SideChannel(int channelCode) {
    switch (channelCode) {
        case 8: return 1;
        case 9: return 0;
        case 10: return 1;
        default: return UINT32_MAX;
    }
}

// Prefers codes that need no extra header bytes: 1152 = 576 << 1 gives 3 and 4096 = 256 << 4 gives
// 12. Other sizes take 6, with one more byte, up to 256, or 7, with two, up to 65536.
int BlockSizeCode(uint32_t blockSize) {
    if (blockSize == 192) return 1;
    for (int code = 2; code <= 5; ++code)
        if (blockSize == (576u << (code - 2))) return code;
    for (int code = 8; code <= 15; ++code)
        if (blockSize == (256u << (code - 8))) return code;
    if (blockSize >= 1 && blockSize <= 256) return 6;
    if (blockSize >= 1 && blockSize <= 65536) return 7;
    Fail("block size outside 1..65536");
}

// The index is the 4-bit rate code. The search starts at 1, because code 0 stands for the rate in
// STREAMINFO.
constexpr uint32_t kSampleRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                       22050, 24000, 32000,  44100,  48000, 96000};

int SampleRateCode(uint32_t rate) {
    for (int code = 1; code < 12; ++code)
        if (kSampleRates[code] == rate) return code;
    // Tried in order: whole kilohertz in one byte, hertz in two, tens of hertz in two. 12000 gives
    // 12, 11025 gives 13, and 352800 gives 14 with 35280 stored.
    if (rate % 1000 == 0 && rate / 1000 <= 255) return 12;
    if (rate <= 65535) return 13;
    if (rate % 10 == 0 && rate / 10 <= 65535) return 14;
    return 0;  // no code carries it: the frame defers to STREAMINFO
}

int SampleSizeCode(uint32_t bits) {
    switch (bits) {
        case 8: return 1;
        case 12: return 2;
        case 16: return 4;
        case 20: return 5;
        case 24: return 6;
        case 32: return 7;
        default: return 0;  // no code carries it: the frame defers to STREAMINFO
    }
}

void PutCodedNumber(std::vector<uint8_t>& bytes, uint64_t value, uint32_t length) {
    // Payload bits by length: 7 in a single byte, otherwise 7 - len in the first byte and 6 in
    // each that follows, so 2 bytes carry 11 bits and 7 carry 36.
    auto capacity = [](uint32_t len) { return len == 1 ? 7u : (7 - len) + 6 * (len - 1); };
    if (length == 0) {
        length = 1;
        while (length < 7 && (value >> capacity(length)) != 0) ++length;
    }
    // A forced length may be longer than the value needs but not shorter. Lengths above 7 are
    // refused first, since the capacity formula does not cover them.
    if (length > 7 || (capacity(length) < 64 && (value >> capacity(length)) != 0))
        Fail("coded number does not fit its length");
    if (length == 1) {
        bytes.push_back(static_cast<uint8_t>(value));
        return;
    }
    // The first byte starts with as many ones as there are bytes: for length 2 the prefix is 0xC0,
    // so 200 becomes 0xC3 0x88.
    uint32_t prefix = (0xFF00u >> length) & 0xFF;
    bytes.push_back(static_cast<uint8_t>(prefix | (value >> (6 * (length - 1)))));
    for (uint32_t i = length - 1; i-- > 0;)
        bytes.push_back(static_cast<uint8_t>(0x80 | ((value >> (6 * i)) & 0x3F)));
}

void PutBigEndian(std::vector<uint8_t>& bytes, uint64_t value, uint32_t count) {
    // Writes the low count bytes, highest first: 4095 in 2 bytes gives 0x0F 0xFF. Higher bits are
    // dropped without a check.
    for (uint32_t i = count; i-- > 0;) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void BitWriter::Put(uint64_t value, uint32_t bits) {
    // Sends the low bits of value, most significant first, and ignores those above the field. A
    // byte reaches bytes_ only once it is full, so a partial one has to be closed with
    // AlignToByte.
    for (uint32_t i = bits; i-- > 0;) {
        pending_ = (pending_ << 1) | static_cast<uint32_t>((value >> i) & 1);
        if (++pendingBits_ == 8) {
            bytes_.push_back(static_cast<uint8_t>(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
}

void BitWriter::PutSigned(int64_t value, uint32_t bits) {
    if (!FitsSigned(value, bits)) Fail("value does not fit its field");
    // The conversion to unsigned keeps the two's complement pattern, of which Put sends the low
    // bits: -3 in 4 bits is 1101.
    Put(static_cast<uint64_t>(value), bits);
}

void BitWriter::PutUnary(uint64_t zeros) {
    // Whole zero bytes may be appended only on a byte boundary, so the open byte is filled first.
    // With 3 bits pending, 20 zeros split into 5 to fill it, one whole byte and 7 bits, and the
    // closing 1 completes the next byte.
    while (pendingBits_ != 0 && zeros > 0) {
        Put(0, 1);
        --zeros;
    }
    bytes_.insert(bytes_.end(), zeros / 8, 0);
    Put(0, static_cast<uint32_t>(zeros % 8));
    Put(1, 1);
}

void BitWriter::AlignToByte() {
    if (pendingBits_) Put(0, 8 - pendingBits_);
}

std::vector<std::vector<int64_t>> Decorrelate(const Channels& channels, int channelCode) {
    std::vector<std::vector<int64_t>> out;
    // Samples are widened to 64 bits first, since the difference of two 32-bit samples can need
    // 33.
    for (const auto& c : channels) out.emplace_back(c.begin(), c.end());
    // Codes outside 8 to 10 leave the channels as they are, which also lets a frame carry a
    // reserved channel code.
    if (channelCode < 8 || channelCode > 10) return out;
    if (channels.size() != 2) Fail("stereo decorrelation of other than two channels");
    for (size_t i = 0; i < out[0].size(); ++i) {
        int64_t left = channels[0][i], right = channels[1][i];
        int64_t side = left - right;
        switch (channelCode) {
            case 8: out[1][i] = side; break;
            case 9: out[0][i] = side; break;
            case 10:
                // Halving drops the lowest bit of the sum, but the side has the same parity and
                // gives it back: 5 and 2 give mid 3 and side 3, and the odd side shows that the
                // sum was 2 * 3 + 1 = 7.
                out[0][i] = ShiftRight(left + right, 1);
                out[1][i] = side;
                break;
        }
    }
    return out;
}

std::vector<uint8_t> WriteFrame(const FramePlan& frame, const Channels& channels) {
    if (channels.empty()) Fail("a frame needs at least one channel");
    const uint32_t n = static_cast<uint32_t>(channels[0].size());
    for (const auto& c : channels)
        if (c.size() != n) Fail("channels of different lengths");
    const int channelCode =
        frame.channelCode == AUTO ? static_cast<int>(channels.size()) - 1 : frame.channelCode;
    // The header may state another size than the block really has; 0 stands for the true size.
    const uint32_t headerBlockSize = frame.headerBlockSize ? frame.headerBlockSize : n;
    const int blockCode =
        frame.blockSizeCode == AUTO ? BlockSizeCode(headerBlockSize) : frame.blockSizeCode;
    const int rateCode =
        frame.sampleRateCode == AUTO ? SampleRateCode(frame.sampleRate) : frame.sampleRateCode;
    const int sizeCode =
        frame.sampleSizeCode == AUTO ? SampleSizeCode(frame.bitsPerSample) : frame.sampleSizeCode;

    std::vector<uint8_t> header;
    header.push_back(0xFF);
    // The first byte and the top six bits of this one form the 14-bit sync code; the reserved bit
    // and the blocking strategy fill the last two.
    header.push_back(static_cast<uint8_t>(0xF8 | (frame.reservedSyncBit ? 2 : 0) |
                                          (frame.variableBlockSize ? 1 : 0)));
    header.push_back(static_cast<uint8_t>((blockCode << 4) | rateCode));
    header.push_back(
        static_cast<uint8_t>((channelCode << 4) | (sizeCode << 1) | (frame.reservedHeaderBit ? 1 : 0)));
    PutCodedNumber(header, frame.number, frame.numberBytes);
    // The extra bytes follow from the code actually written, forced or derived, with the block
    // size before the rate. Storing the size less one lets 65536 fit two bytes as 0xFFFF.
    if (blockCode == 6) PutBigEndian(header, headerBlockSize - 1, 1);
    if (blockCode == 7) PutBigEndian(header, headerBlockSize - 1, 2);
    if (rateCode == 12) PutBigEndian(header, frame.sampleRate / 1000, 1);
    if (rateCode == 13) PutBigEndian(header, frame.sampleRate, 2);
    if (rateCode == 14) PutBigEndian(header, frame.sampleRate / 10, 2);
    // XOR with a non-zero constant is certain to change the value, so badCrc8 cannot match by
    // chance.
    header.push_back(
        static_cast<uint8_t>(HeaderCrc8(header.data(), header.size()) ^ (frame.badCrc8 ? 0x5A : 0)));

    BitWriter out;
    // The header consists of whole bytes, so the subframes start on a byte boundary and the frame
    // CRC covers it as well.
    out.Bytes() = header;
    const auto signals = Decorrelate(channels, channelCode);
    const uint32_t side = SideChannel(channelCode);
    for (uint32_t ch = 0; ch < signals.size(); ++ch) {
        SubframePlan shape = ch < frame.subframes.size() ? frame.subframes[ch] : SubframePlan{};
        WriteSubframe(out, shape, signals[ch], frame.bitsPerSample + (ch == side ? 1 : 0));
    }
    // The CRC-16 runs over everything from the sync code to the zero padding, so the alignment has
    // to come first.
    out.AlignToByte();
    std::vector<uint8_t> bytes = std::move(out.Bytes());
    uint16_t crc = FrameCrc16(bytes.data(), bytes.size()) ^ (frame.badCrc16 ? 0x4321 : 0);
    PutBigEndian(bytes, crc, 2);
    return bytes;
}

std::vector<uint8_t> WriteStreamHeader(const StreamInfo& info,
                                       const std::vector<MetadataBlock>& others) {
    std::vector<uint8_t> out = {'f', 'L', 'a', 'C'};
    // The top bit of the type byte marks the last metadata block, and the 24-bit length leaves out
    // these four bytes.
    auto blockHeader = [&](uint32_t type, size_t length, bool last) {
        out.push_back(static_cast<uint8_t>((last ? 0x80 : 0) | type));
        PutBigEndian(out, length, 3);
    };
    blockHeader(0, 34, others.empty());
    PutBigEndian(out, info.minBlockSize, 2);
    PutBigEndian(out, info.maxBlockSize, 2);
    PutBigEndian(out, info.minFrameSize, 3);
    PutBigEndian(out, info.maxFrameSize, 3);
    // Four fields fill 64 bits: 20 for the rate, 3 for channels less one, 5 for bits per sample
    // less one and 36 for the sample count. 16-bit stereo stores 1 and 15 in the small ones.
    uint64_t packed = (uint64_t{info.sampleRate} << 44) | (uint64_t{info.channels - 1} << 41) |
                      (uint64_t{info.bitsPerSample - 1} << 36) | (info.totalSamples & 0xFFFFFFFFFull);
    PutBigEndian(out, packed, 8);
    out.insert(out.end(), std::begin(info.md5), std::end(info.md5));
    for (size_t i = 0; i < others.size(); ++i) {
        blockHeader(others[i].type, others[i].data.size(), i + 1 == others.size());
        out.insert(out.end(), others[i].data.begin(), others[i].data.end());
    }
    return out;
}

std::vector<uint8_t> VorbisComment(const std::string& vendor, const std::vector<std::string>& comments) {
    std::vector<uint8_t> out;
    // Vorbis comments keep their lengths and their count in little-endian order, unlike the other
    // metadata written here, so PutBigEndian does not serve.
    auto putLittle32 = [&](size_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto putString = [&](const std::string& s) {
        putLittle32(s.size());
        out.insert(out.end(), s.begin(), s.end());
    };
    putString(vendor);
    putLittle32(comments.size());
    for (const auto& c : comments) putString(c);
    return out;
}

std::vector<uint8_t> EncodedStream::Frames() const {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

EncodedStream EncodeStream(const Channels& signal, const EncodeOptions& options) {
    EncodedStream result;
    const size_t total = signal.empty() ? 0 : signal[0].size();
    StreamInfo& info = result.info;
    info.sampleRate = options.sampleRate;
    info.channels = static_cast<uint32_t>(signal.size());
    info.bitsPerSample = options.bitsPerSample;
    info.totalSamples = total;
    // The minima start at the largest value so that the first frame replaces them; without frames
    // they are set to 0 at the end.
    info.minBlockSize = UINT32_MAX;
    info.minFrameSize = UINT32_MAX;
    size_t first = 0;
    for (uint32_t index = 0; first < total; ++index) {
        // The sizes are used in turn and the last block is cut to what remains: 10000 samples at
        // 4096 give 4096, 4096 and 1808. The list must not be empty, as its size is the divisor.
        uint32_t size = options.blockSizes[index % options.blockSizes.size()];
        size = static_cast<uint32_t>(std::min<size_t>(size, total - first));
        Channels block;
        for (const auto& c : signal) block.emplace_back(c.begin() + first, c.begin() + first + size);
        FramePlan frame;
        frame.variableBlockSize = options.variableBlockSize;
        // Variable blocking numbers a frame by its first sample, fixed blocking by its index: the
        // third block of 4096 carries 8192 or 2.
        frame.number = options.variableBlockSize ? first : index;
        frame.sampleRate = options.sampleRate;
        frame.bitsPerSample = options.bitsPerSample;
        frame.channelCode = options.channelCode;
        SubframePlan automatic;
        automatic.order = options.maxLpcOrder;
        automatic.wastedBits = AUTO;
        frame.subframes.assign(signal.size(), automatic);
        // Runs after the defaults are set, so a test can override them, and before the channel
        // code is looked at, so forcing one here also skips the stereo trials.
        if (options.adjust) options.adjust(index, first, size, frame);
        std::vector<uint8_t> bytes;
        if (frame.channelCode == AUTO && signal.size() == 2) {
            // Encodes the block in all four stereo layouts and keeps the shortest. Independent
            // channels (1) come first and so win a tie.
            for (int code : {1, 8, 9, 10}) {
                FramePlan trial = frame;
                trial.channelCode = code;
                std::vector<uint8_t> candidate = WriteFrame(trial, block);
                if (bytes.empty() || candidate.size() < bytes.size()) bytes = std::move(candidate);
            }
        } else {
            bytes = WriteFrame(frame, block);
        }
        bool last = first + size == total;
        // A shorter last block does not lower the minimum, unless it is the only block. The frame
        // sizes below do include the last frame.
        if (!last || index == 0) info.minBlockSize = std::min(info.minBlockSize, size);
        info.maxBlockSize = std::max(info.maxBlockSize, size);
        info.minFrameSize = std::min<uint32_t>(info.minFrameSize, static_cast<uint32_t>(bytes.size()));
        info.maxFrameSize = std::max<uint32_t>(info.maxFrameSize, static_cast<uint32_t>(bytes.size()));
        result.frames.push_back(std::move(bytes));
        first += size;
    }
    if (result.frames.empty()) info.minBlockSize = info.minFrameSize = 0;
    if (options.blockSizes.size() == 1 && !result.frames.empty())
        info.minBlockSize = info.maxBlockSize;  // fixed blocking states its one block size
    // The digest is taken over the original samples, before decorrelation, since that is what a
    // decoder compares its output with.
    std::vector<uint8_t> pcm = NativePcm(signal, options.bitsPerSample);
    const std::array<uint8_t, 16> digest = Md5(pcm.data(), pcm.size());
    std::copy(digest.begin(), digest.end(), std::begin(info.md5));
    return result;
}

std::vector<uint8_t> NativePcm(const Channels& channels, uint32_t bitsPerSample) {
    // Rounds up to whole bytes: 12 bits take 2 and 20 bits take 3. Samples are interleaved and
    // little-endian, with the sign filling the spare bits, so -2 in 12 bits is FE FF.
    const uint32_t bytesPerSample = (bitsPerSample + 7) / 8;
    const size_t n = channels.empty() ? 0 : channels[0].size();
    std::vector<uint8_t> out;
    out.reserve(n * channels.size() * bytesPerSample);
    for (size_t i = 0; i < n; ++i)
        for (const auto& c : channels) {
            uint32_t v = static_cast<uint32_t>(c[i]);
            for (uint32_t b = 0; b < bytesPerSample; ++b)
                out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
    return out;
}

std::vector<uint8_t> S16Pcm(const Channels& channels, uint32_t bitsPerSample) {
    const size_t n = channels.empty() ? 0 : channels[0].size();
    std::vector<uint8_t> out;
    out.reserve(n * channels.size() * 2);
    for (size_t i = 0; i < n; ++i)
        for (const auto& c : channels) {
            // Narrower samples move up to fill 16 bits, and wider ones lose their low bits,
            // rounded down: an 8-bit 1 becomes 256, a 24-bit -1 stays -1.
            uint32_t v = bitsPerSample <= 16
                             ? static_cast<uint32_t>(c[i]) << (16 - bitsPerSample)
                             : static_cast<uint32_t>(ShiftRight(c[i], bitsPerSample - 16));
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    return out;
}

std::array<uint8_t, 16> Md5(const uint8_t* data, size_t size) {
    std::array<uint8_t, 16> digest{};
    unsigned int length = 0;
    static const uint8_t empty = 0;
    // An empty vector may give a null pointer, so empty input is replaced by a valid address; with
    // size 0 the byte there is not hashed.
    if (EVP_Digest(size ? data : &empty, size, digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("EVP_Digest failed");
    return digest;
}

std::string Md5Hex(const uint8_t* data, size_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The high half of each byte comes first, so 0x3F gives "3f".
    for (uint8_t b : Md5(data, size)) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string Md5Hex(const std::vector<uint8_t>& bytes) { return Md5Hex(bytes.data(), bytes.size()); }

namespace {

// Calls visit with the offset of each metadata block header after "fLaC" at `at`, and
// returns the offset behind the last block; SIZE_MAX when a block of the invalid type
// 127 or one running past the end shows a length wrong.
size_t WalkMetadata(const std::vector<uint8_t>& file, size_t at,
                    const std::function<void(size_t)>& visit) {
    size_t pos = at + 4;
    while (pos + 4 <= file.size()) {
        bool last = (file[pos] & 0x80) != 0;
        size_t length = (size_t{file[pos + 1]} << 16) | (size_t{file[pos + 2]} << 8) | file[pos + 3];
        if ((file[pos] & 0x7F) == 127 || pos + 4 + length > file.size()) return SIZE_MAX;
        // The length and the last flag are read before the visit, so the visitor may change the
        // type byte without disturbing the walk. An empty function is allowed.
        if (visit) visit(pos);
        pos += 4 + length;
        if (last) break;
    }
    // A stream that ends without a block marked last stops where no further header fits; the
    // minimum covers a file too short for the marker itself.
    return std::min(pos, file.size());
}

}  // namespace

size_t FirstFrameOffset(const std::vector<uint8_t>& file) {
    size_t pos = 0;
    if (file.size() >= 10 && std::memcmp(file.data(), "ID3", 3) == 0) {
        // ID3 sizes hold seven bits a byte: 00 00 02 01 means 2 * 128 + 1 = 257. The size leaves
        // out the ten-byte tag header, and flag 0x10 announces a footer of ten more.
        size_t size = (size_t{file[6] & 0x7Fu} << 21) | (size_t{file[7] & 0x7Fu} << 14) |
                      (size_t{file[8] & 0x7Fu} << 7) | size_t{file[9] & 0x7Fu};
        pos = 10 + size + ((file[5] & 0x10) ? 10 : 0);
    }
    // Without the marker, the frames are taken to begin right here, behind any tag.
    if (pos + 4 > file.size() || std::memcmp(file.data() + pos, "fLaC", 4) != 0)
        return std::min(pos, file.size());
    // A wrong length: start at the metadata and let the frame sync search skip it.
    const size_t end = WalkMetadata(file, pos, {});
    return end == SIZE_MAX ? pos + 4 : end;
}

std::vector<uint8_t> WithoutSeekTable(std::vector<uint8_t> file) {
    // Turns seek tables (type 3) into padding (type 1) in place and keeps the last flag, so
    // lengths and offsets stay the same. The walk starts at offset 0, so the marker has to be
    // there, with no tag in front.
    WalkMetadata(file, 0, [&file](size_t block) {
        if ((file[block] & 0x7F) == 3) file[block] = static_cast<uint8_t>((file[block] & 0x80) | 1);
    });
    return file;
}

std::vector<uint8_t> WithUnknownTotal(std::vector<uint8_t> file) {
    // fLaC, the STREAMINFO header, then 13 bytes before the low 4 bits of the count.
    file[4 + 4 + 13] &= 0xF0;
    // The 36-bit count fills the low half of byte 21 and the four bytes after it; the high half of
    // byte 21 belongs to the bits per sample and must stay. A count of 0 means unknown in FLAC.
    std::fill(file.begin() + 4 + 4 + 14, file.begin() + 4 + 4 + 18, 0);
    return file;
}

std::vector<uint8_t> WithId3Tag(const std::vector<uint8_t>& file, size_t tagBytes) {
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0};
    // The size goes out in four groups of seven bits, as FirstFrameOffset reads it: 300 becomes 00
    // 00 02 2C. The tag body is all zeros.
    for (int shift = 21; shift >= 0; shift -= 7)
        tagged.push_back(static_cast<uint8_t>((tagBytes >> shift) & 0x7F));
    tagged.resize(10 + tagBytes, 0);
    tagged.insert(tagged.end(), file.begin(), file.end());
    return tagged;
}

std::vector<uint8_t> Frames(const std::vector<uint8_t>& file) {
    // FirstFrameOffset stays within the file, so the range is valid, and empty when nothing
    // follows the metadata.
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(FirstFrameOffset(file)),
                                file.end());
}

std::vector<uint8_t> StreamHeader(const std::vector<uint8_t>& file) {
    const size_t first = FirstFrameOffset(file);
    // Searching forward skips a tag before the marker. The result starts at "fLaC" and is empty
    // when no marker lies before the first frame.
    for (size_t at = 0; at + 4 <= first; ++at) {
        if (std::memcmp(file.data() + at, "fLaC", 4) == 0)
            return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                        file.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return {};
}

StreamInfo ParseStreamInfo(const uint8_t* bytes) {
    // Reads the layout that WriteStreamHeader produces. bytes must point at the block body, behind
    // its four-byte header.
    auto big = [&](size_t at, size_t count) {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
        return value;
    };
    StreamInfo info;
    info.minBlockSize = static_cast<uint32_t>(big(0, 2));
    info.maxBlockSize = static_cast<uint32_t>(big(2, 2));
    info.minFrameSize = static_cast<uint32_t>(big(4, 3));
    info.maxFrameSize = static_cast<uint32_t>(big(7, 3));
    const uint64_t packed = big(10, 8);
    info.sampleRate = static_cast<uint32_t>(packed >> 44);
    // Channels and bits per sample are stored less one, hence the additions.
    info.channels = static_cast<uint32_t>((packed >> 41) & 7) + 1;
    info.bitsPerSample = static_cast<uint32_t>((packed >> 36) & 31) + 1;
    info.totalSamples = packed & 0xFFFFFFFFFull;
    std::copy(bytes + 18, bytes + 34, std::begin(info.md5));
    std::copy(bytes, bytes + STREAMINFO_BYTES, std::begin(info.bytes));
    return info;
}

StreamInfo ReadStreamInfo(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> header = StreamHeader(file);
    // "fLaC", then a STREAMINFO block header (type 0, length 34) and its 34 bytes.
    if (header.size() < 42 || (header[4] & 0x7F) != 0 || header[5] != 0 || header[6] != 0 ||
        header[7] != 34) {
        // Rate, channels and bits of 0 tell the caller that no valid STREAMINFO was found; parsed
        // channels and bits are at least 1.
        StreamInfo none;
        none.sampleRate = none.channels = none.bitsPerSample = 0;
        return none;
    }
    return ParseStreamInfo(header.data() + 8);
}

void FlipBit(std::vector<uint8_t>& bytes, size_t bitPosition) {
    // Position 0 is the top bit of the first byte, the order in which BitWriter fills it: position
    // 10 flips 0x20 in byte 1. at() throws beyond the end.
    bytes.at(bitPosition / 8) ^= static_cast<uint8_t>(0x80u >> (bitPosition % 8));
}

std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, size_t size) {
    // A size beyond the end returns all the bytes.
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
}

std::vector<uint8_t> Inserted(const std::vector<uint8_t>& bytes, size_t position,
                              const std::vector<uint8_t>& junk) {
    // A position beyond the end appends the junk after the last byte.
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + std::min(position, bytes.size()));
    out.insert(out.end(), junk.begin(), junk.end());
    out.insert(out.end(), bytes.begin() + std::min(position, bytes.size()), bytes.end());
    return out;
}

}  // namespace flac_writer
