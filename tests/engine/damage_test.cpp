// Damaged input costs the damaged frame only: rejected candidates are skipped with
// progress, a frame failing its CRC-16 comes out as silence of its block size, and every
// sample before and after decodes bit-exactly, for written fixtures and test-bench files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"
#include "testbench.h"

namespace {

using namespace flac_writer;

// Each channel is a sine one radian ahead of the channel before it. The peak is 0.4 * 2^(bits -
// 1), for 16 bits 0.4 * 32768 = 13107, so rounding can't leave the sample range.
Channels Tone(uint32_t channels, uint32_t blockSize, uint32_t bits, double phase) {
    Channels out(channels, std::vector<int32_t>(blockSize));
    const double amplitude = std::ldexp(0.4, static_cast<int>(bits) - 1);
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < blockSize; ++i)
            out[ch][i] = static_cast<int32_t>(std::lround(amplitude * std::sin(0.05 * i + phase + ch)));
    return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// What the decoder may deliver in place of the damaged frame: nothing at all, zeros for its whole
// block, or either of the two.
enum class Outcome { SKIPPED, SILENCE, ENGINE_CHOICE };

// The second argument of damage is a reference into the first one's subframes vector, so a row
// must not resize that vector before it is done with the subframe.
struct DamageRow {
    const char* name;
    Outcome outcome;
    std::function<void(FramePlan&, SubframePlan&)> damage;
    uint32_t headerBlockSize = 0;  // the block size the damaged header states (0: the samples')
};

// The test parameter is an index into this table, so a new row runs without further registration.
// Its name becomes part of the test name and must be unique and made of letters, digits and
// underscores.
const DamageRow kDamage[] = {
    {"bad_crc8", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.badCrc8 = true; }},
    {"block_size_code_0", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.blockSizeCode = 0; }},
    {"sample_rate_code_0", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.sampleRateCode = 0; }},
    {"sample_rate_code_15", Outcome::SKIPPED,
     [](FramePlan& f, SubframePlan&) { f.sampleRateCode = 15; }},
    {"channel_code_11", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.channelCode = 11; }},
    {"channel_code_15", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.channelCode = 15; }},
    {"sample_size_code_0", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.sampleSizeCode = 0; }},
    {"sample_size_code_3", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.sampleSizeCode = 3; }},
    {"frame_number_7_bytes", Outcome::SKIPPED, [](FramePlan& f, SubframePlan&) { f.numberBytes = 7; }},
    {"reserved_sync_bit", Outcome::SKIPPED,
     [](FramePlan& f, SubframePlan&) { f.reservedSyncBit = true; }},
    {"subframe_padding_bit", Outcome::SKIPPED, [](FramePlan&, SubframePlan& s) { s.paddingBit = true; }},
    {"subframe_type_2", Outcome::SKIPPED, [](FramePlan&, SubframePlan& s) { s.typeCode = 2; }},
    {"subframe_type_13", Outcome::SKIPPED, [](FramePlan&, SubframePlan& s) { s.typeCode = 13; }},
    {"lpc_precision_code_15", Outcome::SKIPPED,
     [](FramePlan&, SubframePlan& s) {
         // FLAC stores the coefficient precision minus one in four bits, so 16 gives code 15,
         // which the format forbids.
         s.type = SubframeType::LPC;
         s.order = 4;
         s.precision = 16;
     }},
    {"residual_method_2", Outcome::SKIPPED,
     [](FramePlan&, SubframePlan& s) {
         // Only FIXED and LPC subframes carry a residual and with it a coding method. The order
         // has to change together with the type: the shared plan uses 8, while fixed predictors
         // end at 4.
         s.type = SubframeType::FIXED;
         s.order = 2;
         s.method = 2;
     }},
    {"residual_method_3", Outcome::SKIPPED,
     [](FramePlan&, SubframePlan& s) {
         s.type = SubframeType::LPC;
         s.order = 3;
         s.method = 3;
     }},
    {"wasted_bits_above_depth", Outcome::SKIPPED,
     [](FramePlan&, SubframePlan& s) {
         // The samples are 16 bits wide, so 17 wasted bits would leave 16 - 17 = -1 bits for each
         // of them.
         s.type = SubframeType::VERBATIM;
         s.wastedBits = 17;
     }},
    {"partition_smaller_than_order", Outcome::SKIPPED,
     [](FramePlan&, SubframePlan& s) {
         // The first partition holds its share less the warm-up samples, here 16 - 20 = -4 values,
         // which can't exist.
         s.type = SubframeType::LPC;
         s.order = 20;
         s.partitionOrder = 8;  // 4096 / 256 = 16 values per partition, fewer than 20
     }},
    {"bad_crc16", Outcome::SILENCE, [](FramePlan& f, SubframePlan&) { f.badCrc16 = true; }},
    // The header states 4160 samples, the subframes hold 4096: decoding runs on into the
    // next frame, the CRC-16 fails, and the search resumes right behind the sync code.
    {"header_overstates_block_size", Outcome::SILENCE,
     [](FramePlan& f, SubframePlan& s) {
         // In a verbatim subframe every bit pattern is a valid sample, so nothing before the
         // CRC-16 can give the error away. The 64 extra samples of 16 bits take 128 bytes from
         // whatever follows the frame.
         s.type = SubframeType::VERBATIM;
         f.headerBlockSize = 4160;
     },
     4160},
    {"negative_lpc_shift", Outcome::ENGINE_CHOICE,
     [](FramePlan&, SubframePlan& s) {
         // The residual is given outright, one value for each sample after the two warm-up
         // samples: 4096 - 2 = 4094.
         s.type = SubframeType::LPC;
         s.order = 2;
         s.coefficients = {2, -1};
         s.shift = -3;
         s.residual.assign(4094, 1);
     }},
};

