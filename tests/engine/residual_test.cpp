// The partitioned Rice residual: Rice codes, partitions, escapes and the parameter store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bit_reader.h"
#include "failing_engine_memory.h"
#include "flac_writer.h"
#include "frame_decoder.h"
#include "kernel_table.h"
#include "residual.h"

namespace {

using flac_writer::BitWriter;

uint32_t Fold(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return v < 0 ? ~(u << 1) : u << 1;
}

void PutRice(BitWriter& w, int32_t value, uint32_t p) {
    const uint32_t v = Fold(value);
    w.PutUnary(v >> p);
    w.Put(v & ((1ull << p) - 1), p);
}

// Bytes of w, padded to a whole byte, placed at a given misalignment in storage that
// stays alive with the reader.
struct Window {
    std::vector<uint8_t> storage;
    BitReader reader{};
    Window(BitWriter w, uint32_t misalignment = 0, size_t keepBytes = SIZE_MAX) {
        w.AlignToByte();
        std::vector<uint8_t> bytes = w.Bytes();
        if (keepBytes < bytes.size()) bytes.resize(keepBytes);
        storage.assign(misalignment + bytes.size() + 16, 0xEE);
        std::memcpy(storage.data() + misalignment, bytes.data(), bytes.size());
        // Align the start of storage's data itself to 4 so that misalignment is exact.
        const uint8_t* base = storage.data() + misalignment;
        EXPECT_EQ(BitReaderInit(&reader, base, static_cast<uint32_t>(bytes.size())), 0);
    }
    // A random trial's window of w (whole bytes): misaligned by trial % 4, cut at a random
    // byte in every third trial, its first lead bits read.
    Window(BitWriter w, uint32_t trial, uint32_t lead, std::mt19937& rng)
        : Window(w, trial % 4, trial % 3 == 0 ? 1 + rng() % w.Bytes().size() : w.Bytes().size()) {
        for (uint32_t bit = 0; bit < lead; bit += 32)
            BitReaderReadBits(&reader, std::min(32u, lead - bit));
    }
};

// Rice decoding by its definition: one bit at a time with an end test before each bit.
int RiceBitByBit(BitReader* reader, int32_t* output, uint32_t count, uint32_t p) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t q = 0;
        for (;;) {
            if (reader->atEnd) return DECODE_NEED_DATA;
            if (BitReaderReadBit(reader)) break;
            ++q;
        }
        uint32_t v = q;
        if (p > 0) {
            const uint32_t low = BitReaderReadBits(reader, p);
            if (reader->atEnd) return DECODE_NEED_DATA;
            v = (q << p) | low;
        }
        output[i] = static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u)));
    }
    return DECODE_OK;
}

void ExpectSameReaderState(const BitReader& a, const BitReader& b) {
    EXPECT_EQ(a.currentWord, b.currentWord);
    EXPECT_EQ(a.nextWord, b.nextWord);
    EXPECT_EQ(a.bitsLeft, b.bitsLeft);
    EXPECT_EQ(a.atEnd, b.atEnd);
    EXPECT_EQ(a.nextOffset, b.nextOffset);
    EXPECT_EQ(a.crc16, b.crc16);
    EXPECT_EQ(a.crcFoldedBits, b.crcFoldedBits);
}

// The word-at-a-time decoder against the bit-by-bit definition: same values, same
// result and the same reader state, for quotients that cross one or more words,
// every parameter, every window alignment and windows cut anywhere (end handling).
TEST(RiceValuesTest, MatchesBitByBitDefinition) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 400; ++trial) {
        const uint32_t p = trial % 31;
        const uint32_t count = 1 + rng() % 40;
        BitWriter w;
        const uint32_t lead = rng() % 13;
        w.Put(0, lead);  // start anywhere inside a word
        for (uint32_t i = 0; i < count; ++i) {
            // Mostly short quotients, some runs of several words; the code wraps mod 2^32.
            const uint32_t q = rng() % 8 == 0 ? rng() % 100 : rng() % 4;
            w.PutUnary(q);
            w.Put(rng() & ((1ull << p) - 1), p);
        }
        w.Put(rng() & 1 ? 0xFFFF : 0, 16);
        w.AlignToByte();
        Window fast(w, trial, lead, rng);
        BitReader slow = fast.reader;
        std::vector<int32_t> a(count, 0), b(count, 0);
        const int ra = DecodeRiceValues(&fast.reader, a.data(), count, p);
        const int rb = RiceBitByBit(&slow, b.data(), count, p);
        ASSERT_EQ(ra, rb) << "trial " << trial;
        EXPECT_EQ(a, b) << "trial " << trial;
        ExpectSameReaderState(fast.reader, slow);
        if (::testing::Test::HasFailure()) FAIL() << "trial " << trial;
    }
}

