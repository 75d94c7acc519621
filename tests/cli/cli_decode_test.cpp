// Decoding as a user meets it: WAV headers read back, pipes, verification,
// truncated input, chunk sizes and the info listing.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_runner.h"
#include "flac_writer.h"
#include "testbench.h"

namespace {

// Exactly one manifest row is expected. When there is none, the check fails and a default entry
// comes back, so the caller does not index an empty vector.
testbench::Entry Find(const std::string& path) {
    std::vector<testbench::Entry> rows = testbench::Manifest(path);
    EXPECT_EQ(rows.size(), 1u) << path;
    return rows.empty() ? testbench::Entry{} : rows[0];
}

std::string BenchPath(const std::string& path) { return testbench::Directory() + "/" + path; }

// Expected in both the RIFF and the data size field when the total is unknown.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// One file and the header expected for it. containerBits is the width a sample is stored in and
// validBits the part of it that carries signal. A plain header has no field for validBits or
// channelMask, so they are compared only for the extensible one.
struct WavCase {
    const char* file;
    bool nativeDepth;
    uint32_t formatTag;
    uint32_t containerBits;
    uint32_t validBits;
    uint32_t channelMask;
};

// GoogleTest finds this by argument type and uses it to show the parameter. It keeps what stands
// between the slash and the first dash, so "subset/01-blocksize-4096.flac" at 16 bits prints as
// 01_16bit. A path needs both characters, in that order.
void PrintTo(const WavCase& c, std::ostream* out) {
    std::string file = c.file;
    *out << file.substr(file.find('/') + 1, file.find('-') - file.find('/') - 1)
         << (c.nativeDepth ? "_native" : "_16bit");
}

class WavHeaderTest : public testing::TestWithParam<WavCase> {};

// The header describes the data exactly, and the data is the decoded PCM stored as
// WAV wants it: left-justified in its container, 8-bit samples unsigned.
TEST_P(WavHeaderTest, ReadsBackExactly) {
    REQUIRE_TESTBENCH();
    const WavCase& c = GetParam();
    testbench::Entry entry = Find(c.file);
    std::string dir = ScratchDirectory("wav");
    std::vector<std::string> arguments = {"decode",          "--engine", "-q",
                                          BenchPath(c.file), "-o",       dir + "/out.wav"};
    if (c.nativeDepth) arguments.push_back("--native-depth");
    CliRun run = RunCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<uint8_t> wav = ReadBytes(dir + "/out.wav");
    ASSERT_GE(wav.size(), 44u);

    // 0xFFFE is WAVE_FORMAT_EXTENSIBLE, whose fmt chunk is 40 bytes long instead of 16.
    bool extensible = c.formatTag == 0xFFFE;
    std::size_t fmtBytes = extensible ? 40 : 16;
    // RIFF header (12), fmt chunk header (8), fmt body, data chunk header (8): the samples start
    // at 44 in a plain file and at 68 in an extensible one.
    std::size_t dataAt = 12 + 8 + fmtBytes + 8;
    // Bytes for one sample of every channel, counted by container: six channels of 16 bits take
    // 12.
    uint32_t blockAlign = entry.channels * c.containerBits / 8;
    uint64_t dataBytes = entry.totalSamples * blockAlign;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length, but includes a pad byte if
    // there is one.
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 16), fmtBytes);
    EXPECT_EQ(Le16(wav, 20), c.formatTag);
    EXPECT_EQ(Le16(wav, 22), entry.channels);
    EXPECT_EQ(Le32(wav, 24), entry.sampleRate);
    EXPECT_EQ(Le32(wav, 28), entry.sampleRate * blockAlign);
    EXPECT_EQ(Le16(wav, 32), blockAlign);
    EXPECT_EQ(Le16(wav, 34), c.containerBits);
    if (extensible) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of subformat.
        EXPECT_EQ(Le16(wav, 36), 22u);
        EXPECT_EQ(Le16(wav, 38), c.validBits);
        EXPECT_EQ(Le32(wav, 40), c.channelMask);
        const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        EXPECT_TRUE(std::equal(pcm, pcm + 16, wav.begin() + 44));
    }
    EXPECT_EQ(std::string(wav.begin() + dataAt - 8, wav.begin() + dataAt - 4), "data");
    EXPECT_EQ(Le32(wav, dataAt - 4), dataBytes);
    // RIFF chunks are padded to an even length. The data size checked above does not count the
    // pad, so 5 data bytes would be stored as 6 while the field still says 5.
    ASSERT_EQ(wav.size(), dataAt + dataBytes + (dataBytes & 1));

    // 16-bit samples fill their container and need no shift, so the manifest's digest can be
    // compared with the WAV data directly.
    if (!c.nativeDepth) {
        EXPECT_EQ(Md5Hex(wav.data() + dataAt, dataBytes), entry.s16Md5);
        return;
    }
    // The same samples without the WAV layout. They are first checked against the manifest, then
    // used as the reference from which the expected WAV bytes are worked out.
    CliRun raw =
        RunCli({"decode", "--engine", "-q", "--native-depth", "--raw", BenchPath(c.file), "-o", "-"});
    ASSERT_EQ(raw.output.size(), dataBytes);
    EXPECT_EQ(Md5Hex(raw.output), entry.nativeMd5);
    uint32_t width = c.containerBits / 8;
    // Unused low bits of the container. A 20-bit sample in 24 bits moves up by 4, so 0x12345
    // becomes 0x123450 and is stored as 50 34 12.
    uint32_t shift = c.containerBits - c.validBits;
    // Counted and checked once after the loop, so that a wrong layout gives one failure and not
    // one for each byte.
    std::size_t mismatches = 0;
    for (std::size_t at = 0; at < dataBytes; at += width) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < width; ++b)
            value |= static_cast<uint32_t>(raw.output[at + b]) << (8 * b);
        value <<= shift;
        // Flipping the top bit turns signed 8-bit samples into WAV's unsigned ones: 0 becomes 0x80
        // and -128 becomes 0.
        if (width == 1) value ^= 0x80;
        // Only the container's own bytes are compared, so sign bits shifted out above it drop
        // away. A 12-bit -1 is FF FF raw and F0 FF in the WAV.
        for (uint32_t b = 0; b < width; ++b)
            mismatches += wav[dataAt + at + b] != static_cast<uint8_t>(value >> (8 * b));
    }
    EXPECT_EQ(mismatches, 0u);
}