class DamagedFrame : public ::testing::TestWithParam<size_t> {};

// Puts the damaged frame between two good ones and compares the output from both ends. What is
// left between them is the damaged frame's share, whose length and content are judged by the row's
// outcome.
TEST_P(DamagedFrame, CostsThatFrameOnly) {
    const DamageRow& row = kDamage[GetParam()];
    const uint32_t block = 4096;
    FramePlan good;
    good.subframes.assign(1, SubframePlan{});
    good.subframes[0].order = 8;
    // The three phases make the blocks differ, so a lost or repeated neighbour can't pass for the
    // right one.
    Channels a = Tone(1, block, 16, 0.0), x = Tone(1, block, 16, 1.0), b = Tone(1, block, 16, 2.0);
    FramePlan damaged = good;
    damaged.number = 1;
    // The damage is applied after the copy and the numbering, so a row can override any field, and
    // good stays intact for the last frame.
    row.damage(damaged, damaged.subframes[0]);
    FramePlan last = good;
    last.number = 2;
    const std::vector<uint8_t> bad = flac_writer::WriteFrame(damaged, x);
    std::vector<uint8_t> stream = flac_writer::WriteFrame(good, a);
    Append(stream, bad);
    Append(stream, flac_writer::WriteFrame(last, b));
    const std::vector<uint8_t> before = flac_writer::NativePcm(a, 16),
                               after = flac_writer::NativePcm(b, 16);

    // The whole stream at once, then pieces that split frames at many places; 37 bytes is so small
    // that a frame arrives over many calls.
    for (size_t chunk : {stream.size(), size_t{1000}, size_t{37}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto decoded = stream_feed::Decode(stream, chunk, PCM_FORMAT_NATIVE);
        ASSERT_FALSE(decoded.failed) << "result " << decoded.lastResult;
        // Has to stop the test: with less output the comparisons below would read past its end and
        // the unsigned subtraction for middle would wrap around.
        ASSERT_GE(decoded.pcm.size(), before.size() + after.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), decoded.pcm.begin()));
        // Comparing backwards finds the last frame without knowing how much the damaged one
        // delivered.
        EXPECT_TRUE(std::equal(after.rbegin(), after.rend(), decoded.pcm.rbegin()));
        const size_t middle = decoded.pcm.size() - before.size() - after.size();
        // Two bytes per mono 16-bit sample: 4096 samples give 8192 bytes, the overstated header's
        // 4160 give 8320. The length follows the header because the decoder knows no other block
        // size.
        const size_t silence = 2 * (row.headerBlockSize ? row.headerBlockSize : block);
        if (row.outcome == Outcome::SKIPPED) {
            EXPECT_EQ(middle, 0u);
        }
        if (row.outcome == Outcome::SILENCE) {
            EXPECT_EQ(middle, silence);
            auto first = decoded.pcm.begin() + static_cast<std::ptrdiff_t>(before.size());
            EXPECT_TRUE(std::all_of(first, first + static_cast<std::ptrdiff_t>(middle),
                                    [](uint8_t v) { return v == 0; }));
        }
        if (row.outcome == Outcome::ENGINE_CHOICE) {
            EXPECT_TRUE(middle == 0 || middle == silence) << middle;
        }
    }

    // Alone in a window, a rejected candidate is passed with progress and reported.
    if (row.outcome == Outcome::SKIPPED && !damaged.reservedSyncBit) {
        // The row with the reserved sync bit is left out, as its first bytes are no FLAC sync code
        // and so no candidate. The 65536 bytes of output exceed the 8192 a frame needs, so a full
        // window can't be the reason for the result.
        FrameDecoder* decoder = FrameDecoderCreate();
        std::vector<uint8_t> output(1 << 16);
        InputWindow in{bad.data(), static_cast<uint32_t>(bad.size()), 0};
        PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
        EXPECT_EQ(FrameDecoderDecode(decoder, &in, &out), DECODE_BAD_FRAME);
        // A caller that loops on DECODE_BAD_FRAME relies on this: with nothing consumed it would
        // offer the same bytes forever.
        EXPECT_GE(in.consumed, 1u);
        EXPECT_EQ(out.written, 0u);
        FrameDecoderDestroy(decoder);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFrame, ::testing::Range<size_t>(0, std::size(kDamage)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kDamage[info.param].name);
                         });

