// The public test bench, fed to the engine the way the transform feeds it: every subset
// file decodes to its reference digests for several input chunk sizes, and the uncommon
// and faulty files decode to the end without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"
#include "testbench.h"

namespace {

// Called while the tests are being registered, before any of them runs. Without the test bench the
// list is empty, so the suites below get no instances instead of failing on missing files.
std::vector<testbench::Entry> Rows(const std::string& prefix) {
    return testbench::Available() ? testbench::Manifest(prefix) : std::vector<testbench::Entry>{};
}

// Turns a row's path into a test name: the part up to the first slash is dropped, and every
// character but letters and digits becomes an underscore, as GoogleTest requires. "a/b-c.flac"
// gives "b_c_flac". Names must stay distinct, so two paths of one suite may not differ in
// punctuation alone.
std::string RowName(const ::testing::TestParamInfo<testbench::Entry>& info) {
    std::string name = info.param.path.substr(info.param.path.find('/') + 1);
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class Subset : public ::testing::TestWithParam<testbench::Entry> {};

// The digests must not depend on how the input is cut up, so each file is decoded afresh for each
// chunk size and in both output formats. No STREAMINFO values are passed, so the rate and depth
// have to come from the frame headers.
TEST_P(Subset, DecodesToTheReferenceDigestsForEveryChunkSize) {
    const testbench::Entry& e = GetParam();
    const std::vector<uint8_t> file = testbench::ReadFile(e.path);
    ASSERT_FALSE(file.empty());
    // The engine is fed frames only, so the metadata blocks before the first frame are skipped.
    const size_t start = flac_writer::FirstFrameOffset(file);
    std::vector<size_t> chunks = {1000, 4096, 1000000};
    const bool tinyFrames =
        e.path.find("/03-") != std::string::npos || e.path.find("/04-") != std::string::npos;
    // Chunks of one byte stop the input at every possible position, but cost at least one decode
    // call per byte, so only the files picked by these path prefixes get them.
    if (tinyFrames) chunks.push_back(1);
    for (size_t chunk : chunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto native =
            stream_feed::Decode(file.data() + start, file.size() - start, chunk, PCM_FORMAT_NATIVE);
        ASSERT_FALSE(native.failed) << "result " << native.lastResult;
        EXPECT_EQ(flac_writer::Md5Hex(native.pcm), e.nativeMd5);
        auto s16 = stream_feed::Decode(file.data() + start, file.size() - start, chunk, PCM_FORMAT_S16);
        ASSERT_FALSE(s16.failed) << "result " << s16.lastResult;
        // Compared before the digest, so that lost or surplus output can be told from wrong sample
        // values.
        EXPECT_EQ(s16.pcm.size(), e.s16Bytes);
        EXPECT_EQ(flac_writer::Md5Hex(s16.pcm), e.s16Md5);
    }
    // Output windows smaller than a frame and no multiple of a sample frame: frames are
    // written across several calls.
    auto small =
        stream_feed::Decode(file.data() + start, file.size() - start, 4096, PCM_FORMAT_S16, 10001);
    ASSERT_FALSE(small.failed) << "result " << small.lastResult;
    EXPECT_EQ(flac_writer::Md5Hex(small.pcm), e.s16Md5);
}

INSTANTIATE_TEST_SUITE_P(TestBench, Subset, ::testing::ValuesIn(Rows("subset/")), RowName);
// Without the bench the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Subset);

class UncommonAndFaulty : public ::testing::TestWithParam<testbench::Entry> {};

// Only exhausted memory, an invalid call, broken window bounds or a lack of progress count as
// failure here. A rejected frame does not, so damaged files pass as long as the decoder gets to
// the end and any digest known for them matches.
TEST_P(UncommonAndFaulty, DecodesToTheEndWithoutHarm) {
    const testbench::Entry& e = GetParam();
    const std::vector<uint8_t> file = testbench::ReadFile(e.path);
    ASSERT_FALSE(file.empty());
    const size_t start = flac_writer::FirstFrameOffset(file);
    // The rate and depth from STREAMINFO, as a host gives them.
    const flac_writer::StreamInfo info = flac_writer::ReadStreamInfo(file);
    // A FLAC frame header may leave its rate or depth to STREAMINFO, and such frames need these
    // values.
    const StreamDefaults stream = {info.sampleRate, info.bitsPerSample};
    for (size_t chunk : {size_t{4096}, size_t{1000000}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto native = stream_feed::Decode(file.data() + start, file.size() - start, chunk,
                                          PCM_FORMAT_NATIVE, 256 * 1024, stream);
        ASSERT_FALSE(native.failed) << "result " << native.lastResult;
        auto s16 = stream_feed::Decode(file.data() + start, file.size() - start, chunk, PCM_FORMAT_S16,
                                       256 * 1024, stream);
        ASSERT_FALSE(s16.failed) << "result " << s16.lastResult;
        // The manifest's reference digests come first. Failing those, the file's own MD5 is used,
        // unless it is all zeros, which in FLAC means that it was not computed. With neither,
        // reaching the end is the whole test.
        if (e.nativeMd5 != "n/a") {
            EXPECT_EQ(flac_writer::Md5Hex(native.pcm), e.nativeMd5);
            EXPECT_EQ(flac_writer::Md5Hex(s16.pcm), e.s16Md5);
        } else if (e.streaminfoMd5 != "n/a" && e.streaminfoMd5 != std::string(32, '0')) {
            // No reference decode: the samples must at least match their STREAMINFO MD5.
            EXPECT_EQ(flac_writer::Md5Hex(native.pcm), e.streaminfoMd5);
        }
    }
}

// Both groups run through the same test in one suite. RowName drops the directory, so a file name
// may not occur in both.
std::vector<testbench::Entry> UncommonAndFaultyRows() {
    auto rows = Rows("uncommon/");
    auto faulty = Rows("faulty/");
    rows.insert(rows.end(), faulty.begin(), faulty.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(TestBench, UncommonAndFaulty, ::testing::ValuesIn(UncommonAndFaultyRows()),
                         RowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UncommonAndFaulty);

// Guards against an empty suite passing unnoticed: if the bench is there but no row has the
// prefix, the suite above has no instances and only this test fails.
TEST(TestBench, IsPresent) {
    REQUIRE_TESTBENCH();
    EXPECT_FALSE(Rows("subset/").empty());
}

// The sample stream bundled with the project decodes to its STREAMINFO digest and
// carries every subframe type, every stereo assignment and wasted bits.
TEST(BundledSample, DecodesLosslesslyAndCoversEveryCoding) {
    std::string source = __FILE__;
    // Keeps what stands before the last "tests/engine/" in this source file's path, slash
    // included, so the sample's path can be appended directly.
    std::string root = source.substr(0, source.rfind("tests/engine/"));
    const std::vector<uint8_t> file = testbench::ReadFile(root + "samples/kestrelvine-sample.flac");
    // The stream marker takes 4 bytes, the block header 4 and STREAMINFO 34, 42 in all; the digest
    // read below lies in the last 16 of them.
    ASSERT_GT(file.size(), 42u);
    const size_t start = flac_writer::FirstFrameOffset(file);
    auto native = stream_feed::Decode(file.data() + start, file.size() - start, 4096, PCM_FORMAT_NATIVE);
    ASSERT_FALSE(native.failed);
    auto digest = flac_writer::Md5(native.pcm.data(), native.pcm.size());
    // The MD5 starts 18 bytes into STREAMINFO, after the 8 bytes of marker and block header, so it
    // covers bytes 26 to 41 of the file.
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.begin() + 8 + 18));

    // Frame by frame, from the decoder's records.
    FrameDecoder* decoder = FrameDecoderCreate();
    ASSERT_NE(decoder, nullptr);
    std::set<uint32_t> types, fixedOrders, lpcOrders, assignments;
    bool wasted = false, rice2 = false, escaped = false;
    std::vector<uint8_t> output(4);  // one stereo sample frame: each call decodes one frame
    size_t pos = start;
    while (pos < file.size()) {
        InputWindow in{file.data() + pos, static_cast<uint32_t>(file.size() - pos), 0};
        PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
        int r = FrameDecoderDecodeFinal(decoder, &in, &out);
        if (out.written == 0) break;
        // A full window means the frame still has samples to deliver, so the records read below
        // belong to it and not to a later frame.
        ASSERT_EQ(r, DECODE_OUTPUT_FULL);
        assignments.insert(decoder->frameHeader.channelAssignment);
        for (uint32_t ch = 0; ch < decoder->frameHeader.channels; ++ch) {
            const SubframeRecord& s = decoder->subframes[ch];
            types.insert(s.type);
            if (s.type == SUBFRAME_FIXED) fixedOrders.insert(s.params.fixed.order);
            if (s.type == SUBFRAME_LPC) lpcOrders.insert(s.params.lpc.order);
            if (s.type == SUBFRAME_FIXED || s.type == SUBFRAME_LPC) {
                // The type decides which member of params holds the residual's description, so it
                // is tested before each access.
                const uint32_t method = s.type == SUBFRAME_FIXED ? s.params.fixed.residualMethod
                                                                 : s.params.lpc.residualMethod;
                const uint32_t order = s.type == SUBFRAME_FIXED ? s.params.fixed.partitionOrder
                                                                : s.params.lpc.partitionOrder;
                const RicePartitionStore* store =
                    s.type == SUBFRAME_FIXED ? s.params.fixed.riceStore : s.params.lpc.riceStore;
                rice2 = rice2 || method == PARTITIONED_RICE2;
                // The escape code is the parameter field with all bits set: 31 in 5 bits, 15 in 4.
                // A parameter of 15 under PARTITIONED_RICE2 is therefore an ordinary one.
                const uint32_t escape = method == PARTITIONED_RICE2 ? 31 : 15;
                for (uint32_t p = 0; p < (1u << order); ++p)
                    escaped = escaped || store->parameters[p] == escape;
            }
            wasted = wasted || s.wastedBits != 0;
        }
        // Comes after the records have been read. It gives up the rest of the frame's samples, so
        // that the next call starts on the input at the new position instead of delivering them.
        FrameDecoderReset(decoder);
        pos += in.consumed;
    }
    FrameDecoderDestroy(decoder);
    EXPECT_EQ(types,
              (std::set<uint32_t>{SUBFRAME_CONSTANT, SUBFRAME_VERBATIM, SUBFRAME_FIXED, SUBFRAME_LPC}));
    // FIXED has five orders, 0 to 4, and at least four must occur. The four assignments below are
    // plain stereo, left/side, right/side and mid/side.
    EXPECT_GE(fixedOrders.size(), 4u);
    EXPECT_GE(lpcOrders.size(), 4u);
    EXPECT_EQ(assignments.size(), 4u);
    EXPECT_TRUE(wasted);
    EXPECT_TRUE(rice2);
    EXPECT_TRUE(escaped);
}

}  // namespace
