// Streams beyond the header's codes through the tool: frames that take their rate and
// depth from STREAMINFO, 32-bit samples and frames larger than the transform's first
// accumulation buffer. The tool hands STREAMINFO to both decode paths, so --verify says
// MD5 OK, --native-depth gives the samples, and the engine and the component give the
// same left-justified 16-bit output; the container reads such frames too, so a range
// starts at the frame seeking finds and a damaged frame shows in the damage report. The
// test bench's 15- and 32-bit files too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "testbench.h"

namespace {

namespace fw = flac_writer;

struct Generated {
    const char* name;
    uint32_t rate, bits, channels, blockSize;
    int channelCode;
    bool verbatim;  // every subframe VERBATIM: 8 x 24-bit x 16,384 samples is 393,232 bytes
};

const Generated kStreams[] = {
    {"rate_code_0_4_bits_mid_side", 705600, 4, 2, 1152, 10, false},
    {"rate_code_0_15_bits_left_side", 705600, 15, 2, 4096, 8, false},
    {"depth_code_0_23_bits_right_side", 44100, 23, 2, 4096, 9, false},
    {"32_bits_mid_side", 48000, 32, 2, 4096, 10, false},
    {"24_bits_8_channels_verbatim_16384", 96000, 24, 8, 16384, fw::AUTO, true},
};

void PrintTo(const Generated& generated, std::ostream* out) { *out << generated.name; }

fw::Channels Signal(uint32_t channels, uint32_t samples, uint32_t bits) {
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    fw::Channels out(channels, std::vector<int32_t>(samples));
    uint32_t noise = 99;
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < samples; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double x = 0.7 * std::sin(0.02 * i + ch) + 0.2 * ((noise >> 8) / 16777216.0 - 0.5);
            out[ch][i] = static_cast<int32_t>(std::llround(x * full));
        }
    return out;
}

class CliEveryDepth : public testing::TestWithParam<Generated> {};