// --- Test-bench files ---

struct FrameExtent {
    // Both in bytes, with offset counted from the start of the mapped data, so in a BenchStream it
    // indexes straight into bytes.
    size_t offset, size;
    uint32_t blockSize;
};

// The frames of a stream, as the engine finds them: one decode call per frame, with an
// output window too small for even one sample frame.
std::vector<FrameExtent> MapFrames(const uint8_t* data, size_t size, uint32_t* channels,
                                   uint32_t* bits) {
    // DECODE_OUTPUT_FULL serves as the sign of a decoded frame: its input is consumed and its
    // header filled in, but its samples don't fit. Any other result ends the map, and the frames
    // found so far are returned. channels and bits are written only when a frame is found, so the
    // caller has to initialise them.
    std::vector<FrameExtent> frames;
    FrameDecoder* decoder = FrameDecoderCreate();
    // One byte is too small as long as a sample frame takes two or more, which holds for
    // everything but mono of at most 8 bits.
    uint8_t output[1];
    size_t pos = 0;
    while (pos < size) {
        InputWindow in{data + pos, static_cast<uint32_t>(size - pos), 0};
        PcmWindow out{output, 1, 0};
        if (FrameDecoderDecodeFinal(decoder, &in, &out) != DECODE_OUTPUT_FULL) break;
        frames.push_back({pos, in.consumed, decoder->frameHeader.blockSize});
        *channels = decoder->frameHeader.channels;
        *bits = decoder->frameHeader.bitsPerSample;
        // Drops the samples still waiting for output, so that the next call starts on the next
        // frame. The header fields are read before this.
        FrameDecoderReset(decoder);
        pos += in.consumed;
    }
    FrameDecoderDestroy(decoder);
    return frames;
}

struct BenchStream {
    std::vector<uint8_t> bytes;       // the first frames of the file
    std::vector<FrameExtent> frames;  // their extents in bytes
    // Has one entry more than frames, the total size, so frame j covers pcmOffsets[j] up to
    // pcmOffsets[j + 1] for the last frame too.
    std::vector<size_t> pcmOffsets;   // where each frame's samples start in the native output
    std::vector<uint8_t> reference;   // the undamaged native decode
};

