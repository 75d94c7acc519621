// The tool's transform loop against the transform linked directly: bit-exact 16-bit
// output for every piece size, continuous output times and durations that add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "byte_source.h"
#include "flac_container.h"
#include "md5.h"
#include "stream_parameters.h"
#include "stream_probe.h"
#include "testbench.h"
#include "transform_decode.h"
#include "transform_driver.h"

namespace {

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

LoopResult DecodeThroughTransform(const std::string& path, uint32_t chunkBytes) {
    ByteSource source(path);
    ContainerLayout container = ReadContainer(source);
    std::optional<FrameHeader> first = ProbeFirstFrame(source, container.streamInfo);
    EXPECT_TRUE(first.has_value());
    LoopResult result;
    if (!first) return result;
    StreamParameters stream = ResolveStreamParameters(container, *first, result.warnings);
    PcmLayout layout = MakePcmLayout(stream.sampleRate, stream.channels, stream.bitsPerSample, false);

    com_ptr<IMFTransform> transform = NewTransform();
    if (!transform) return result;
    DigestSink sink;
    std::vector<uint8_t> streamInfo;
    if (container.streamInfo)
        streamInfo.assign(container.streamInfo->bytes.begin(), container.streamInfo->bytes.end());
    result.timeline = RunTransformDecode(transform.get(), source, chunkBytes, layout, sink,
                                         result.warnings, streamInfo);
    transform.reset();
    result.md5 = Md5ToHex(sink.md5.Finish());
    return result;
}

class TransformLoopTest : public testing::TestWithParam<testbench::Entry> {};

TEST_P(TransformLoopTest, SixteenBitForEveryPieceSize) {
    REQUIRE_TESTBENCH();
    const testbench::Entry& entry = GetParam();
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
        bytes.resize(32768);
        std::string path =
            testing::TempDir() + "kv_transform_loop_" + std::to_string(::getpid()) + ".flac";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        LoopResult whole = DecodeThroughTransform(path, 65536);
        LoopResult bytewise = DecodeThroughTransform(path, 1);
        std::remove(path.c_str());
        EXPECT_GT(whole.timeline.outputBytes, 30000u) << file;
        EXPECT_EQ(bytewise.timeline.outputBytes, whole.timeline.outputBytes) << file;
        EXPECT_EQ(bytewise.md5, whole.md5) << file;
        EXPECT_EQ(bytewise.timeline.discontinuities, 0u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Subset, TransformLoopTest, testing::ValuesIn(testbench::Manifest("subset/")));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TransformLoopTest);

}  // namespace
