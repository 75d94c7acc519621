/*
 * Runs a kernel set and the scalar set on the same random input and reports the first difference
 * as text, or an empty string when they agree. Compare seeds one generator and hands it to six
 * comparisons per trial; each draws a case, gives both sets equal data and checks what they wrote
 * or returned. Several outputs end in sentinel values that both runs must leave alike, which
 * exposes writes past the end. The draws do not depend on kernel results, so a seed gives every
 * set the same cases.
 */
#include "kernel_differential.h"

#include <cstdint>
#include <random>
#include <vector>

#include "frame_decoder.h"
#include "kernel_table.h"

namespace kernel_differential {
namespace {

constexpr int32_t SENTINEL = 0x5A5A5A5A;
constexpr uint8_t SENTINEL_BYTE = 0xA5;

// Numbers are remainders of the raw engine output, not standard distributions, whose results
// differ between libraries, so a seed repeats its cases everywhere. Below needs n above zero.
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine() % n); }
    int32_t Any() { return static_cast<int32_t>(engine()); }
    int32_t Between(int64_t low, int64_t high) {
        // Both ends are included, and 64-bit arithmetic lets the span reach 2^32. Between(-2, 2)
        // has a span of 5, so a remainder of 4 gives 2.
        const uint64_t span = static_cast<uint64_t>(high - low) + 1;
        return static_cast<int32_t>(low + static_cast<int64_t>(engine() % span));
    }
    // Mostly values of magnitudeBits bits (1 to 32), some anywhere, some at the edges of 32 bits.
    int32_t Sample(uint32_t magnitudeBits) {
        // The 64-bit shift is needed for 32 bits, where half is 2^31. For 17 bits half is 65536,
        // and the default case yields -65536 to 65535.
        const int64_t half = int64_t{1} << (magnitudeBits - 1);
        switch (Below(8)) {
            case 0: return Any();
            case 1: return Below(2) ? INT32_MAX - Between(0, 3) : INT32_MIN + Between(0, 3);
            default: return Between(-half, half - 1);
        }
    }
    // A coefficient of up to 15 bits, at times the extremes.
    int32_t Coefficient() {
        switch (Below(6)) {
            case 0: return -16384;
            case 1: return 16383;
            default: return Between(-16384, 16383);
        }
    }
    // Lengths around every block size of the sets.
    uint32_t Count() { return Below(4) == 0 ? Below(300) : Below(40); }
};

// One channel: order warm-ups, count samples to restore, two sentinels behind them.
struct Channel {
    std::vector<int32_t> samples, residual, coefficients;
    uint32_t order, count;
    int32_t shift;
    // pairOrder sets the number of warm-ups and coefficients; order_ says how many of those
    // coefficients are filled and must not exceed it.
    Channel(Random& random, uint32_t order_, uint32_t count_, uint32_t pairOrder, bool wide)
        : order(pairOrder), count(count_) {
        // Wide channels: 24-bit history and residuals so that most blocks restore, with
        // edge values that stop them; narrow ones: anything, wrapping.
        const uint32_t bits = wide ? 24 : 32;
        // With order 8 and count 20 there are 30 entries: 0 to 7 become history, 8 to 27 are
        // output, and 28 and 29 must keep the sentinel.
        samples.resize(order + count + 2, SENTINEL);
        for (uint32_t i = 0; i < order; ++i) samples[i] = random.Sample(bits);
        residual.resize(count);
        // Residuals are mostly 8 bits narrower than the history: 16 bits for wide channels, 24 for
        // narrow ones.
        for (int32_t& r : residual)
            r = random.Below(16) == 0 ? random.Sample(32) : random.Sample(bits - 8);
        coefficients.assign(pairOrder, 0);
        for (uint32_t j = 0; j < order_; ++j) coefficients[j] = random.Coefficient();
        // One case in three takes a shift from 0 to 31; the others stay within 11 to 15.
        shift =
            random.Below(3) == 0 ? static_cast<int32_t>(random.Below(32)) : 13 + random.Between(-2, 2);
    }
    // The pointers refer to this object's own vectors, so it must outlive the result. The sample
    // pointer skips the warm-ups, which lie at negative offsets from it.
    LpcChannel Run() { return {residual.data(), coefficients.data(), shift, samples.data() + order}; }
};