// Cuts the first frameCount frames out of a file, without the metadata before them. If no frame is
// found the result is empty, so callers check the number of frames before they index into it.
BenchStream LoadBench(const std::string& path, size_t frameCount) {
    BenchStream s;
    const std::vector<uint8_t> file = testbench::ReadFile(path);
    const size_t start = flac_writer::FirstFrameOffset(file);
    uint32_t channels = 0, bits = 0;
    auto all = MapFrames(file.data() + start, file.size() - start, &channels, &bits);
    all.resize(std::min(all.size(), frameCount));
    if (all.empty()) return s;
    s.bytes.assign(file.begin() + start, file.begin() + start + all.back().offset + all.back().size);
    s.frames = all;
    size_t offset = 0;
    for (const auto& f : all) {
        s.pcmOffsets.push_back(offset);
        // Samples take whole bytes: 12 bits round up to (12 + 7) / 8 = 2. The channel count and
        // depth are those of the last frame mapped, so the file must keep both constant.
        offset += size_t{f.blockSize} * channels * ((bits + 7) / 8);
    }
    s.pcmOffsets.push_back(offset);
    // The reference comes from the same decoder, so these tests show that damage doesn't spread,
    // not that the samples themselves are right. The check below ties its length to the mapped
    // headers.
    s.reference = stream_feed::Decode(s.bytes, s.bytes.size(), PCM_FORMAT_NATIVE).pcm;
    EXPECT_EQ(s.reference.size(), offset);
    return s;
}

const char* const kBenchFiles[] = {
    "subset/01-blocksize-4096.flac",
    "subset/22-12-bit-per-sample.flac",
    "subset/24-variable-blocksize-a.flac",
    "subset/31-high-res-order-32-predictors.flac",
};

class DamagedBenchFile : public ::testing::TestWithParam<const char*> {};

// Bits flipped inside one frame: everything before and after it decodes bit-exactly, and
// the frame itself comes out as silence of its block size or not at all.
TEST_P(DamagedBenchFile, FlippedBitsCostOneFrame) {
    REQUIRE_TESTBENCH();
    const BenchStream s = LoadBench(GetParam(), 10);
    ASSERT_GE(s.frames.size(), 4u);
    // A fixed seed makes every run damage the same bits, and the trace below names them when a
    // check fails.
    std::mt19937 random(20261222);
    for (int trial = 0; trial < 12; ++trial) {
        // Leaves out the first and the last frame, so there is output to compare on both sides:
        // with 10 frames, j runs from 1 to 8.
        const size_t j = 1 + random() % (s.frames.size() - 2);
        std::vector<uint8_t> damaged = s.bytes;
        const int flips = trial % 2 ? 3 : 1;
        std::string where;
        for (int f = 0; f < flips; ++f) {
            size_t bit = s.frames[j].offset * 8 + random() % (s.frames[j].size * 8);
            flac_writer::FlipBit(damaged, bit);
            where += " " + std::to_string(bit);
        }
        SCOPED_TRACE("frame " + std::to_string(j) + ", bits" + where);
        auto decoded = stream_feed::Decode(damaged, 4096, PCM_FORMAT_NATIVE);
        ASSERT_FALSE(decoded.failed);
        // head is the output before frame j, tail the output after it; the extra entry of
        // pcmOffsets keeps j + 1 valid.
        const size_t head = s.pcmOffsets[j], tail = s.reference.size() - s.pcmOffsets[j + 1];
        ASSERT_GE(decoded.pcm.size(), head + tail);
        EXPECT_TRUE(std::equal(s.reference.begin(), s.reference.begin() + head, decoded.pcm.begin()));
        EXPECT_TRUE(std::equal(s.reference.rbegin(), s.reference.rbegin() + tail, decoded.pcm.rbegin()));
        const size_t middle = decoded.pcm.size() - head - tail;
        // Both results are allowed because the flips may hit the header, which can cost the whole
        // candidate, or the samples, where the block size is still known. A partial block is an
        // error.
        EXPECT_TRUE(middle == 0 || middle == s.pcmOffsets[j + 1] - head)
            << middle << " bytes in the damaged frame";
        EXPECT_TRUE(std::all_of(decoded.pcm.begin() + head, decoded.pcm.begin() + head + middle,
                                [](uint8_t v) { return v == 0; }));
    }
}