TEST_P(CliEveryDepth, VerifiesAndDecodesOnBothPaths) {
    const Generated& g = GetParam();
    const fw::Channels signal = Signal(g.channels, 2 * g.blockSize + 100, g.bits);
    fw::EncodeOptions options;
    options.sampleRate = g.rate;
    options.bitsPerSample = g.bits;
    options.blockSizes = {g.blockSize};
    options.channelCode = g.channelCode;
    if (g.verbatim) {
        options.adjust = [](uint32_t, uint64_t, uint32_t, fw::FramePlan& frame) {
            for (fw::SubframePlan& subframe : frame.subframes)
                subframe.type = fw::SubframeType::VERBATIM;
        };
    }
    const fw::EncodedStream stream = fw::EncodeStream(signal, options);
    std::vector<uint8_t> file = fw::WriteStreamHeader(stream.info, {});
    const std::vector<uint8_t> frames = stream.Frames();
    file.insert(file.end(), frames.begin(), frames.end());
    const std::string path = ScratchDirectory(g.name) + "/stream.flac";
    WriteBytes(path, file);

    CliRun verify = RunCli({"decode", "--verify", path});
    EXPECT_EQ(verify.exitCode, 0) << verify.errors;
    EXPECT_EQ(std::string(verify.output.begin(), verify.output.end()), "MD5 OK\n") << verify.errors;
    CliRun native = RunCli({"decode", "-q", "--raw", "--native-depth", path, "-o", "-"});
    EXPECT_TRUE(native.output == fw::NativePcm(signal, g.bits)) << native.errors;
    const std::string s16 = Md5Hex(fw::S16Pcm(signal, g.bits));
    for (std::vector<std::string> path16 :
         {std::vector<std::string>{"--engine"}, {}, {"--chunk", "4096"}}) {
        std::vector<std::string> arguments = {"decode", "--raw", path, "-o", "-"};
        arguments.insert(arguments.end(), path16.begin(), path16.end());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
        EXPECT_EQ(Md5Hex(run.output), s16) << (path16.empty() ? "component" : path16.back());
    }

    // A range from inside the second frame, found by seeking, on both paths: exactly the
    // samples of the range.
    const uint64_t micros = ((g.blockSize + 100) * 1000000ull + g.rate - 1) / g.rate;
    char start[32];
    std::snprintf(start, sizeof start, "0.%06llu", static_cast<unsigned long long>(micros));
    const uint64_t first = (micros * g.rate + 999999) / 1000000;
    const uint32_t frameBytes = g.channels * ((g.bits + 7) / 8);
    ASSERT_LT(first, signal[0].size());
    const std::vector<uint8_t> whole = fw::NativePcm(signal, g.bits);
    CliRun range =
        RunCli({"decode", "-q", "--raw", "--native-depth", "--start", start, path, "-o", "-"});
    EXPECT_EQ(range.exitCode, 0) << range.errors;
    EXPECT_TRUE(range.output == std::vector<uint8_t>(whole.begin() + first * frameBytes, whole.end()))
        << "from sample " << first;
    CliRun range16 = RunCli({"decode", "-q", "--raw", "--start", start, path, "-o", "-"});
    const std::vector<uint8_t> s16Pcm = fw::S16Pcm(signal, g.bits);
    EXPECT_TRUE(range16.output ==
                std::vector<uint8_t>(s16Pcm.begin() + first * g.channels * 2, s16Pcm.end()))
        << range16.errors;

    // A frame whose CRC-16 fails is written as silence, and the damage report says so
    // (the tracker's own decoder reads the deferring headers as the decode does).
    options.adjust = [verbatim = g.verbatim](uint32_t index, uint64_t, uint32_t, fw::FramePlan& frame) {
        if (verbatim) {
            for (fw::SubframePlan& subframe : frame.subframes)
                subframe.type = fw::SubframeType::VERBATIM;
        }
        frame.badCrc16 = index == 1;
    };
    const fw::EncodedStream damaged = fw::EncodeStream(signal, options);
    std::vector<uint8_t> damagedFile = fw::WriteStreamHeader(damaged.info, {});
    const std::vector<uint8_t> damagedFrames = damaged.Frames();
    damagedFile.insert(damagedFile.end(), damagedFrames.begin(), damagedFrames.end());
    const std::string damagedPath = ScratchDirectory(g.name) + "/damaged.flac";
    WriteBytes(damagedPath, damagedFile);
    for (std::vector<std::string> path16 : {std::vector<std::string>{"--engine"}, {}}) {
        std::vector<std::string> arguments = {"decode", "--raw", damagedPath, "-o", "/dev/null"};
        arguments.insert(arguments.end(), path16.begin(), path16.end());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_NE(run.errors.find("damaged audio: 1 frame written as silence, 0 bytes skipped"),
                  std::string::npos)
            << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, CliEveryDepth, testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// uncommon/07 (15 bits, from STREAMINFO) gives its manifest values; uncommon/05 (32 bits)
// has no reference decode but verifies against its STREAMINFO MD5, and both paths agree.
TEST(CliEveryDepth, TestBenchFifteenAndThirtyTwoBits) {
    REQUIRE_TESTBENCH();
    for (const char* file :
         {"uncommon/07-15-bit-per-sample.flac", "uncommon/05-32-bit-per-sample.flac"}) {
        SCOPED_TRACE(file);
        const testbench::Entry entry = testbench::Manifest(file).at(0);
        const std::string path = testbench::Directory() + "/" + file;
        CliRun verify = RunCli({"decode", "--verify", path});
        EXPECT_EQ(std::string(verify.output.begin(), verify.output.end()), "MD5 OK\n") << verify.errors;
        CliRun engine = RunCli({"decode", "-q", "--raw", "--engine", path, "-o", "-"});
        CliRun component = RunCli({"decode", "-q", "--raw", path, "-o", "-"});
        EXPECT_EQ(engine.exitCode, 0) << engine.errors;
        EXPECT_EQ(component.exitCode, 0) << component.errors;
        EXPECT_TRUE(engine.output == component.output);
        const fw::StreamInfo info = fw::ReadStreamInfo(testbench::ReadFile(file));
        EXPECT_EQ(engine.output.size(), info.totalSamples * info.channels * 2);
        if (entry.nativeMd5 != "n/a") {
            EXPECT_EQ(
                Md5Hex(RunCli({"decode", "-q", "--raw", "--native-depth", path, "-o", "-"}).output),
                entry.nativeMd5);
            EXPECT_EQ(Md5Hex(component.output), entry.s16Md5);
        }
    }
}

}  // namespace