// The plain header is expected only for the mono and stereo 16-bit outputs; six channels and every
// native-depth row call for the extensible one. Each mask has one bit per channel: 0x3F has six
// set and 0x63F eight. The 12-bit and 20-bit rows are the ones where the samples have to be
// shifted.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WavHeaderTest,
    testing::Values(WavCase{"subset/01-blocksize-4096.flac", false, 1, 16, 16, 0},
                    WavCase{"subset/60-mono-audio.flac", false, 1, 16, 16, 0},
                    WavCase{"subset/41-6-channels-5-1.flac", false, 0xFFFE, 16, 16, 0x3F},
                    WavCase{"subset/43-8-channels-7-1.flac", true, 0xFFFE, 16, 16, 0x63F},
                    WavCase{"subset/28-high-res-default.flac", true, 0xFFFE, 24, 24, 0x3},
                    WavCase{"subset/37-20-bit-per-sample.flac", true, 0xFFFE, 24, 20, 0x3},
                    WavCase{"subset/22-12-bit-per-sample.flac", true, 0xFFFE, 16, 12, 0x3},
                    WavCase{"subset/23-8-bit-per-sample.flac", true, 0xFFFE, 8, 8, 0x3}));

// A pipe cannot be patched: the header carries STREAMINFO's total, or the streaming
// convention when the total is not known.
TEST(CliPipes, WavSizesOnAPipe) {
    REQUIRE_TESTBENCH();
    struct Case {
        const char* file;
        bool totalKnown;
    };
    for (const Case& c :
         {Case{"subset/01-blocksize-4096.flac", true}, Case{"subset/45-no-total-samples.flac", false}}) {
        testbench::Entry entry = Find(c.file);
        CliRun run = RunCli({"decode", "--engine", "-q", BenchPath(c.file), "-o", "-"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // Both files get the plain 44-byte header, and 16-bit data is always even in length, so no
        // pad byte follows.
        ASSERT_EQ(run.output.size(), 44 + entry.s16Bytes) << c.file;
        // 36 is the header without its first eight bytes. For 308700 stereo samples the data is
        // 1234800 bytes and this field 1234836.
        EXPECT_EQ(Le32(run.output, 4), c.totalKnown ? 36 + entry.s16Bytes : kUnknownSize) << c.file;
        EXPECT_EQ(Le32(run.output, 40), c.totalKnown ? entry.s16Bytes : kUnknownSize) << c.file;
        // The samples have to be right in both cases, whatever the size fields say.
        EXPECT_EQ(Md5Hex(run.output.data() + 44, entry.s16Bytes), entry.s16Md5) << c.file;
    }
}

// Standard input to standard output, with an ID3v2 tag (footer flag set) in front.
TEST(CliPipes, StdinToStdoutSkipsId3) {
    REQUIRE_TESTBENCH();
    testbench::Entry entry = Find("subset/60-mono-audio.flac");
    // The last four header bytes give the size in seven bits each, so 1, 5 means 1 * 128 + 5 =
    // 133. That counts neither this 10-byte header nor the footer.
    std::vector<uint8_t> tagged = {'I',  'D', '3', 4, 0,
                                   0x10, 0,   0,   1, 5};  // 133 bytes of tag, then a footer
    // Header and body make 143 bytes and the footer ends at 153, where the FLAC stream begins. A
    // reader that ignored the footer flag would go on ten bytes too early.
    tagged.resize(10 + 133, 0xFF);
    std::vector<uint8_t> footer = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 1, 5};
    tagged.insert(tagged.end(), footer.begin(), footer.end());
    std::vector<uint8_t> flac = testbench::ReadFile(entry.path);
    tagged.insert(tagged.end(), flac.begin(), flac.end());
    std::string dir = ScratchDirectory("id3");
    WriteBytes(dir + "/tagged.flac", tagged);

    CliRun run = RunCli({"decode", "--engine", "--raw", "-", "-o", "-"}, dir + "/tagged.flac");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Md5Hex(run.output), entry.s16Md5);
    // The audio takes standard output, so the summary has to appear on standard error, where it
    // cannot mix with the samples.
    EXPECT_NE(run.errors.find("samples decoded"), std::string::npos) << run.errors;

    // With -q the same decode must leave standard error completely empty.
    CliRun quiet = RunCli({"decode", "--engine", "-q", "--raw", "-", "-o", "-"}, dir + "/tagged.flac");
    EXPECT_EQ(Md5Hex(quiet.output), entry.s16Md5);
    EXPECT_EQ(quiet.errors, "");
}

