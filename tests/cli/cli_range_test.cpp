// `decode --start --length` as a user runs it: through the component's media source and
// its decoder fed pieces as through the engine, from a pipe (decoded from the start and dropped up to
// the position), WAV sizes exact on a pipe and in a file, a start past the end; `info`'s duration and
// seek table lines; the channel mask a stream names; and the report of damaged audio.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "flac_writer.h"
#include "testbench.h"

namespace {

namespace fw = flac_writer;

std::string BenchPath(const std::string& path) { return testbench::Directory() + "/" + path; }

std::vector<std::string> Raw(const std::string& input, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"decode", "-q", "--raw", input, "-o", "-"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(CliRange, TheSameSamplesOnEveryPath) {
    REQUIRE_TESTBENCH();
    for (const char* file : {"subset/01-blocksize-4096.flac", "subset/25-variable-blocksize-b.flac"}) {
        const std::string path = BenchPath(file);
        // Inside a frame, at sample 1 and at 3 s, from the start, and a range that runs to
        // the end of the stream.
        for (const std::vector<std::string>& range :
             {std::vector<std::string>{"--start", "1.5", "--length", "0.25"},
              {"--start", "0.00002", "--length", "0.05"},
              {"--start", "0:03.000001", "--length", "2"},
              {"--length", "0.1"},
              {"--start", "6.9", "--length", "1"}}) {
            SCOPED_TRACE(std::string(file) + " " + range[1]);
            auto with = [&range](std::vector<std::string> path) {
                path.insert(path.end(), range.begin(), range.end());
                return path;
            };
            const CliRun engine = RunCli(Raw(path, with({"--engine"})));
            ASSERT_EQ(engine.exitCode, 0) << engine.errors;
            ASSERT_GT(engine.output.size(), 0u);
            const CliRun source = RunCli(Raw(path, with({"-v"})));
            EXPECT_EQ(source.exitCode, 0) << source.errors;
            EXPECT_NE(source.errors.find("decode path: the component's media source"), std::string::npos)
                << source.errors;
            EXPECT_EQ(source.output, engine.output);
            const CliRun pieces = RunCli(Raw(path, with({"--chunk", "65536"})));
            EXPECT_EQ(pieces.exitCode, 0) << pieces.errors;
            EXPECT_EQ(pieces.output, engine.output);
            const CliRun piped = RunCliPiped(Raw("-", with({"--engine"})), path);
            EXPECT_EQ(piped.exitCode, 0) << piped.errors;
            EXPECT_EQ(piped.output, engine.output);
        }
    }
}

// The header tells the exact size on a pipe (when the stream's length is known) and in a
// file; a start past the end writes an empty WAV and succeeds.
TEST(CliRange, WavSizesAreExact) {
    REQUIRE_TESTBENCH();
    const std::string path = BenchPath("subset/45-no-total-samples.flac");  // 336410 samples at 48 kHz
    struct Case {
        const char* start;
        const char* length;
        uint32_t samples;
    };
    std::string dir = ScratchDirectory("range_wav");
    for (const Case& c : {Case{"1", "0.5", 24000}, Case{"7", "1", 410}, Case{"7.1", "1", 0}}) {
        SCOPED_TRACE(c.start);
        const CliRun piped = RunCli(
            {"decode", "--engine", "-q", path, "-o", "-", "--start", c.start, "--length", c.length});
        EXPECT_EQ(piped.exitCode, 0) << piped.errors;
        ASSERT_EQ(piped.output.size(), 44u + c.samples * 4);
        EXPECT_EQ(Le32(piped.output, 40), c.samples * 4);
        const CliRun written = RunCli({"decode", "--engine", "-q", "--force", path, "-o",
                                       dir + "/out.wav", "--start", c.start, "--length", c.length});
        EXPECT_EQ(written.exitCode, 0) << written.errors;
        const std::vector<uint8_t> wav = ReadBytes(dir + "/out.wav");
        ASSERT_EQ(wav.size(), 44u + c.samples * 4);
        EXPECT_EQ(Le32(wav, 40), c.samples * 4);
    }
    // From a pipe nothing tells the length in advance; past the end is empty all the same.
    const CliRun past =
        RunCliPiped({"decode", "--engine", "-q", "--raw", "-", "-o", "-", "--start", "9"}, path);
    EXPECT_EQ(past.exitCode, 0) << past.errors;
    EXPECT_TRUE(past.output.empty());
}

TEST(CliRange, InfoTellsTheDurationAndTheSeekTable) {
    REQUIRE_TESTBENCH();
    const std::string path = BenchPath("subset/45-no-total-samples.flac");
    const CliRun file = RunCli({"info", path});
    const std::string text(file.output.begin(), file.output.end());
    EXPECT_NE(text.find("total samples: unknown\nduration: 7.009 s (from the last frame)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("seek table: none\n"), std::string::npos) << text;
    const CliRun pipe = RunCliPiped({"info", "-"}, path);
    const std::string piped(pipe.output.begin(), pipe.output.end());
    EXPECT_NE(piped.find("duration: unknown\n"), std::string::npos) << piped;
}

// Six channels whose VORBIS_COMMENT names their speakers: the native WAV header carries
// that mask; without the tag, the default one.
TEST(CliWav, TheChannelMaskOfTheStream) {
    fw::EncodeOptions options;
    options.maxLpcOrder = 0;
    fw::Channels signal(6, std::vector<int32_t>(3000));
    for (std::size_t ch = 0; ch < 6; ++ch)
        for (std::size_t i = 0; i < 3000; ++i)
            signal[ch][i] = static_cast<int32_t>((i * (ch + 3)) % 500);
    const fw::EncodedStream encoded = fw::EncodeStream(signal, options);
    std::string dir = ScratchDirectory("mask");
    for (bool tagged : {true, false}) {
        std::vector<fw::MetadataBlock> blocks;
        if (tagged)
            blocks.push_back({4, fw::VorbisComment("v", {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F"})});
        std::vector<uint8_t> file = fw::WriteStreamHeader(encoded.info, blocks);
        const std::vector<uint8_t> frames = encoded.Frames();
        file.insert(file.end(), frames.begin(), frames.end());
        WriteBytes(dir + "/six.flac", file);
        const CliRun run = RunCli({"decode", "--native-depth", "-q", dir + "/six.flac", "-o", "-"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_GE(run.output.size(), 44u);
        EXPECT_EQ(Le32(run.output, 40), tagged ? 0x60Fu : 0x3Fu);
    }
}

// Damaged audio is reported (also with -q) and makes the exit code 1; the output is
// written whole: a frame whose CRC-16 fails comes out as silence, a frame whose header
// is broken is skipped.
TEST(CliDamage, ReportsSilencedFramesAndSkippedBytes) {
    fw::EncodeOptions options;
    options.blockSizes = {1152};
    options.maxLpcOrder = 0;
    options.adjust = [](uint32_t index, uint64_t, uint32_t, fw::FramePlan& frame) {
        frame.badCrc16 = index == 7;
    };
    fw::Channels signal(2, std::vector<int32_t>(20 * 1152));
    for (std::size_t i = 0; i < signal[0].size(); ++i) {
        signal[0][i] = static_cast<int32_t>((i * 37) % 2000) - 1000;
        signal[1][i] = static_cast<int32_t>((i * 91) % 3000) - 1500;
    }
    const fw::EncodedStream encoded = fw::EncodeStream(signal, options);
    std::vector<uint8_t> file = fw::WriteStreamHeader(encoded.info, {});
    std::size_t broken = 0;
    for (std::size_t k = 0; k < encoded.frames.size(); ++k) {
        if (k == 12) broken = file.size();
        file.insert(file.end(), encoded.frames[k].begin(), encoded.frames[k].end());
    }
    file[broken + 4] ^= 0x01;  // frame 12's CRC-8 fails
    std::string dir = ScratchDirectory("damage");
    WriteBytes(dir + "/damaged.flac", file);
    const std::string report =
        "damaged audio: 1 frame written as silence, " + std::to_string(encoded.frames[12].size()) +
        " bytes skipped as undecodable, 1152 samples missing; the first at sample 8064 (0.183 s)";

    // The media source's samples tell nothing of the bytes between frames: on its path the
    // tool reads the file itself for the report.
    for (std::vector<std::string> path :
         {std::vector<std::string>{"--engine"}, {}, {"--chunk", "65536"}, {"--native-depth"}}) {
        SCOPED_TRACE(path.empty() ? "media source" : path[0]);
        const CliRun run = RunCli(Raw(dir + "/damaged.flac", path));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(report), std::string::npos) << run.errors;
        // Everything but the skipped frame (16-bit stereo at every depth), the silenced
        // one as zeros.
        ASSERT_EQ(run.output.size(), 19 * 1152 * 4u);
        EXPECT_TRUE(std::all_of(run.output.begin() + 7 * 1152 * 4, run.output.begin() + 8 * 1152 * 4,
                                [](uint8_t b) { return b == 0; }));
    }
    // The first two frames zeroed: lost where complete metadata says the frames begin.
    std::vector<uint8_t> lead = file;
    const std::size_t metadataEnd = 4 + 4 + 34;
    std::fill(lead.begin() + metadataEnd,
              lead.begin() + metadataEnd + encoded.frames[0].size() + encoded.frames[1].size(), 0);
    WriteBytes(dir + "/lead.flac", lead);
    for (std::vector<std::string> path : {std::vector<std::string>{"--engine"}, {}}) {
        SCOPED_TRACE(path.empty() ? "media source" : path[0]);
        const CliRun leadRun = RunCli(Raw(dir + "/lead.flac", path));
        EXPECT_EQ(leadRun.exitCode, 1);
        EXPECT_NE(leadRun.errors.find(
                      "damaged audio: 1 frame written as silence, " +
                      std::to_string(encoded.frames[0].size() + encoded.frames[1].size() +
                                     encoded.frames[12].size()) +
                      " bytes skipped as undecodable, 3456 samples missing; the first at sample 0"),
                  std::string::npos)
            << leadRun.errors;
        EXPECT_EQ(leadRun.output.size(), 17 * 1152 * 4u);
    }

    // Past the damage it is not reported.
    for (std::vector<std::string> path : {std::vector<std::string>{"--engine"}, {}}) {
        path.insert(path.end(), {"--start", "0.35"});
        const CliRun later = RunCli(Raw(dir + "/damaged.flac", path));
        EXPECT_EQ(later.exitCode, 0) << later.errors;
        EXPECT_EQ(later.errors, "");
    }
}

}  // namespace
