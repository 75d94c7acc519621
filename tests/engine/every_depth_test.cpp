// Streams beyond the header's codes: frames that defer to STREAMINFO for their rate or
// depth (code 0: 705,600 Hz; 4, 15 and 23 bits) and 32-bit frames, whose stereo side
// channel is 33 bits wide. Each is fed to the engine in pieces as the transform feeds it
// and must come out as the generated samples at native depth and left-justified to 16
// bits; frames that defer to STREAMINFO are skipped with progress while it is unknown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"

namespace {

using namespace flac_writer;

enum class Shape {
    TONE,   // a smooth two-partial tone at `scale` of full scale, each channel its own phase
    RAILS,  // the channel's extremes, alternating, the second channel in antiphase
    MIXED,  // the tone, both rails in its first samples and noise in its last quarter
};

Channels Signal(Shape shape, uint32_t channels, uint32_t samples, uint32_t bits, double scale = 0.9,
                uint32_t wastedBits = 0) {
    const double full = std::ldexp(1.0, static_cast<int>(bits - wastedBits) - 1);
    const int64_t high = static_cast<int64_t>(full) - 1, low = -static_cast<int64_t>(full);
    Channels out(channels, std::vector<int32_t>(samples));
    uint32_t noise = 0x2545F491u;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        for (uint32_t i = 0; i < samples; ++i) {
            const double t = i / 44100.0;
            const double tone = 0.75 * std::sin(2 * 3.14159265 * 440 * t + 2.0 * ch) +
                                0.25 * std::sin(2 * 3.14159265 * 1250 * t + ch);
            int64_t v = std::llround(scale * tone * full);
            if (shape == Shape::RAILS) v = ((i + ch) & 1) ? high : low;
            if (shape == Shape::MIXED && i < 2) v = ((i + ch) & 1) ? high : low;
            if (shape == Shape::MIXED && i >= samples - samples / 4) {
                noise = noise * 1664525u + 1013904223u;
                v = low + static_cast<int64_t>(
                              (uint64_t{noise} * static_cast<uint64_t>(high - low + 1)) >> 32);
            }
            out[ch][i] = static_cast<int32_t>(static_cast<uint32_t>(v) << wastedBits);
        }
    }
    return out;
}

// Decodes at both formats, whole and in pieces, and compares with the samples.
void ExpectDecodes(const std::vector<uint8_t>& frames, const Channels& input, uint32_t bits,
                   StreamDefaults stream) {
    for (size_t chunk : {frames.size(), frames.size() / 5 + 1}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const auto native = stream_feed::Decode(frames, chunk, PCM_FORMAT_NATIVE, stream);
        ASSERT_FALSE(native.failed) << "result " << native.lastResult;
        EXPECT_TRUE(native.pcm == flac_writer::NativePcm(input, bits));
        const auto s16 = stream_feed::Decode(frames, chunk, PCM_FORMAT_S16, stream);
        ASSERT_FALSE(s16.failed) << "result " << s16.lastResult;
        EXPECT_TRUE(s16.pcm == flac_writer::S16Pcm(input, bits));
    }
}

struct Layout {
    const char* name;
    uint32_t channels;
    int channelCode;
};

const Layout kLayouts[] = {{"mono", 1, 0},       {"independent", 2, 1}, {"left_side", 2, 8},
                           {"right_side", 2, 9}, {"mid_side", 2, 10},   {"six_channels", 6, 5}};

// The sample-size code of every frame (bits 3..1 of the fourth header byte) is 0.
bool AllDeferDepth(const flac_writer::EncodedStream& stream) {
    for (const auto& frame : stream.frames)
        if (((frame[3] >> 1) & 7) != 0) return false;
    return true;
}

class StreamInfoDepth : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StreamInfoDepth, DecodesInEveryChannelAssignment) {
    const uint32_t bits = GetParam();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Channels input = Signal(Shape::MIXED, layout.channels, 3000, bits);
        flac_writer::EncodeOptions options;
        options.bitsPerSample = bits;
        options.blockSizes = {1152};
        options.channelCode = layout.channelCode;
        const flac_writer::EncodedStream stream = flac_writer::EncodeStream(input, options);
        ASSERT_TRUE(AllDeferDepth(stream));
        ExpectDecodes(stream.Frames(), input, bits, {0, bits});
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, StreamInfoDepth, ::testing::Values(4u, 15u, 23u));