// A stream cut anywhere decodes every complete frame before the cut, and nothing else.
TEST_P(DamagedBenchFile, TruncatedStreamKeepsEveryCompleteFrame) {
    REQUIRE_TESTBENCH();
    const BenchStream s = LoadBench(GetParam(), 6);
    ASSERT_GE(s.frames.size(), 4u);
    // Besides the empty and the one-byte stream, the cuts lie on a frame boundary, just inside a
    // frame and one byte short of its end. A cut at frames[3].offset - 1 leaves only frames 0 and
    // 1 complete, as frame 2 lacks its last byte.
    std::vector<size_t> cuts = {0,
                                1,
                                s.frames[2].offset,
                                s.frames[2].offset + 3,
                                s.frames[3].offset - 1,
                                s.frames[3].offset + 7};
    std::mt19937 random(7);
    for (int i = 0; i < 4; ++i) cuts.push_back(random() % s.bytes.size());
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        size_t complete = 0;
        // A frame that ends exactly at the cut counts as complete. The result is also the index in
        // pcmOffsets at which the expected output ends.
        while (complete < s.frames.size() && s.frames[complete].offset + s.frames[complete].size <= cut)
            ++complete;
        for (size_t chunk : {size_t{1000}, size_t{1000000}}) {
            auto decoded =
                stream_feed::Decode(flac_writer::Truncated(s.bytes, cut), chunk, PCM_FORMAT_NATIVE);
            ASSERT_FALSE(decoded.failed);
            // Comparing whole vectors checks the length too, so samples from the cut frame would
            // fail here as well.
            EXPECT_TRUE(
                decoded.pcm ==
                std::vector<uint8_t>(s.reference.begin(), s.reference.begin() + s.pcmOffsets[complete]))
                << decoded.pcm.size() << " bytes decoded, " << s.pcmOffsets[complete] << " expected";
        }
    }
}

// Junk between frames, sync-like or not, is skipped without losing a sample.
TEST_P(DamagedBenchFile, JunkBetweenFramesIsSkipped) {
    REQUIRE_TESTBENCH();
    const BenchStream s = LoadBench(GetParam(), 5);
    ASSERT_GE(s.frames.size(), 4u);
    std::vector<uint8_t> noise(200);
    std::mt19937 random(99);
    for (auto& v : noise) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> fakeHeader = {0xFF, 0xF8, 0xC9, 0x18, 0x00};
    // Inverting the lowest bit of the right CRC-8 guarantees a mismatch, so the header checksum
    // alone is enough to reject this candidate.
    fakeHeader.push_back(static_cast<uint8_t>(flac_writer::HeaderCrc8(fakeHeader.data(), 5) ^ 0x01));
    // Several entries end in 0xFF, right before the 0xFF that opens the real frame, so the search
    // must not step over the second one. Those that end within a header make the decoder read the
    // real frame's first bytes as the rest of it, and it has to come back to them.
    const std::vector<std::vector<uint8_t>> junks = {{0xFF},
                                                     {0xFF, 0xFF},
                                                     {0xFF, 0xF8},
                                                     {0xFF, 0xF9, 0xC9},
                                                     {0xFF, 0xFF, 0xFF, 0xF8, 0xFF},
                                                     fakeHeader,
                                                     noise,
                                                     {0x00, 0xFF, 0xFA, 0xFF, 0xF8, 0x09, 0xFF}};
    for (size_t k = 0; k < junks.size(); ++k) {
        for (size_t at : {size_t{1}, size_t{3}}) {
            SCOPED_TRACE("junk " + std::to_string(k) + " before frame " + std::to_string(at));
            auto stream = flac_writer::Inserted(s.bytes, s.frames[at].offset, junks[k]);
            for (size_t chunk : {size_t{1000}, size_t{1000000}}) {
                auto decoded = stream_feed::Decode(stream, chunk, PCM_FORMAT_NATIVE);
                ASSERT_FALSE(decoded.failed);
                // The junk may add nothing either: one block of silence for a false candidate
                // would already make the output differ.
                EXPECT_TRUE(decoded.pcm == s.reference)
                    << decoded.pcm.size() << " of " << s.reference.size() << " bytes";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TestBench, DamagedBenchFile, ::testing::ValuesIn(kBenchFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Skips the seven characters of "subset/" and keeps the two-digit
                             // number, so "subset/22-12-bit-per-sample.flac" becomes subset_22.
                             // Every path in kBenchFiles needs this form and its own number.
                             std::string name = std::string(info.param).substr(7, 2);
                             return "subset_" + name;
                         });

}  // namespace
