// The kernel sets: each loop of each set against the scalar set on random data, the
// test bench decoded whole with each set, and the choice of a decoder's set. Sets this
// processor lacks are reported as skipped.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "kernel_differential.h"
#include "stream_feed.h"
#include "testbench.h"

namespace {

// Both parameterized suites below take their sets from this list, so a new set is tested by them
// only once it is added here.
const uint32_t ALL_SETS[] = {KERNEL_SET_SCALAR, KERNEL_SET_SSE2, KERNEL_SET_SSE41, KERNEL_SET_AVX2};

std::string SetName(uint32_t set) { return FrameDecoderKernelSetName(set); }

// A macro and not a function, since GTEST_SKIP returns from the function it stands in: from a
// helper, the test body would run on.
#define SKIP_UNLESS_AVAILABLE(set) \
    if (!FrameDecoderKernelSetAvailable(set)) GTEST_SKIP() << SetName(set) << " is not available here"

class KernelSet : public ::testing::TestWithParam<uint32_t> {};

TEST_P(KernelSet, EveryLoopMatchesTheScalarSet) {
    SKIP_UNLESS_AVAILABLE(GetParam());
    // An empty text means agreement; otherwise the failure message shows the text. The arguments
    // are fixed for a set, so a failing call can be repeated unchanged.
    EXPECT_EQ(kernel_differential::Compare(GetParam(), 20240601u + GetParam(), 3000), "");
}

// A decoder takes the set it is given, or keeps its own.
TEST_P(KernelSet, IsSelectedOnlyWhereAvailable) {
    FrameDecoder* decoder = FrameDecoderCreate();
    ASSERT_NE(decoder, nullptr);
    // Kept to show that a refused selection leaves the decoder's set as it was.
    const uint32_t before = decoder->kernelSet;
    const int result = FrameDecoderSelectKernels(decoder, GetParam());
    // A missing set is not skipped here, because the refusal can only be checked where the set is
    // missing.
    if (FrameDecoderKernelSetAvailable(GetParam())) {
        EXPECT_EQ(result, DECODE_OK);
        EXPECT_EQ(decoder->kernelSet, GetParam());
    } else {
        EXPECT_EQ(result, DECODE_INVALID);
        EXPECT_EQ(decoder->kernelSet, before);
    }
    FrameDecoderDestroy(decoder);
}

INSTANTIATE_TEST_SUITE_P(Sets, KernelSet, ::testing::ValuesIn(ALL_SETS),
                         [](const auto& info) { return SetName(info.param); });

TEST(KernelSets, ScalarIsAlwaysThereAndANewDecoderTakesTheDefault) {
    EXPECT_TRUE(FrameDecoderKernelSetAvailable(KERNEL_SET_SCALAR));
    // KERNEL_SET_COUNT serves as a set that does not exist: unavailable, refused on selection and
    // named "unknown".
    EXPECT_FALSE(FrameDecoderKernelSetAvailable(KERNEL_SET_COUNT));
    FrameDecoder* decoder = FrameDecoderCreate();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->kernelSet, FrameDecoderDefaultKernelSet());
    EXPECT_EQ(FrameDecoderSelectKernels(decoder, KERNEL_SET_COUNT), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderSelectKernels(nullptr, KERNEL_SET_SCALAR), DECODE_INVALID);
    EXPECT_EQ(SetName(KERNEL_SET_COUNT), "unknown");
    FrameDecoderDestroy(decoder);
}

// Every subset file of the test bench at native depth and at 16 bits, with each set.
class TestBenchWithSet : public ::testing::TestWithParam<std::tuple<testbench::Entry, uint32_t>> {};

TEST_P(TestBenchWithSet, DecodesToTheReferenceDigests) {
    const auto& [entry, set] = GetParam();
    SKIP_UNLESS_AVAILABLE(set);
    const std::vector<uint8_t> file = testbench::ReadFile(entry.path);
    ASSERT_FALSE(file.empty());
    // Decoding begins at the first frame. The length passed below is shortened by the same offset,
    // which keeps it within the buffer.
    const size_t start = flac_writer::FirstFrameOffset(file);
    // Only these two formats have a digest in the test bench's entries; the next test covers the
    // other layouts.
    for (const uint32_t format : {PCM_FORMAT_NATIVE, PCM_FORMAT_S16}) {
        const stream_feed::Result decoded = stream_feed::Decode(
            file.data() + start, file.size() - start, file.size(), format, 256 * 1024, {0, 0}, set);
        ASSERT_FALSE(decoded.failed);
        EXPECT_EQ(flac_writer::Md5Hex(decoded.pcm),
                  format == PCM_FORMAT_NATIVE ? entry.nativeMd5 : entry.s16Md5);
    }
}

// The left-justified and float layouts of every subset file with each set, against the
// scalar set's (they have no reference digests of their own).
TEST_P(TestBenchWithSet, WritesTheOtherLayoutsAsTheScalarSetDoes) {
    const auto& [entry, set] = GetParam();
    SKIP_UNLESS_AVAILABLE(set);
    if (set == KERNEL_SET_SCALAR) GTEST_SKIP() << "the scalar set is the reference";
    const std::vector<uint8_t> file = testbench::ReadFile(entry.path);
    ASSERT_FALSE(file.empty());
    const size_t start = flac_writer::FirstFrameOffset(file);
    for (const uint32_t format : {PCM_FORMAT_LEFT_JUSTIFIED, PCM_FORMAT_FLOAT}) {
        // The two calls differ in the set alone, so a difference in the PCM comes from the
        // kernels.
        const stream_feed::Result expected =
            stream_feed::Decode(file.data() + start, file.size() - start, file.size(), format,
                                256 * 1024, {0, 0}, KERNEL_SET_SCALAR);
        const stream_feed::Result decoded = stream_feed::Decode(
            file.data() + start, file.size() - start, file.size(), format, 256 * 1024, {0, 0}, set);
        ASSERT_FALSE(expected.failed);
        ASSERT_FALSE(decoded.failed);
        // Two empty outputs would compare equal, so the match below counts only with PCM present.
        EXPECT_FALSE(decoded.pcm.empty());
        // Compared inside EXPECT_TRUE, so a mismatch prints the format and not the PCM bytes.
        EXPECT_TRUE(decoded.pcm == expected.pcm) << "format " << format;
    }
}

// Runs while the tests are being registered. Without the test bench it returns no rows, so the
// suite is empty instead of failing on absent files.
std::vector<std::tuple<testbench::Entry, uint32_t>> SubsetWithSets() {
    std::vector<std::tuple<testbench::Entry, uint32_t>> rows;
    if (!testbench::Available()) return rows;
    for (const testbench::Entry& entry : testbench::Manifest("subset/"))
        for (uint32_t set : ALL_SETS) rows.emplace_back(entry, set);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Subset, TestBenchWithSet, ::testing::ValuesIn(SubsetWithSets()),
                         [](const auto& info) {
                             // Drops the seven characters of "subset/", the prefix asked of the
                             // manifest, and adds the set's name because each file appears once
                             // for each set.
                             std::string name = std::get<0>(info.param).path.substr(7) + "_" +
                                                SetName(std::get<1>(info.param));
                             // GoogleTest accepts only letters, digits and underscores here, so "a
                             // b.flac" becomes "a_b_flac". Names must also stay unique: two paths
                             // that differ only in punctuation would collide. The cast matters
                             // because isalnum is undefined for negative char values.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });
// Needed for the case of no rows, since GoogleTest otherwise reports a parameterized suite without
// instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TestBenchWithSet);

}  // namespace