// What differed: the loop, the trial, and the case's main parameter (the order, the
// stereo assignment or the depth).
std::string Describe(const char* loop, uint32_t trial, const char* what, uint32_t value,
                     uint32_t count) {
    return std::string(loop) + " differs from the scalar set in trial " + std::to_string(trial) + " (" +
           what + " " + std::to_string(value) + ", " + std::to_string(count) + " samples)";
}

bool SamePrefix(const std::vector<int32_t>& a, const std::vector<int32_t>& b, size_t length) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(length), b.begin());
}

std::string CompareLpc(const KernelTable& kernels, Random& random, uint32_t trial) {
    const KernelTable& scalar = SCALAR_KERNELS;
    const uint32_t order = 1 + random.Below(32), count = random.Count();
    const bool wide = random.Below(2) == 0;
    // The copy comes before either Run, so each set restores into its own buffers from identical
    // input.
    Channel a(random, order, count, order, wide), b = a;
    LpcChannel runA = a.Run(), runB = b.Run();
    if (wide) {
        // The returned counts must match as well. With order 4 and a stop after 10 samples, the
        // first 14 entries are compared, warm-ups included.
        const uint32_t expected = scalar.lpcWide(&runA, count, order);
        const uint32_t got = kernels.lpcWide(&runB, count, order);
        // Only the samples before the stop are defined, and nothing behind the block.
        if (got != expected || !SamePrefix(a.samples, b.samples, order + expected) ||
            a.samples[order + count] != b.samples[order + count])
            return Describe("lpcWide", trial, "order", order, count);
    } else {
        scalar.lpcNarrow(&runA, count, order);
        kernels.lpcNarrow(&runB, count, order);
        // Nothing stops early here, so the whole vectors must match, sentinels included.
        if (a.samples != b.samples) return Describe("lpcNarrow", trial, "order", order, count);
    }
    return {};
}

std::string CompareLpcPair(const KernelTable& kernels, Random& random, uint32_t trial) {
    const KernelTable& scalar = SCALAR_KERNELS;
    const uint32_t order = 1 + random.Below(32), count = random.Count();
    const bool wide = random.Below(2) == 0;
    // The pair's order is the higher one; the other channel's coefficients are zero beyond its own.
    Channel first(random, order, count, order, wide);
    // With a pair order of 8 and an own order of 3, coefficients 3 to 7 are zero, yet the channel
    // still has 8 warm-ups, so one loop can serve both channels.
    Channel second(random, 1 + random.Below(order), count, order, wide);
    Channel first2 = first, second2 = second;
    LpcChannel a = first.Run(), b = second.Run(), a2 = first2.Run(), b2 = second2.Run();
    if (wide) {
        const uint32_t expected = scalar.lpcWidePair(&a, &b, count, order);
        const uint32_t got = kernels.lpcWidePair(&a2, &b2, count, order);
        // The pair returns a single count, so both channels are compared up to the same sample.
        if (got != expected || !SamePrefix(first.samples, first2.samples, order + expected) ||
            !SamePrefix(second.samples, second2.samples, order + expected))
            return Describe("lpcWidePair", trial, "order", order, count);
    } else {
        scalar.lpcNarrowPair(&a, &b, count, order);
        kernels.lpcNarrowPair(&a2, &b2, count, order);
        if (first.samples != first2.samples || second.samples != second2.samples)
            return Describe("lpcNarrowPair", trial, "order", order, count);
    }
    return {};
}

std::string CompareStereo(const KernelTable& kernels, Random& random, uint32_t trial) {
    const uint32_t count = random.Count(), assignment = random.Below(4);
    // The kernels work in place, so the input is copied before the first call. The extra last
    // element keeps its sentinel unless a kernel writes past count.
    std::vector<int32_t> ch0(count + 1, SENTINEL), ch1(count + 1, SENTINEL);
    for (uint32_t i = 0; i < count; ++i) {
        ch0[i] = random.Sample(17);
        ch1[i] = random.Sample(17);
    }
    std::vector<int32_t> ch0b = ch0, ch1b = ch1;
    SCALAR_KERNELS.undoStereo(ch0.data(), ch1.data(), count, assignment);
    kernels.undoStereo(ch0b.data(), ch1b.data(), count, assignment);
    if (ch0 != ch0b || ch1 != ch1b)
        return Describe("undoStereo", trial, "assignment", assignment, count);
    return {};
}