TEST(RiceValuesTest, UnfoldsCodesIncludingExtremes) {
    struct Case {
        uint32_t code;
        int32_t value;
    };
    const Case cases[] = {
        {0, 0}, {1, -1}, {2, 1}, {3, -2}, {0xFFFFFFFEu, 2147483647}, {0xFFFFFFFFu, -2147483647 - 1}};
    for (uint32_t p : {0u, 30u}) {
        for (const Case& c : cases) {
            if (p == 0 && c.code > 3) continue;  // a unary run of 4 billion bits is not useful
            BitWriter w;
            w.PutUnary(c.code >> p);
            w.Put(c.code & ((1ull << p) - 1), p);
            w.Put(0xFF, 8);
            Window win(w);
            int32_t out = 12345;
            ASSERT_EQ(DecodeRiceValues(&win.reader, &out, 1, p), DECODE_OK);
            EXPECT_EQ(out, c.value) << "code " << c.code << " p " << p;
        }
    }
}

// A decoder with only what DecodeResidual reads: the block size and the kernel set.
struct ResidualDecoder {
    FrameDecoder decoder{};
    RicePartitionStore store{};
    explicit ResidualDecoder(uint32_t blockSize, uint32_t kernelSet = FrameDecoderDefaultKernelSet()) {
        decoder.frameHeader.blockSize = blockSize;
        decoder.kernels = KernelTableOf(kernelSet);
        RicePartitionStoreInit(&store);
    }
    ~ResidualDecoder() { RicePartitionStoreRelease(&store); }
};

struct Partition {
    uint32_t parameter;  // the field as written; the escape code writes raw values
    std::vector<int32_t> values;
    uint32_t rawWidth = 0;
};

struct ResidualCase {
    const char* name;
    uint32_t blockSize;
    uint32_t predictorOrder;
    uint32_t partitionOrder;
    bool rice2;
    std::vector<Partition> partitions;
    std::vector<int32_t> expected;
};

BitWriter WritePartitions(const ResidualCase& c) {
    BitWriter w;
    const uint32_t fieldBits = c.rice2 ? 5 : 4;
    const uint32_t escape = c.rice2 ? 31 : 15;
    for (const Partition& part : c.partitions) {
        w.Put(part.parameter, fieldBits);
        if (part.parameter == escape) {
            w.Put(part.rawWidth, 5);
            for (int32_t v : part.values) w.PutSigned(v, part.rawWidth);
        } else {
            for (int32_t v : part.values) PutRice(w, v, part.parameter);
        }
    }
    return w;
}

class ResidualTest : public ::testing::TestWithParam<ResidualCase> {};