// Works on its own copy. Zeros in this field mean that no MD5 was stored, so the stream stays
// decodable but there is nothing to compare with.
std::vector<uint8_t> WithMd5Zeroed(std::vector<uint8_t> flac) {
    // fLaC, the STREAMINFO block header, then 18 bytes before the MD5.
    std::fill(flac.begin() + 26, flac.begin() + 42, 0);
    return flac;
}

// Flips one bit three fifths of the way in. In the file used here the metadata takes only about 8
// KB, so the damage lands among the audio frames. The input must not be empty.
std::vector<uint8_t> WithByteFlipped(std::vector<uint8_t> flac) {
    flac[flac.size() * 3 / 5] ^= 0x10;
    return flac;
}

// damage is applied to the file before decoding; null leaves it as it is. verdict is only the
// beginning of the expected text, so details may follow it.
struct VerifyCase {
    const char* name;
    const char* file;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
    int exitCode;
    const char* verdict;
};

void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

class CliVerifyTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(CliVerifyTest, SaysWhatItFound) {
    REQUIRE_TESTBENCH();
    const VerifyCase& c = GetParam();
    std::string dir = ScratchDirectory(std::string("verify_") + c.name);
    std::vector<uint8_t> flac = testbench::ReadFile(c.file);
    if (c.damage != nullptr) flac = c.damage(flac);
    // The input is written to the scratch directory even when undamaged, so a WAV file made next
    // to it would be noticed below.
    WriteBytes(dir + "/in.flac", flac);