// 705,600 Hz has no rate code: the frames defer to STREAMINFO for it, alone or together
// with the depth; the decoded header carries STREAMINFO's values.
TEST(StreamInfoRate, FramesTakeTheStreamsRate) {
    for (uint32_t bits : {24u, 15u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const Channels input = Signal(Shape::MIXED, 2, 2500, bits);
        flac_writer::EncodeOptions options;
        options.sampleRate = 705600;
        options.bitsPerSample = bits;
        options.blockSizes = {1000};
        const std::vector<uint8_t> frames = flac_writer::EncodeStream(input, options).Frames();
        ASSERT_EQ(frames[2] & 0x0F, 0);
        ExpectDecodes(frames, input, bits, {705600, bits});

        FrameDecoder* decoder = FrameDecoderCreate();
        ASSERT_EQ(FrameDecoderSetStreamInfo(decoder, 705600, bits), DECODE_OK);
        std::vector<uint8_t> pcm(1 << 20);
        InputWindow in{frames.data(), static_cast<uint32_t>(frames.size()), 0};
        PcmWindow out{pcm.data(), static_cast<uint32_t>(pcm.size()), 0};
        EXPECT_EQ(FrameDecoderDecode(decoder, &in, &out), DECODE_NEED_DATA);
        EXPECT_EQ(decoder->frameHeader.sampleRate, 705600u);
        EXPECT_EQ(decoder->frameHeader.bitsPerSample, bits);
        FrameDecoderDestroy(decoder);
    }
}

// Without STREAMINFO's values, or after a refused call, frames that defer to them are
// rejected with progress; the values hold across a reset.
TEST(StreamInfoRate, UnknownValuesRejectTheFramesWithProgress) {
    const Channels input = Signal(Shape::MIXED, 2, 2000, 15);
    flac_writer::EncodeOptions options;
    options.sampleRate = 705600;
    options.bitsPerSample = 15;
    options.blockSizes = {1000};
    const std::vector<uint8_t> frames = flac_writer::EncodeStream(input, options).Frames();
    std::vector<uint8_t> pcm(1 << 20);
    auto decodeAll = [&](FrameDecoder* decoder, int* result) {
        InputWindow in{frames.data(), static_cast<uint32_t>(frames.size()), 0};
        PcmWindow out{pcm.data(), static_cast<uint32_t>(pcm.size()), 0};
        *result = FrameDecoderDecode(decoder, &in, &out);
        EXPECT_EQ(in.consumed, in.size);
        return out.written;
    };
    FrameDecoder* decoder = FrameDecoderCreate();
    int result = 0;
    EXPECT_EQ(decodeAll(decoder, &result), 0u);
    EXPECT_EQ(result, DECODE_BAD_FRAME);
    for (uint32_t refused : {1u, 3u, 33u}) {
        EXPECT_EQ(FrameDecoderSetStreamInfo(decoder, 705600, refused), DECODE_INVALID);
        EXPECT_EQ(decodeAll(decoder, &result), 0u);
    }
    EXPECT_EQ(FrameDecoderSetStreamInfo(nullptr, 705600, 15), DECODE_INVALID);
    ASSERT_EQ(FrameDecoderSetStreamInfo(decoder, 705600, 0), DECODE_OK);
    EXPECT_EQ(decodeAll(decoder, &result), 0u);  // the rate alone is not enough
    ASSERT_EQ(FrameDecoderSetStreamInfo(decoder, 0, 15), DECODE_OK);
    EXPECT_EQ(decodeAll(decoder, &result), 0u);  // nor the depth alone
    ASSERT_EQ(FrameDecoderSetStreamInfo(decoder, 705600, 15), DECODE_OK);
    ASSERT_EQ(FrameDecoderReset(decoder), DECODE_OK);
    EXPECT_EQ(decodeAll(decoder, &result), flac_writer::NativePcm(input, 15).size());
    FrameDecoderDestroy(decoder);
}

// 32-bit frames: every channel assignment with every subframe type, the side channel's
// 33-bit values at their extremes, wasted bits, and LPC (always restored in 64 bits).
struct WideRow {
    const char* name;
    Shape shape;
    SubframePlan subframe;
    double scale = 0.9;
    uint32_t wastedBits = 0;
};

SubframePlan Sub(SubframeType type, uint32_t order = 0, uint32_t precision = 12) {
    SubframePlan s;
    s.type = type;
    s.order = order;
    s.precision = precision;
    return s;
}

// As many wasted bits as each channel's samples have (mid loses one of the signal's).
SubframePlan Wasted(SubframePlan s) {
    s.wastedBits = AUTO;
    return s;
}

const WideRow kWideRows[] = {
    {"constant_rails", Shape::RAILS, Sub(SubframeType::CONSTANT)},
    {"verbatim_rails", Shape::RAILS, Sub(SubframeType::VERBATIM)},
    {"verbatim_tone", Shape::TONE, Sub(SubframeType::VERBATIM)},
    // The residual of FIXED order 0 is the signal: a side channel within 32 bits.
    {"fixed_0", Shape::TONE, Sub(SubframeType::FIXED, 0), 0.2},
    {"fixed_1", Shape::TONE, Sub(SubframeType::FIXED, 1)},
    {"fixed_2", Shape::TONE, Sub(SubframeType::FIXED, 2)},
    {"fixed_3", Shape::TONE, Sub(SubframeType::FIXED, 3)},
    {"fixed_4", Shape::TONE, Sub(SubframeType::FIXED, 4)},
    {"lpc_1", Shape::TONE, Sub(SubframeType::LPC, 1, 15)},
    {"lpc_8", Shape::TONE, Sub(SubframeType::LPC, 8, 12)},
    {"lpc_32", Shape::TONE, Sub(SubframeType::LPC, 32, 15)},
    {"wasted_fixed_2", Shape::TONE, Wasted(Sub(SubframeType::FIXED, 2)), 0.9, 3},
    {"wasted_lpc_12", Shape::TONE, Wasted(Sub(SubframeType::LPC, 12, 14)), 0.9, 7},
    {"wasted_verbatim_rails", Shape::RAILS, Wasted(Sub(SubframeType::VERBATIM)), 0.9, 5},
};

class WideSamples : public ::testing::TestWithParam<size_t> {};

TEST_P(WideSamples, DecodeInEveryChannelAssignment) {
    const WideRow& row = kWideRows[GetParam()];
    Channels input = Signal(row.shape, 2, 1500, 32, row.scale, row.wastedBits);
    if (row.subframe.type == SubframeType::CONSTANT) {
        input[0].assign(input[0].size(), INT32_MAX);
        input[1].assign(input[1].size(), INT32_MIN);
    }
    for (const Layout& layout : kLayouts) {
        if (layout.channels != 2) continue;
        SCOPED_TRACE(layout.name);
        FramePlan frame;
        frame.bitsPerSample = 32;
        frame.channelCode = layout.channelCode;
        frame.subframes.assign(2, row.subframe);
        const std::vector<uint8_t> bytes = flac_writer::WriteFrame(frame, input);
        ExpectDecodes(bytes, input, 32, {0, 0});
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WideSamples, ::testing::Range<size_t>(0, std::size(kWideRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kWideRows[info.param].name);
                         });

// The side channel of each stereo assignment at its 33-bit extremes: left at one rail,
// right at the other, in both orders.
TEST(WideSamples, SideChannelExtremesEveryAssignment) {
    Channels input(2, std::vector<int32_t>(64));
    for (uint32_t i = 0; i < 64; ++i) {
        input[0][i] = (i & 1) ? INT32_MIN : INT32_MAX;
        input[1][i] = (i & 1) ? INT32_MAX : INT32_MIN;
        if (i % 3 == 0) input[1][i] = input[0][i];  // side 0 among the extremes
    }
    for (int code : {8, 9, 10}) {
        SCOPED_TRACE("channel code " + std::to_string(code));
        FramePlan frame;
        frame.bitsPerSample = 32;
        frame.channelCode = code;
        frame.subframes.assign(2, Sub(SubframeType::VERBATIM));
        const auto side = flac_writer::Decorrelate(input, code)[code == 9 ? 0 : 1];
        EXPECT_EQ(*std::max_element(side.begin(), side.end()), int64_t{UINT32_MAX});
        EXPECT_EQ(*std::min_element(side.begin(), side.end()), -int64_t{UINT32_MAX});
        ExpectDecodes(flac_writer::WriteFrame(frame, input), input, 32, {0, 0});
    }
}

// A 32-bit stereo stream whose frames change assignment and size: the side buffer
// grows, and an independent frame after a side one reads nothing stale.
TEST(WideSamples, StreamOfChangingFrames) {
    std::vector<uint8_t> stream;
    Channels all(2);
    const struct {
        int code;
        uint32_t size;
        Shape shape;
    } steps[] = {{10, 192, Shape::TONE},
                 {8, 4096, Shape::RAILS},
                 {1, 4096, Shape::TONE},
                 {9, 1000, Shape::RAILS},
                 {10, 16384, Shape::TONE}};
    uint32_t number = 0;
    for (const auto& step : steps) {
        const Channels input = Signal(step.shape, 2, step.size, 32);
        FramePlan frame;
        frame.bitsPerSample = 32;
        frame.channelCode = step.code;
        frame.number = number++;
        SubframePlan automatic;
        automatic.order = 8;
        frame.subframes.assign(2, automatic);
        const auto bytes = flac_writer::WriteFrame(frame, input);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        for (uint32_t ch = 0; ch < 2; ++ch)
            all[ch].insert(all[ch].end(), input[ch].begin(), input[ch].end());
    }
    ExpectDecodes(stream, all, 32, {0, 0});
}

}  // namespace