TEST_P(ResidualTest, DecodesPartitions) {
    const ResidualCase& c = GetParam();
    BitWriter w = WritePartitions(c);
    const uint64_t bits = w.BitCount();
    w.Put(0xABCD, 16);  // whatever follows the residual
    Window win(w, 1);
    ResidualDecoder d(c.blockSize);
    std::vector<int32_t> residual(c.blockSize, 0x5A5A5A5A);
    ASSERT_EQ(DecodeResidual(&d.decoder, &win.reader, c.predictorOrder, c.partitionOrder, &d.store,
                             residual.data(), c.rice2),
              DECODE_OK);
    residual.resize(c.blockSize - c.predictorOrder);
    EXPECT_EQ(residual, c.expected);
    EXPECT_EQ(BitReaderBitsConsumed(&win.reader), bits);
    for (size_t i = 0; i < c.partitions.size(); ++i) {
        EXPECT_EQ(d.store.parameters[i], c.partitions[i].parameter);
        EXPECT_EQ(d.store.rawBits[i], c.partitions[i].rawWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResidualTest,
    ::testing::Values(
        ResidualCase{
            "onePartition", 8, 2, 0, false, {{3, {1, -1, 20, -20, 0, 7}}}, {1, -1, 20, -20, 0, 7}},
        ResidualCase{
            "fourPartitionsFirstShortened",
            16,
            1,
            2,
            false,
            {{0, {0, -1, 1}}, {2, {5, -6, 7, 8}}, {15, {-64, 63, 0, -1}, 7}, {14, {100000, 0, -3, 9}}},
            {0, -1, 1, 5, -6, 7, 8, -64, 63, 0, -1, 100000, 0, -3, 9}},
        ResidualCase{"escapeOfWidthZeroGivesZeros",
                     8,
                     0,
                     1,
                     false,
                     {{15, {0, 0, 0, 0}, 0}, {1, {2, -2, 3, -3}}},
                     {0, 0, 0, 0, 2, -2, 3, -3}},
        ResidualCase{"rice2Parameter15IsOrdinary",
                     4,
                     0,
                     0,
                     true,
                     {{15, {1 << 20, -(1 << 20), 5, -5}}},
                     {1 << 20, -(1 << 20), 5, -5}},
        ResidualCase{"rice2EscapeIs31",
                     4,
                     1,
                     0,
                     true,
                     {{31, {-(1 << 30), (1 << 30) - 1, -5}, 31}},
                     {-(1 << 30), (1 << 30) - 1, -5}},
        // 17 samples in 4 partitions of 4: the last value is outside every partition.
        ResidualCase{"tailPastLastPartitionIsZero",
                     17,
                     2,
                     2,
                     false,
                     {{1, {1, 2}}, {1, {3, 4, 5, 6}}, {1, {7, 8, 9, 10}}, {1, {11, 12, 13, 14}}},
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}},
        ResidualCase{"predictorOrderEqualsBlockSize", 4, 4, 0, false, {{0, {}}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResidualErrorCase {
    const char* name;
    uint32_t blockSize;
    uint32_t predictorOrder;
    uint32_t partitionOrder;
    size_t keepBytes;  // the window is cut here
    int expected;
};

class ResidualErrorTest : public ::testing::TestWithParam<ResidualErrorCase> {};

TEST_P(ResidualErrorTest, Rejects) {
    const ResidualErrorCase& c = GetParam();
    // A valid residual for the layout when one exists (parameter 2, values 1, escaped
    // partitions with width 9 after the first); the cases cut it or break the layout.
    BitWriter w;
    const uint32_t partitions = 1u << c.partitionOrder;
    for (uint32_t i = 0; i < partitions; ++i) {
        const uint32_t size = c.partitionOrder ? c.blockSize >> c.partitionOrder : c.blockSize;
        const uint32_t count = i == 0 ? size - std::min(size, c.predictorOrder) : size;
        if (i == 0) {
            w.Put(2, 4);
            for (uint32_t k = 0; k < count; ++k) PutRice(w, 1, 2);
        } else {
            w.Put(15, 4);
            w.Put(9, 5);
            for (uint32_t k = 0; k < count; ++k) w.PutSigned(-3, 9);
        }
    }
    Window win(w, 0, c.keepBytes);
    ResidualDecoder d(c.blockSize);
    std::vector<int32_t> residual(c.blockSize);
    EXPECT_EQ(DecodeResidual(&d.decoder, &win.reader, c.predictorOrder, c.partitionOrder, &d.store,
                             residual.data(), false),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResidualErrorTest,
    ::testing::Values(ResidualErrorCase{"orderAboveBlockSize", 4, 5, 0, SIZE_MAX, DECODE_BAD_FRAME},
                      ResidualErrorCase{"firstPartitionBelowOrder", 16, 5, 2, SIZE_MAX,
                                        DECODE_BAD_FRAME},
                      ResidualErrorCase{"cutInRiceCodes", 64, 2, 0, 3, DECODE_NEED_DATA},
                      ResidualErrorCase{"cutInEscapedValues", 64, 2, 1, 14, DECODE_NEED_DATA},
                      ResidualErrorCase{"cutInParameter", 64, 2, 3, 3, DECODE_NEED_DATA}),
    [](const auto& info) { return std::string(info.param.name); });

// DecodeResidual's fast path (the window's bytes read into a word-wide cache, the CRC-16
// taken behind it) against the residual read bit by bit with an end test before each
// bit: the same result, values, store entries and reader state, CRC-16 included, for
// residuals long enough to take the fast path, starting anywhere in a word, with
// parameters 0 to 30, escaped partitions, quotients longer than the cache, and windows
// cut anywhere (where the fast path hands over to the careful one).
int ResidualBitByBit(BitReader* reader, uint32_t blockSize, uint32_t predictorOrder,
                     uint32_t partitionOrder, bool rice2, std::vector<uint32_t>& parameters,
                     std::vector<uint32_t>& rawBits, int32_t* out) {
    const uint32_t fieldBits = rice2 ? 5 : 4, escape = rice2 ? 31 : 15;
    const uint32_t partitionSize = partitionOrder > 0 ? blockSize >> partitionOrder : blockSize;
    for (uint32_t i = 0; i < (1u << partitionOrder); ++i) {
        const uint32_t parameter = BitReaderReadBits(reader, fieldBits);
        if (reader->atEnd) return DECODE_NEED_DATA;
        parameters[i] = parameter;
        rawBits[i] = parameter < escape ? 0 : BitReaderReadBits(reader, 5);
        const uint32_t count = i == 0 ? partitionSize - predictorOrder : partitionSize;
        for (uint32_t k = 0; k < count; ++k) {
            if (parameter < escape) {
                const int result = RiceBitByBit(reader, out, 1, parameter);
                if (result != DECODE_OK) return result;
            } else {
                if (reader->atEnd) return DECODE_NEED_DATA;
                *out = BitReaderReadSigned(reader, rawBits[i]);
            }
            ++out;
        }
    }
    return DECODE_OK;
}

// Each kernel set reads the residual's fast path itself (the AVX2 one built with BMI2
// and LZCNT): every set the processor has is tested.
std::vector<uint32_t> AvailableKernelSets() {
    std::vector<uint32_t> sets;
    for (uint32_t set = 0; set < KERNEL_SET_COUNT; ++set)
        if (FrameDecoderKernelSetAvailable(set)) sets.push_back(set);
    return sets;
}

TEST(ResidualTest, FastPathMatchesBitByBitReading) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 1000; ++trial) {
        const uint32_t kernelSet = AvailableKernelSets()[trial % AvailableKernelSets().size()];
        const bool rice2 = trial % 2 == 1;
        const uint32_t partitionOrder = rng() % 6, predictorOrder = rng() % 9;
        const uint32_t blockSize =
            std::max<uint32_t>(predictorOrder << partitionOrder, 64 + rng() % 2000);
        const uint32_t escape = rice2 ? 31 : 15;
        const uint32_t partitionSize = partitionOrder > 0 ? blockSize >> partitionOrder : blockSize;
        BitWriter w;
        // Behind a frame's header and warm-ups, anywhere inside a word.
        const uint32_t lead = 96 + rng() % 32;
        for (uint32_t bit = 0; bit < lead; bit += 32) w.Put(rng(), std::min(32u, lead - bit));
        for (uint32_t i = 0; i < (1u << partitionOrder); ++i) {
            const uint32_t count = i == 0 ? partitionSize - predictorOrder : partitionSize;
            const uint32_t parameter =
                rng() % 5 == 0 ? escape : (rng() % 3 == 0 ? 0 : rng() % (rice2 ? 31 : 15));
            w.Put(parameter, rice2 ? 5 : 4);
            const uint32_t width = parameter == escape ? rng() % 32 : 0;
            if (parameter == escape) w.Put(width, 5);
            for (uint32_t k = 0; k < count; ++k) {
                if (parameter == escape) {
                    w.Put(rng(), width);
                } else {
                    // Mostly short quotients, now and then one longer than the cache.
                    const uint32_t q = rng() % 64 == 0 ? 50 + rng() % 90 : rng() % 4;
                    w.PutUnary(q);
                    w.Put(rng() & ((1ull << parameter) - 1), parameter);
                }
            }
        }
        w.Put(rng() & 0xFFFF, 16);
        w.AlignToByte();
        Window fast(w, trial, lead, rng);
        BitReader slow = fast.reader;
        ResidualDecoder d(blockSize, kernelSet);
        std::vector<int32_t> a(blockSize, 0), b(blockSize, 0);
        std::vector<uint32_t> parameters(1u << partitionOrder), rawBits(1u << partitionOrder);
        const int ra = DecodeResidual(&d.decoder, &fast.reader, predictorOrder, partitionOrder, &d.store,
                                      a.data(), rice2);
        const int rb = ResidualBitByBit(&slow, blockSize, predictorOrder, partitionOrder, rice2,
                                        parameters, rawBits, b.data());
        ASSERT_EQ(ra, rb) << "trial " << trial;
        if (ra == DECODE_OK) {
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + (blockSize - predictorOrder), b.begin()));
            for (uint32_t i = 0; i < (1u << partitionOrder); ++i) {
                EXPECT_EQ(d.store.parameters[i], parameters[i]);
                EXPECT_EQ(d.store.rawBits[i], rawBits[i]);
            }
        }
        ExpectSameReaderState(fast.reader, slow);
        if (::testing::Test::HasFailure()) FAIL() << "trial " << trial;
    }
}

// A residual that the fast path reads to its end, whose last code is a parameter-0 code:
// at some starting bit it ends on a word's end, where bit-by-bit reading leaves the
// reader on that word (its CRC-16 not yet folded), and so must the fast path.
TEST(ResidualTest, FastPathEndsLikeBitByBitReadingAfterAParameterZeroCode) {
    std::mt19937 rng(5);
    std::vector<uint32_t> values(300);
    for (uint32_t& v : values) v = rng() % 3;
    for (uint32_t lead = 96; lead < 96 + 32 * static_cast<uint32_t>(AvailableKernelSets().size());
         ++lead) {
        const uint32_t kernelSet = AvailableKernelSets()[(lead - 96) / 32];
        BitWriter w;
        const uint32_t bits = 96 + lead % 32;
        for (uint32_t bit = 0; bit < bits; bit += 32) w.Put(0x12345678, std::min(32u, bits - bit));
        w.Put(0, 4);  // one partition, parameter 0
        for (uint32_t v : values) w.PutUnary(v);
        for (int i = 0; i < 10; ++i) w.Put(0xA5A5A5A5, 32);  // more than the fast path leaves
        Window fast(w);
        for (uint32_t bit = 0; bit < bits; bit += 32)
            BitReaderReadBits(&fast.reader, std::min(32u, bits - bit));
        BitReader slow = fast.reader;
        ResidualDecoder d(static_cast<uint32_t>(values.size()), kernelSet);
        std::vector<int32_t> a(values.size()), b(values.size());
        std::vector<uint32_t> parameters(1), rawBits(1);
        ASSERT_EQ(DecodeResidual(&d.decoder, &fast.reader, 0, 0, &d.store, a.data(), false), DECODE_OK);
        ASSERT_EQ(ResidualBitByBit(&slow, static_cast<uint32_t>(values.size()), 0, 0, false, parameters,
                                   rawBits, b.data()),
                  DECODE_OK);
        EXPECT_EQ(a, b);
        ExpectSameReaderState(fast.reader, slow);
        if (::testing::Test::HasFailure()) FAIL() << "lead " << lead;
    }
}

TEST(RicePartitionStoreTest, GrowsOnlyAndKeepsLargerStorage) {
    failing_engine_memory::Reset();
    const long outstanding = failing_engine_memory::Outstanding();
    RicePartitionStore store;
    RicePartitionStoreInit(&store);
    ASSERT_TRUE(RicePartitionStoreReserve(&store, 6));
    EXPECT_EQ(store.capacityOrder, 6u);
    ASSERT_TRUE(RicePartitionStoreReserve(&store, 15));
    EXPECT_EQ(store.capacityOrder, 15u);
    store.parameters[32767] = 1;  // 32768 entries per array
    EXPECT_EQ(store.rawBits[32767], 0u);
    const uint32_t* parameters = store.parameters;
    const long allocations = failing_engine_memory::Count();
    ASSERT_TRUE(RicePartitionStoreReserve(&store, 7));
    EXPECT_EQ(store.parameters, parameters);
    EXPECT_EQ(failing_engine_memory::Count(), allocations);
    RicePartitionStoreRelease(&store);
    EXPECT_EQ(store.parameters, nullptr);
    EXPECT_EQ(store.capacityOrder, 0u);
    EXPECT_EQ(failing_engine_memory::Outstanding(), outstanding);
}

// Either allocation failing leaves the store empty; the residual reports no memory,
// and the next reservation allocates again.
TEST(RicePartitionStoreTest, FailedAllocationLeavesStoreEmpty) {
    for (long failing : {0L, 1L}) {
        const long outstanding = failing_engine_memory::Outstanding();
        failing_engine_memory::FailOnly(failing);
        BitWriter w;
        w.Put(0, 4);
        w.PutUnary(0);
        Window win(w);
        ResidualDecoder d(1);
        int32_t value = 0;
        EXPECT_EQ(DecodeResidual(&d.decoder, &win.reader, 0, 0, &d.store, &value, false),
                  DECODE_NO_MEMORY);
        EXPECT_EQ(d.store.parameters, nullptr);
        EXPECT_EQ(d.store.rawBits, nullptr);
        EXPECT_EQ(d.store.capacityOrder, 0u);
        EXPECT_EQ(failing_engine_memory::Outstanding(), outstanding);
        failing_engine_memory::Reset();
        EXPECT_TRUE(RicePartitionStoreReserve(&d.store, 6));
    }
}

}  // namespace