std::string ComparePcm(const KernelTable& kernels, Random& random, uint32_t trial) {
    const uint32_t channels = 1 + random.Below(random.Below(2) ? 2 : MAX_CHANNELS);
    const uint32_t count = random.Count(), bits = 4 + random.Below(29);
    std::vector<std::vector<int32_t>> samples(channels, std::vector<int32_t>(count));
    // A quarter of the samples ignore the depth, so both sets must also treat out-of-range values
    // alike.
    for (auto& channel : samples)
        for (int32_t& v : channel) v = random.Below(4) == 0 ? random.Any() : random.Sample(bits);
    const int32_t* pointers[MAX_CHANNELS];
    for (uint32_t ch = 0; ch < channels; ++ch) pointers[ch] = samples[ch].data();
    const size_t s16Bytes = size_t{2} * channels * count;
    std::vector<uint8_t> expected(s16Bytes + 8, SENTINEL_BYTE), got = expected;
    SCALAR_KERNELS.storeS16(pointers, channels, count, bits, expected.data());
    kernels.storeS16(pointers, channels, count, bits, got.data());
    if (expected != got) return Describe("storeS16", trial, "depth", bits, count);

    // A depth of 20 bits takes 3 bytes, and the shift is then either 0 or 24 - 20 = 4. At 16 bits
    // it is 0 either way.
    const uint32_t bytes = (bits + 7) / 8, shift = random.Below(2) ? 8 * bytes - bits : 0;
    const size_t nativeBytes = size_t{bytes} * channels * count;
    std::vector<uint8_t> expectedNative(nativeBytes + 8, SENTINEL_BYTE), gotNative = expectedNative;
    SCALAR_KERNELS.storeNative(pointers, channels, count, bytes, shift, expectedNative.data());
    kernels.storeNative(pointers, channels, count, bytes, shift, gotNative.data());
    if (expectedNative != gotNative) return Describe("storeNative", trial, "depth", bits, count);
    return {};
}

// Bytes with sync pairs and lone 0xFF bytes planted here and there, searched between
// random bounds.
std::string CompareSyncSearch(const KernelTable& kernels, Random& random, uint32_t trial) {
    std::vector<uint8_t> bytes(2 + random.Below(300));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Below(256));
    for (uint32_t planted = random.Below(4); planted > 0; --planted) {
        // The last byte is never picked, so at + 1 stays inside the vector.
        const uint32_t at = random.Below(static_cast<uint32_t>(bytes.size() - 1));
        bytes[at] = 0xFF;
        if (random.Below(3) != 0) bytes[at + 1] = static_cast<uint8_t>(0xF8 + random.Below(2));
    }
    // end is at most the last index, so bytes[end] exists, and from can equal end.
    const uint32_t end = 1 + random.Below(static_cast<uint32_t>(bytes.size() - 1));
    const uint32_t from = random.Below(end + 1);
    if (kernels.lastSyncPair(bytes.data(), from, end) !=
        SCALAR_KERNELS.lastSyncPair(bytes.data(), from, end))
        return Describe("lastSyncPair", trial, "from", from, end);
    return {};
}

// Random bytes of every length around the sets' steps (and well past a few of them), from
// a random register.
std::string CompareCrc16(const KernelTable& kernels, Random& random, uint32_t trial) {
    std::vector<uint8_t> bytes(random.Below(4) == 0 ? random.Below(2000) : random.Below(300));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Below(256));
    const uint32_t crc = random.Below(0x10000);
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    if (kernels.crc16Bytes(crc, bytes.data(), count) !=
        SCALAR_KERNELS.crc16Bytes(crc, bytes.data(), count))
        return Describe("crc16Bytes", trial, "register", crc, count);
    return {};
}

}  // namespace

// A set without a table returns a message, so it counts as a failure and not as agreement. Since
// one generator runs through all comparisons, a failing trial is reproduced by starting again from
// the seed, and adding or reordering comparisons changes the cases a seed yields.
std::string Compare(uint32_t set, uint32_t seed, uint32_t trials) {
    const KernelTable* kernels = KernelTableOf(set);
    if (kernels == nullptr)
        return std::string("no kernel table for set ") + FrameDecoderKernelSetName(set);
    Random random(seed);
    for (uint32_t trial = 0; trial < trials; ++trial) {
        for (auto compare :
             {CompareLpc, CompareLpcPair, CompareStereo, ComparePcm, CompareSyncSearch, CompareCrc16}) {
            std::string difference = compare(*kernels, random, trial);
            if (!difference.empty())
                return std::string(FrameDecoderKernelSetName(set)) + ": " + difference;
        }
    }
    return {};
}

}  // namespace kernel_differential