    CliRun run = RunCli({"decode", "--verify", "-q", dir + "/in.flac"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    std::string printed(run.output.begin(), run.output.end());
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(printed.rfind(c.verdict, 0), 0u) << printed << run.errors;
    // The shell's test -e returns 0 when the file exists, so any other status means that no WAV
    // was written.
    EXPECT_NE(std::system(("test -e '" + dir + "/in.wav'").c_str()), 0) << "verify alone writes nothing";
}

// Only a real mismatch gives exit code 1. A stream that offers no MD5, because the field is zero
// or STREAMINFO is absent, is reported as not verified and still exits with 0.
INSTANTIATE_TEST_SUITE_P(
    Streams, CliVerifyTest,
    testing::Values(
        VerifyCase{"Good", "subset/28-high-res-default.flac", nullptr, 0, "MD5 OK"},
        VerifyCase{"Damaged", "subset/01-blocksize-4096.flac", WithByteFlipped, 1, "MD5 MISMATCH"},
        VerifyCase{"NoMd5", "subset/01-blocksize-4096.flac", WithMd5Zeroed, 0, "MD5 not verified"},
        VerifyCase{"NoStreamInfo", "uncommon/10-starts-at-frame-header.flac", nullptr, 0,
                   "MD5 not verified"}));

// Verification combined with output: the verdict moves to standard error when the
// audio takes standard output, and a 16-bit output is verified at native depth.
TEST(CliVerify, CombinesWithOutput) {
    REQUIRE_TESTBENCH();
    testbench::Entry entry = Find("subset/22-12-bit-per-sample.flac");
    // The file has 12-bit samples, so the two outputs have digests of their own, yet the verdict
    // must be the same. The MD5 therefore has to be taken from the native samples and not from the
    // bytes written.
    for (bool native : {false, true}) {
        std::vector<std::string> arguments = {"decode", "--verify", "-q", "--raw", BenchPath(entry.path),
                                              "-o",     "-"};
        if (native) arguments.push_back("--native-depth");
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(Md5Hex(run.output), native ? entry.nativeMd5 : entry.s16Md5);
        // The verdict is expected even though -q is given.
        EXPECT_NE(run.errors.find("MD5 OK"), std::string::npos) << run.errors;
    }
}

// A cut stream writes what decoded, then says how much of STREAMINFO's total is missing.
TEST(CliTruncated, WritesWhatDecodedAndCountsTheRest) {
    REQUIRE_TESTBENCH();
    testbench::Entry entry = Find("subset/01-blocksize-4096.flac");
    std::vector<uint8_t> flac = testbench::ReadFile(entry.path);
    // Keeps the first three fifths, which ends the stream among its audio frames while STREAMINFO
    // still promises the full total.
    flac.resize(flac.size() * 3 / 5);
    std::string dir = ScratchDirectory("truncated");
    WriteBytes(dir + "/cut.flac", flac);
    CliRun full = RunCli({"decode", "--engine", "-q", "--raw", BenchPath(entry.path), "-o", "-"});

    CliRun run = RunCli({"decode", "--engine", "-q", "--raw", dir + "/cut.flac", "-o", "-"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_GT(run.output.size(), 0u);
    // Besides showing that something is missing, this keeps the comparison below within
    // full.output, since std::equal reads as many bytes there as run.output has.
    ASSERT_LT(run.output.size(), full.output.size());
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), full.output.begin()));
    // A stereo 16-bit sample is 4 bytes. If 720000 bytes came out, that is 180000 samples, and
    // 128700 of the 308700 are missing.
    uint64_t missing = entry.totalSamples - run.output.size() / 4;
    EXPECT_NE(
        run.errors.find("truncated stream: " + std::to_string(missing) + " of 308700 samples missing"),
        std::string::npos)
        << run.errors;
}

// The end of the input is decoded as a final window: a candidate frame that runs out
// of input there is given up, and the real frame behind its sync code still decodes.
// The candidate is the first 1000 bytes of a VERBATIM frame (whatever follows parses as
// samples), put in front of the stream's last frame.
TEST(CliTail, AFrameBehindACutFrameStillDecodes) {
    namespace fw = flac_writer;
    // Three blocks of 4096 samples and a last one of 1000. The stream is made here, so this test
    // needs no testbench files.
    fw::Channels signal(2, std::vector<int32_t>(3 * 4096 + 1000));
    for (std::size_t i = 0; i < signal[0].size(); ++i) {
        signal[0][i] = static_cast<int32_t>((i * 37) % 2000) - 1000;
        signal[1][i] = static_cast<int32_t>((i * 91) % 3000) - 1500;
    }
    fw::EncodeOptions options;
    fw::EncodedStream stream = fw::EncodeStream(signal, options);
    // The steps below use frames 0 to 3 by index and rely on this split.
    ASSERT_EQ(stream.frames.size(), 4u);
    fw::FramePlan verbatim;
    // The number the real last frame has, so the candidate's header fits its place in the stream.
    verbatim.number = 3;
    verbatim.subframes.assign(2, fw::SubframePlan{});
    for (fw::SubframePlan& subframe : verbatim.subframes) subframe.type = fw::SubframeType::VERBATIM;
    fw::Channels block(2, std::vector<int32_t>(4096, 1234));
    std::vector<uint8_t> cut = fw::WriteFrame(verbatim, block);
    // Two channels of 4096 verbatim 16-bit samples need 16384 bytes. With only these 1000 and the
    // short last frame left, the candidate cannot be completed.
    cut.resize(1000);

    // The header comes from the encoder's own stream, so it describes the signal alone and knows
    // nothing of the cut frame.
    std::vector<uint8_t> file = fw::WriteStreamHeader(stream.info, {});
    for (std::size_t i = 0; i < 3; ++i)
        file.insert(file.end(), stream.frames[i].begin(), stream.frames[i].end());
    file.insert(file.end(), cut.begin(), cut.end());
    file.insert(file.end(), stream.frames[3].begin(), stream.frames[3].end());
    std::string dir = ScratchDirectory("tail");
    WriteBytes(dir + "/tail.flac", file);
    // Any sample taken from the candidate, or a lost last frame, would change this digest.
    std::string expected = Md5Hex(fw::S16Pcm(signal, 16));

    std::vector<std::vector<std::string>> paths = {{"--engine"}, {"--engine", "--chunk", "1000"}};
    // No extra arguments: without --engine the file is decoded through the component.
    paths.push_back({});
    for (const std::vector<std::string>& path : paths) {
        std::vector<std::string> arguments = {"decode", "-q", "--raw", dir + "/tail.flac", "-o", "-"};
        arguments.insert(arguments.end(), path.begin(), path.end());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(Md5Hex(run.output), expected) << (path.empty() ? "component" : path.back());
    }
    CliRun verify = RunCli({"decode", "--verify", dir + "/tail.flac"});
    // The whole of standard output is compared, so nothing may be printed besides the verdict.
    EXPECT_EQ(std::string(verify.output.begin(), verify.output.end()), "MD5 OK\n") << verify.errors;
}

// The piece size changes when the decoder is called, never what it produces.
TEST(CliChunks, OutputIsTheSameForEveryPieceSize) {
    REQUIRE_TESTBENCH();
    struct Case {
        const char* file;
        bool native;
    };
    for (const Case& c : {Case{"subset/03-blocksize-16.flac", false},
                          Case{"subset/29-high-res-blocksize-16384.flac", true},
                          Case{"uncommon/11-starts-with-unparsable-data.flac", false}}) {
        testbench::Entry entry = Find(c.file);
        // A size of 1 puts a boundary between every two bytes, so each header and frame arrives
        // split. 7 and 1000 cut at places unrelated to the frames, and the largest can hold many
        // frames at once.
        for (const char* chunk : {"1", "7", "1000", "65536", "1000000"}) {
            std::vector<std::string> arguments = {
                "decode", "--engine", "-q", "--raw", BenchPath(c.file), "-o", "-", "--chunk", chunk};
            if (c.native) arguments.push_back("--native-depth");
            CliRun run = RunCli(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(Md5Hex(run.output), c.native ? entry.nativeMd5 : entry.s16Md5)
                << c.file << " chunk " << chunk;
        }
    }
}

// Metadata that cannot be trusted: the frames decide, a warning says why, and the
// audio is still exact.
TEST(CliFaultyMetadata, FramesDecideWithAWarning) {
    REQUIRE_TESTBENCH();
    struct Case {
        const char* file;
        const char* warning;
    };
    // Each warning is a fragment that is searched for in standard error, so the text around it may
    // change freely.
    const Case cases[] = {
        {"faulty/03-wrong-bit-depth.flac", "bits per sample 24 contradicts the first frame's 16"},
        {"faulty/04-wrong-channel-count.flac", "channel count 5 contradicts the first frame's 1"},
        {"faulty/06-missing-streaminfo.flac", "no STREAMINFO"},
        {"faulty/07-streaminfo-not-first.flac", "not the first metadata block"},
        {"faulty/11-incorrect-metadata-block-length.flac", "length must be wrong"}};
    for (const Case& c : cases) {
        testbench::Entry entry = Find(c.file);
        // Runs without -q, as the warning is part of what is checked, and at native depth, so that
        // a wrong bit depth in the metadata would show in the digest.
        CliRun run = RunCli({"decode", "--native-depth", "--raw", BenchPath(c.file), "-o", "-"});
        EXPECT_EQ(run.exitCode, 0) << c.file << run.errors;
        EXPECT_EQ(Md5Hex(run.output), entry.nativeMd5) << c.file;
        EXPECT_NE(run.errors.find(c.warning), std::string::npos) << c.file << run.errors;

        CliRun wav = RunCli({"decode", "--engine", "-q", BenchPath(c.file), "-o", "-"});
        ASSERT_GE(wav.output.size(), 44u);
        // The WAV header must follow the frames as well. For the channel count case, a header
        // built from STREAMINFO would say 5 where the first frame has 1.
        EXPECT_EQ(Le16(wav.output, 22), entry.channels) << c.file;
    }
}

// The listing is compared as a whole, so the order of its lines, their wording and the spacing are
// all fixed here. The duration is the total divided by the rate: 308700 / 44100 = 7.000 s.
TEST(CliInfo, ListsTheStreamDescription) {
    REQUIRE_TESTBENCH();
    CliRun run = RunCli({"info", BenchPath("subset/01-blocksize-4096.flac")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(std::string(run.output.begin(), run.output.end()),
              "channels: 2\n"
              "sample rate: 44100\n"
              "bits per sample: 16\n"
              "total samples: 308700\n"
              "duration: 7.000 s\n"
              "MD5: d220a9bf831451e7a1b4db4454323368\n"
              "min block size: 4096\n"
              "max block size: 4096\n"
              "min frame size: 2445\n"
              "max frame size: 9278\n"
              "metadata blocks: STREAMINFO (34 bytes), SEEKTABLE (18 bytes), VORBIS_COMMENT (40 bytes), "
              "PADDING (8192 bytes)\n"
              "seek table: 1 point\n");

    // Without STREAMINFO the frame header speaks, and a warning says so.
    CliRun bare = RunCli({"info", "-"}, BenchPath("uncommon/10-starts-at-frame-header.flac"));
    EXPECT_EQ(bare.exitCode, 0) << bare.errors;
    std::string text(bare.output.begin(), bare.output.end());
    // A frame header gives the channels, rate and bit depth but no stream length, so the total has
    // to be shown as unknown and not as 0.
    EXPECT_NE(
        text.find("channels: 1\nsample rate: 44100\nbits per sample: 16\ntotal samples: unknown\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("metadata blocks: none\n"), std::string::npos) << text;
    // The warning belongs on standard error, which keeps the listing on standard output free for
    // other programs to read.
    EXPECT_NE(bare.errors.find("no STREAMINFO"), std::string::npos) << bare.errors;
}

}  // namespace
