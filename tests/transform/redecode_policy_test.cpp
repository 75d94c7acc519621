// The transform's re-decode policy against the engine, fed as DecodeIntoSample feeds
// it: whatever the size of the input samples every frame comes out, and the bytes shown
// to decode calls beyond what they consume (the bytes of frames parsed and not finished)
// stay within a small multiple of the stream, also for a frame full of false frame starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "redecode_policy.h"

namespace {

using flac_writer::Channels;

struct Outcome {
    std::vector<uint8_t> pcm;
    uint64_t parsedNotConsumed = 0;  // over the calls that ran out inside a frame
    uint32_t calls = 0;
    uint32_t outputs = 0;  // calls before the drain that wrote output
};

// Input samples of `piece` bytes, each accumulated and decoded until the engine asks for
// more, then a drain of final windows.
Outcome Feed(const std::vector<uint8_t>& stream, size_t piece, uint32_t largestFrame) {
    Outcome outcome;
    FrameDecoder* decoder = FrameDecoderCreate();
    RedecodePolicy policy;
    std::vector<uint8_t> held, pcm(262144);
    auto step = [&](bool finalWindow) {
        const uint32_t size = static_cast<uint32_t>(held.size());
        const uint32_t shown = policy.WindowBytes(decoder, held.data(), size, largestFrame, finalWindow);
        InputWindow input = {held.data(), shown, 0};
        PcmWindow output = {pcm.data(), static_cast<uint32_t>(pcm.size()), 0};
        const uint32_t bound = policy.CallBound();
        const int result = finalWindow ? FrameDecoderDecodeFinal(decoder, &input, &output)
                                       : FrameDecoderDecodeBounded(decoder, &input, &output, bound);
        ++outcome.calls;
        if (!finalWindow && output.written > 0) ++outcome.outputs;
        // A bounded call leaves a frame start with fewer bytes than its bound behind it
        // unparsed.
        const uint32_t behind = shown - input.consumed;
        if (!finalWindow && result != DECODE_OUTPUT_FULL && behind >= bound)
            outcome.parsedNotConsumed += behind;
        policy.Decoded(shown, input.consumed, size, result, largestFrame);
        outcome.pcm.insert(outcome.pcm.end(), pcm.begin(), pcm.begin() + output.written);
        held.erase(held.begin(), held.begin() + input.consumed);
        return result;
    };
    for (size_t offset = 0; offset < stream.size(); offset += piece) {
        const size_t length = std::min(piece, stream.size() - offset);
        policy.SampleArriving(decoder, stream.data() + offset, static_cast<uint32_t>(length),
                              static_cast<uint32_t>(held.size()));
        held.insert(held.end(), stream.begin() + offset, stream.begin() + offset + length);
        while (step(false) == DECODE_OUTPUT_FULL) {
        }
    }
    while (step(true) == DECODE_OUTPUT_FULL) {
    }
    FrameDecoderDestroy(decoder);
    return outcome;
}

// 16 frames of 4,096 samples of a stereo tone with noise, LPC-coded like an encoder's output.
const flac_writer::EncodedStream& TonalStream() {
    static const flac_writer::EncodedStream stream = [] {
        Channels signal(2, std::vector<int32_t>(16 * 4096));
        uint32_t state = 5;
        for (size_t i = 0; i < signal[0].size(); ++i) {
            state = state * 1664525u + 1013904223u;
            const double tone = 9000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0071);
            signal[0][i] = static_cast<int32_t>(tone) + static_cast<int32_t>(state >> 24) - 128;
            signal[1][i] = static_cast<int32_t>(tone * 0.8) + static_cast<int32_t>(state >> 26) - 32;
        }
        flac_writer::EncodeOptions options;
        options.maxLpcOrder = 12;
        return flac_writer::EncodeStream(signal, options);
    }();
    return stream;
}

std::vector<uint8_t> ReferencePcm(const std::vector<uint8_t>& stream) {
    return Feed(stream, stream.size(), 0).pcm;
}

class PieceSizes : public ::testing::TestWithParam<size_t> {};

// The frames behind the last frame start of each call, or behind the bytes that must
// hold STREAMINFO's largest frame, are not parsed early: calls run out inside frames
// only for the first input sample, which begins with a frame and so is shown whole.
TEST_P(PieceSizes, AnEncodersStreamDecodesWholeWithoutReparsing) {
    const flac_writer::EncodedStream& encoded = TonalStream();
    const std::vector<uint8_t> stream = encoded.Frames();
    const std::vector<uint8_t> expected = ReferencePcm(stream);
    ASSERT_EQ(expected.size(), 16u * 4096 * 2 * 2);
    for (const uint32_t largest : {0u, encoded.info.maxFrameSize}) {
        SCOPED_TRACE("largest frame " + std::to_string(largest));
        const Outcome outcome = Feed(stream, GetParam(), largest);
        EXPECT_TRUE(outcome.pcm == expected);
        // The first sample's last frame, parsed again only after its bytes have doubled.
        EXPECT_LE(outcome.parsedNotConsumed, 2 * encoded.info.maxFrameSize);
    }
    // A STREAMINFO that understates the largest frame: frames run out, and each is parsed
    // again only once its held bytes have doubled.
    const Outcome understated = Feed(stream, GetParam(), encoded.info.maxFrameSize / 4);
    EXPECT_TRUE(understated.pcm == expected);
    EXPECT_LE(understated.parsedNotConsumed, 4 * stream.size());
}

