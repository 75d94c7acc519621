// The tool's transform loop against the transform linked directly: bit-exact 16-bit
// output for every piece size, continuous output times and durations that add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "byte_source.h"
#include "md5.h"
#include "opened_stream.h"
#include "testbench.h"
#include "transform_decode.h"
#include "transform_driver.h"

namespace {

// Hashes the output instead of keeping it. Each Write extends one running MD5, so the digest
// depends on the bytes and their order, not on how the loop cuts them into pieces.
class DigestSink : public PcmSink {
  public:
    void Write(const uint8_t* data, std::size_t size) override { md5.Update(data, size); }
    Md5 md5;
};

struct LoopResult {
    std::string md5;
    TransformTimeline timeline;
    std::vector<std::string> warnings;
};

// A failed open or a missing transform returns early with an empty md5.
LoopResult DecodeThroughTransform(const std::string& path, uint32_t chunkBytes) {
    OpenedStream stream(path);
    EXPECT_TRUE(stream.HasFrames());
    LoopResult result;
    if (!stream.HasFrames()) return result;
    // The warnings of the opening go in first; the same list is then handed to the decode loop, so
    // one check covers both.
    result.warnings = stream.Warnings();
    // The source begins at the first frame, behind the metadata, which is why the STREAMINFO bytes
    // are passed to the loop separately.
    ByteSource source(stream.Input(), stream.Container().firstFrame.offset);
    const StreamParameters parameters = stream.Parameters();
    PcmLayout layout =
        MakePcmLayout(parameters.sampleRate, parameters.channels, parameters.bitsPerSample, false);

    com_ptr<IMFTransform> transform = NewTransform();
    if (!transform) return result;
    DigestSink sink;
    result.timeline = RunTransformDecode(transform.get(), source, chunkBytes, layout, sink,
                                         result.warnings, stream.StreamInfoBytes());
    // Released before the scope ends: the sink is declared later and would otherwise be destroyed
    // while the transform still exists.
    transform.reset();
    result.md5 = Md5ToHex(sink.md5.Finish());
    return result;
}

class TransformLoopTest : public testing::TestWithParam<testbench::Entry> {};

TEST_P(TransformLoopTest, SixteenBitForEveryPieceSize) {
    REQUIRE_TESTBENCH();
    const testbench::Entry& entry = GetParam();
    // 1000 and 300000 are not powers of two, so their piece boundaries shift against a grid of
    // 4096 bytes.
    for (uint32_t chunk : {1000u, 4096u, 65536u, 300000u}) {
        LoopResult result = DecodeThroughTransform(testbench::Directory() + "/" + entry.path, chunk);
        EXPECT_EQ(result.md5, entry.s16Md5) << "chunk " << chunk;
        EXPECT_EQ(result.timeline.discontinuities, 0u) << "chunk " << chunk;
        EXPECT_EQ(result.timeline.firstTime, 0);
        EXPECT_EQ(result.timeline.outputBytes, entry.s16Bytes);
        for (const std::string& warning : result.warnings)
            ADD_FAILURE() << "chunk " << chunk << ": " << warning;
    }
}

// One-byte input samples, on the files of the smallest frames: the start of each
// stream decodes exactly as it does in large samples.
TEST(TransformLoop, OneByteSamples) {
    REQUIRE_TESTBENCH();
    for (const char* file : {"subset/03-blocksize-16.flac", "subset/04-blocksize-192.flac"}) {
        std::vector<uint8_t> bytes = testbench::ReadFile(file);
        // Cut to 32 KiB, since one-byte samples mean one input per byte. The cut may fall inside a
        // frame.
        bytes.resize(32768);
        std::string path =
            testing::TempDir() + "kv_transform_loop_" + std::to_string(::getpid()) + ".flac";
        {
            // The inner scope closes the file, so its bytes are written out before the path is
            // opened for decoding.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        LoopResult whole = DecodeThroughTransform(path, 65536);
        LoopResult bytewise = DecodeThroughTransform(path, 1);
        std::remove(path.c_str());
        // Without this floor, two runs that both gave no output would compare as equal.
        EXPECT_GT(whole.timeline.outputBytes, 30000u) << file;
        // The file is cut, so the manifest's digest does not apply; the two runs are compared with
        // each other.
        EXPECT_EQ(bytewise.timeline.outputBytes, whole.timeline.outputBytes) << file;
        EXPECT_EQ(bytewise.md5, whole.md5) << file;
        EXPECT_EQ(bytewise.timeline.discontinuities, 0u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Subset, TransformLoopTest, testing::ValuesIn(testbench::Manifest("subset/")));
// With an empty manifest there are no instances, which googletest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TransformLoopTest);

}  // namespace
