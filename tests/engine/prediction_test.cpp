// Restoration of FIXED and LPC predicted samples, and the bit-counting helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "prediction.h"

namespace {

constexpr int32_t SENTINEL = 0x5A5A5A5A;

// A channel buffer: warm-up samples, then count positions preset to SENTINEL.
struct Channel {
    std::vector<int32_t> samples;
    uint32_t order;
    Channel(const std::vector<int32_t>& warmup, uint32_t count)
        : samples(warmup), order(static_cast<uint32_t>(warmup.size())) {
        samples.resize(warmup.size() + count, SENTINEL);
    }
    int32_t* x() { return samples.data() + order; }
    std::vector<int32_t> restored() const { return {samples.begin() + order, samples.end()}; }
};

// Direct transcription of the fixed predictors in 64 bits, reduced to 32 bits.
int32_t FixedReference(const int32_t* x, uint32_t order, int32_t r) {
    static constexpr int64_t COEFFS[5][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
    int64_t sum = r;
    for (uint32_t j = 0; j < order; ++j) sum += COEFFS[order][j] * x[-1 - static_cast<int>(j)];
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

// The narrow LPC by its definition: a plain loop in wrapping 32-bit arithmetic.
int32_t LpcNarrowReference(const int32_t* x, const std::vector<int32_t>& c, int32_t shift, int32_t r) {
    uint32_t sum = 0;
    for (size_t j = 0; j < c.size(); ++j) {
        sum += static_cast<uint32_t>(c[j]) * static_cast<uint32_t>(x[-1 - static_cast<int>(j)]);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(r) +
                                static_cast<uint32_t>(static_cast<int32_t>(sum) >> shift));
}

struct FixedCase {
    const char* name;
    std::vector<int32_t> warmup;
    std::vector<int32_t> residual;
    std::vector<int32_t> expected;
};

class FixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedTest, RestoresFromWarmupAndResidual) {
    const FixedCase& c = GetParam();
    Channel ch(c.warmup, static_cast<uint32_t>(c.residual.size()));
    ReconstructFixed(c.residual.data(), static_cast<uint32_t>(c.residual.size()), ch.order, ch.x());
    EXPECT_EQ(ch.restored(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, FixedTest,
                         ::testing::Values(FixedCase{"order0", {}, {5, -3, 7}, {5, -3, 7}},
                                           FixedCase{"order1", {2}, {1, 1, -5}, {3, 4, -1}},
                                           FixedCase{"order2", {10, 20}, {0, 0, 0}, {30, 40, 50}},
                                           FixedCase{"order3", {1, 4, 9}, {0, 0}, {16, 25}},
                                           FixedCase{"order4", {1, 8, 27, 64}, {0}, {125}},
                                           FixedCase{
                                               "order1Wraps", {2147483647}, {1}, {-2147483647 - 1}},
                                           FixedCase{"countZero", {1, 2}, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every order and every count remainder (groups of four, then two, then one) against
// the reference, with values large enough to wrap.
TEST(FixedTest, MatchesReferenceForAllOrdersAndLengths) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (uint32_t order = 0; order <= 4; ++order) {
        for (uint32_t count = 0; count <= 9; ++count) {
            std::vector<int32_t> warmup(order), residual(count);
            for (auto& v : warmup) v = any(rng);
            for (auto& v : residual) v = any(rng);
            Channel ch(warmup, count);
            ReconstructFixed(residual.data(), count, order, ch.x());
            std::vector<int32_t> expected(ch.samples.begin(), ch.samples.begin() + order);
            expected.resize(order + count);
            for (uint32_t i = 0; i < count; ++i) {
                expected[order + i] = FixedReference(expected.data() + order + i, order, residual[i]);
            }
            EXPECT_EQ(ch.samples, expected) << "order " << order << " count " << count;
        }
    }
}

struct LpcCase {
    const char* name;
    bool wide;
    std::vector<int32_t> warmup;  // the last one is the most recent
    std::vector<int32_t> coefficients;
    int32_t shift;
    std::vector<int32_t> residual;
    std::vector<int32_t> expected;  // a stop leaves zeros
};

class LpcTest : public ::testing::TestWithParam<LpcCase> {};

TEST_P(LpcTest, Restores) {
    const LpcCase& c = GetParam();
    Channel ch(c.warmup, static_cast<uint32_t>(c.residual.size()));
    (c.wide ? ReconstructLpcWide : ReconstructLpcNarrow)(
        c.residual.data(), static_cast<uint32_t>(c.residual.size()), c.coefficients.data(), ch.order,
        c.shift, ch.x());
    EXPECT_EQ(ch.restored(), c.expected);
}

constexpr int32_t I32_MIN = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, LpcTest,
    ::testing::Values(
        // Coefficient 0 multiplies the most recent sample.
        LpcCase{"recentFirst", false, {7, 9}, {1, 0}, 0, {0}, {9}},
        LpcCase{"oldestLast", false, {7, 9}, {0, 1}, 0, {0}, {7}},
        LpcCase{"recentFirstWide", true, {7, 9}, {1, 0}, 0, {0}, {9}},
        // The shift is arithmetic: it rounds toward minus infinity.
        LpcCase{"arithmeticShift", false, {-3}, {1}, 1, {0, 0, 0}, {-2, -1, -1}},
        LpcCase{"arithmeticShiftWide", true, {-3}, {1}, 1, {0, 0, 0}, {-2, -1, -1}},
        // The narrow product wraps; the wide one does not.
        LpcCase{"narrowWraps", false, {1073741824}, {2}, 1, {0}, {-1073741824}},
        LpcCase{"wideExact", true, {1073741824}, {2}, 1, {0}, {1073741824}},
        LpcCase{"narrowWrapsBack", false, {1073741824}, {2}, 0, {-1}, {2147483647}},
        // Wide stops where the prediction, or prediction plus residual, leaves 32 bits;
        // the rest of the block is then zero.
        LpcCase{"wideStopsOnPrediction", true, {1073741823}, {2}, 0, {1, 0, 5}, {2147483647, 0, 0}},
        LpcCase{"wideStopsOnSum", true, {2147483647}, {1}, 0, {1, 7}, {0, 0}},
        LpcCase{"wideFitsAtMax", true, {2147483647}, {1}, 0, {0}, {2147483647}},
        LpcCase{"wideFitsAtMin", true, {-2147483647}, {1}, 0, {-1}, {I32_MIN}},
        LpcCase{"wideStopsBeforeResidual", true, {1073741824}, {2}, 0, {-1}, {0}},
        LpcCase{"wideShiftBringsBack", true, {1073741824}, {2}, 1, {-1}, {1073741823}},
        // A negative shift has no meaning: the block is cleared, nothing else written.
        LpcCase{"negativeShift", false, {5}, {1}, -1, {1, 2}, {0, 0}},
        LpcCase{"negativeShiftWide", true, {5}, {1}, -16, {1, 2}, {0, 0}},
        LpcCase{"countZero", false, {5}, {1}, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each order of the narrow loops (the per-order loops 1 to 12 and the shared loop for
// 13 to 32) against the plain reference, with full-range samples that wrap, and the
// wide variant on inputs where its sum fits (where both must agree).
TEST(LpcTest, EveryOrderMatchesReference) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> coefficient(-16384, 16383);
    std::uniform_int_distribution<int32_t> small(-2000, 2000);
    std::uniform_int_distribution<int32_t> shift(0, 15);
    for (uint32_t order = 1; order <= 32; ++order) {
        const uint32_t count = 37;
        std::vector<int32_t> c(order), warmup(order), residual(count);
        for (auto& v : c) v = coefficient(rng);
        for (auto& v : warmup) v = any(rng);
        for (auto& v : residual) v = any(rng);
        const int32_t s = shift(rng);
        Channel narrow(warmup, count);
        ReconstructLpcNarrow(residual.data(), count, c.data(), order, s, narrow.x());
        std::vector<int32_t> expected = warmup;
        expected.resize(order + count);
        for (uint32_t i = 0; i < count; ++i) {
            expected[order + i] = LpcNarrowReference(expected.data() + order + i, c, s, residual[i]);
        }
        EXPECT_EQ(narrow.samples, expected) << "narrow order " << order;

        // 8-bit coefficients and a shift of 12 keep the predictor's gain below 1, so no
        // sum leaves 32 bits and the variants must agree.
        for (auto& v : c) v = v / 128;
        const int32_t damped = 12;
        for (auto& v : warmup) v = small(rng);
        for (auto& v : residual) v = small(rng) / 64;
        Channel n2(warmup, count), w2(warmup, count);
        ReconstructLpcNarrow(residual.data(), count, c.data(), order, damped, n2.x());
        ReconstructLpcWide(residual.data(), count, c.data(), order, damped, w2.x());
        EXPECT_EQ(n2.samples, w2.samples) << "wide order " << order;
    }
}

// The 32-bit restoration is chosen exactly when no sum over in-range history can leave
// 32 bits: sum(|c|) * 2^(width - 1) < 2^31.
TEST(LpcSumFits32Test, BoundsTheSumByTheCoefficientMagnitudes) {
    struct Case {
        std::vector<int32_t> coefficients;
        uint32_t width;
        bool fits;
    };
    const std::vector<int32_t> twelve15Bit = {9000, -4000, 2500, -1200, 800, -500,
                                              300,  -200,  100,  -60,   30,  -10};  // sum 18700
    const Case cases[] = {
        {twelve15Bit, 16, true},   // precision 15, order 12, width 16: 15 + 3 + 16 > 32, yet it fits
        {twelve15Bit, 17, true},   // 18700 * 2^16 < 2^31
        {twelve15Bit, 18, false},  // 18700 * 2^17 >= 2^31
        {{-16384, -16384, -16384, -16384}, 16, false},  // 65536 * 2^15 = 2^31
        {{-16384, -16384, -16384, -16383}, 16, true},   // 65535 * 2^15 < 2^31
        {{-16384}, 18, false},                          // 2^14 * 2^17 = 2^31
        {{16383}, 18, true},
        {{1}, 32, false},  // with 32-bit samples any predictor can leave 32 bits
        {{0, 0}, 32, true},
        {{12345}, 0, true},  // a zero-width subframe holds only zeros
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LpcSumFits32(c.coefficients.data(), static_cast<uint32_t>(c.coefficients.size()), c.width),
            c.fits)
            << "width " << c.width << ", first coefficient " << c.coefficients[0];
    }
}

TEST(BitCountTest, SignedBitWidth) {
    const std::pair<int64_t, uint32_t> cases[] = {{0, 0},
                                                  {-1, 2},
                                                  {1, 2},
                                                  {2, 3},
                                                  {3, 3},
                                                  {4, 4},
                                                  {-2, 2},
                                                  {-3, 3},
                                                  {-4, 3},
                                                  {-5, 4},
                                                  {2147483647, 32},
                                                  {-2147483648LL, 32},
                                                  {2147483648LL, 33},
                                                  {-2147483649LL, 33},
                                                  {1LL << 32, 34},
                                                  {INT64_MIN, 64},
                                                  {INT64_MAX, 64}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(SignedBitWidth(value), expected) << value;
}

}  // namespace