INSTANTIATE_TEST_SUITE_P(Bytes, PieceSizes, ::testing::Values(1, 100, 1000, 4096, 65536, 1000000));

// With the largest frame known, small input samples still come out in outputs of several
// frames: a call waits for eight largest frames (at most 192 KiB), and each call and
// output sample has a cost of its own.
TEST(RedecodePolicy, SmallSamplesComeOutSeveralFramesPerCall) {
    const flac_writer::EncodedStream& encoded = TonalStream();
    // The frames four times over: the engine does not hold frame numbers to a sequence.
    const std::vector<uint8_t> once = encoded.Frames();
    std::vector<uint8_t> stream;
    for (int copy = 0; copy < 4; ++copy) stream.insert(stream.end(), once.begin(), once.end());
    const uint32_t frames = 4 * 16;
    const uint32_t largest = encoded.info.maxFrameSize;
    const uint32_t window = std::min(8 * largest, 196608u);
    ASSERT_GT(window, 2 * largest);
    const Outcome outcome = Feed(stream, 4096, largest);
    EXPECT_EQ(outcome.pcm.size(), frames * 4096u * 2 * 2);
    // Each output but the drain's takes at least the window's bytes less one frame held
    // behind.
    EXPECT_GT(outcome.outputs, 0u);
    EXPECT_LE(outcome.outputs, stream.size() / (window - largest) + 1);
}

// A VERBATIM frame whose samples spell a valid frame header every 8 bytes: each looks
// like the end of the frame, yet the frame is parsed again only after its held bytes
// have doubled, so what calls parse in vain stays within a few times the frame.
TEST(RedecodePolicy, FalseFrameStartsInsideAFrameDoNotMakeItQuadratic) {
    const flac_writer::EncodedStream& encoded = TonalStream();
    const std::vector<uint8_t> next = encoded.frames[1];
    const uint8_t header[8] = {next[0], next[1], next[2], next[3], next[4], next[5], 0, 0};
    ASSERT_EQ(next[5], flac_writer::HeaderCrc8(next.data(), 5));  // a 6-byte header
    flac_writer::FramePlan frame;
    frame.channelCode = 1;  // two independent channels, as the tonal frames
    flac_writer::SubframePlan verbatim;
    verbatim.type = flac_writer::SubframeType::VERBATIM;
    frame.subframes.assign(2, verbatim);
    Channels samples(2, std::vector<int32_t>(4096));
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < 4096; ++i) {
            const uint32_t at = (2 * i) % 8;
            samples[ch][i] = static_cast<int16_t>(header[at] << 8 | header[at + 1]);
        }
    const std::vector<uint8_t> hostile = flac_writer::WriteFrame(frame, samples);
    std::vector<uint8_t> stream = hostile;
    for (size_t f = 1; f < encoded.frames.size(); ++f)
        stream.insert(stream.end(), encoded.frames[f].begin(), encoded.frames[f].end());
    const std::vector<uint8_t> expected = ReferencePcm(stream);
    for (const size_t piece : {size_t{1}, size_t{64}, size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Outcome outcome = Feed(stream, piece, 0);
        EXPECT_TRUE(outcome.pcm == expected);
        EXPECT_LE(outcome.parsedNotConsumed, 4 * hostile.size());
    }
}

// Input samples that begin with a frame start are shown whole: a source that delivers
// one frame per sample gets each frame back from the same call.
TEST(RedecodePolicy, WholeFramesComeOutFromTheCallThatReceivesThem) {
    const flac_writer::EncodedStream& encoded = TonalStream();
    FrameDecoder* decoder = FrameDecoderCreate();
    RedecodePolicy policy;
    std::vector<uint8_t> pcm(262144);
    for (const std::vector<uint8_t>& frame : encoded.frames) {
        policy.SampleArriving(decoder, frame.data(), static_cast<uint32_t>(frame.size()), 0);
        const uint32_t size = static_cast<uint32_t>(frame.size());
        const uint32_t shown = policy.WindowBytes(decoder, frame.data(), size, 0, false);
        ASSERT_EQ(shown, size);
        InputWindow input = {frame.data(), shown, 0};
        PcmWindow output = {pcm.data(), static_cast<uint32_t>(pcm.size()), 0};
        EXPECT_EQ(FrameDecoderDecode(decoder, &input, &output), DECODE_NEED_DATA);
        EXPECT_EQ(output.written, 4096u * 2 * 2);
        policy.Decoded(shown, input.consumed, size, DECODE_NEED_DATA, 0);
    }
    FrameDecoderDestroy(decoder);
}

}  // namespace
