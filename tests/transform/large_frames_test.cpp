// Frames larger than the accumulation buffer's first 262,144 bytes: the buffer grows to
// the largest the frame's header allows (or STREAMINFO's largest frame, when smaller),
// so such frames decode bit-exactly up to the format's largest, whatever the size of the
// input samples; only a candidate that cannot complete within that bound is given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "kestrelvine.h"
#include "platform_faults.h"
#include "transform_driver.h"

namespace {

using flac_writer::Channels;
using flac_writer::FramePlan;
using flac_writer::SubframePlan;
using flac_writer::SubframeType;

constexpr uint32_t CHANNELS = 8;
constexpr uint32_t RATE = 96000;

// Noise in every channel (ramp: small positive values, in which no sync code appears).
Channels Samples(uint32_t channels, uint32_t count, uint32_t bits, uint32_t seed, bool ramp) {
    Channels out(channels, std::vector<int32_t>(count));
    uint32_t state = seed;
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            const int32_t noise = static_cast<int32_t>(state) >> (32 - bits);
            out[ch][i] = ramp ? static_cast<int32_t>((i + ch) % 1000) : noise;
        }
    return out;
}

// A stream of frames with their 16-bit output; frames marked verbatim are stored so.
struct Stream {
    std::vector<uint8_t> frames;
    std::vector<uint8_t> s16;
    std::vector<uint8_t> streamInfo;  // STREAMINFO's 34 bytes, with the largest frame
    size_t largestFrame = 0;
};

struct Piece {
    uint32_t samples;
    bool verbatim;
    bool ramp = false;
};

Stream MakeStream(uint32_t bits, const std::vector<Piece>& pieces, uint32_t channels = CHANNELS) {
    Stream stream;
    flac_writer::StreamInfo info;
    info.sampleRate = RATE;
    info.channels = channels;
    info.bitsPerSample = bits;
    uint32_t number = 0;
    for (const Piece& piece : pieces) {
        const Channels samples = Samples(channels, piece.samples, bits, 77 + number, piece.ramp);
        FramePlan frame;
        frame.bitsPerSample = bits;
        frame.sampleRate = RATE;
        frame.number = number++;
        SubframePlan subframe;  // the cheapest of VERBATIM and FIXED, 5-bit Rice parameters
        subframe.type = piece.verbatim ? SubframeType::VERBATIM : SubframeType::AUTO;
        subframe.method = 1;
        frame.subframes.assign(channels, subframe);
        const std::vector<uint8_t> bytes = flac_writer::WriteFrame(frame, samples);
        stream.frames.insert(stream.frames.end(), bytes.begin(), bytes.end());
        const std::vector<uint8_t> pcm = flac_writer::S16Pcm(samples, bits);
        stream.s16.insert(stream.s16.end(), pcm.begin(), pcm.end());
        stream.largestFrame = std::max(stream.largestFrame, bytes.size());
    }
    info.maxFrameSize = static_cast<uint32_t>(stream.largestFrame);
    const std::vector<uint8_t> header = flac_writer::WriteStreamHeader(info, {});
    stream.streamInfo.assign(header.begin() + 8, header.end());
    return stream;
}

std::vector<uint8_t> Decode(const Stream& stream, const std::vector<uint8_t>& userData, size_t chunk) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(CHANNELS, RATE, userData);
    Pipeline pipeline(transform.get());
    pipeline.Feed(stream.frames, chunk);
    pipeline.Drain();
    ExpectContinuousTimes(pipeline.outputs, 0, uint64_t{RATE} * CHANNELS * 2);
    return pipeline.pcm;
}

const size_t INPUT_SAMPLE_BYTES[] = {4096, 65536, 300000};

// 8 channels of 24-bit VERBATIM at 16,384 samples: 393,232 bytes a frame, between
// frames that fit the buffer.
TEST(LargeFrames, AboveTheBufferDecodeWithAndWithoutStreamInfo) {
    const Stream stream = MakeStream(24, {{4096, false}, {16384, true}, {16384, true}, {1152, false}});
    ASSERT_EQ(stream.largestFrame, 393232u);
    for (size_t chunk : INPUT_SAMPLE_BYTES) {
        SCOPED_TRACE("input samples of " + std::to_string(chunk) + " bytes");
        EXPECT_TRUE(Decode(stream, {}, chunk) == stream.s16);
        EXPECT_TRUE(Decode(stream, stream.streamInfo, chunk) == stream.s16);
    }
}

// The format's largest frame: 8 channels of 32-bit VERBATIM at 65,536 samples.
TEST(LargeFrames, TheFormatsLargestDecodes) {
    const Stream stream = MakeStream(32, {{65536, true}, {576, false}});
    ASSERT_GT(stream.largestFrame, 2000000u);
    for (size_t chunk : INPUT_SAMPLE_BYTES) {
        SCOPED_TRACE("input samples of " + std::to_string(chunk) + " bytes");
        const std::vector<uint8_t> decoded = Decode(stream, {}, chunk);
        EXPECT_EQ(decoded.size(), stream.s16.size());
        EXPECT_TRUE(decoded == stream.s16);
    }
}

// Growing the buffer is an allocation of its own: when it fails, ProcessOutput answers
// E_OUTOFMEMORY with nothing dropped, and a retry decodes the frame.
TEST(LargeFrames, AFailedGrowthLosesNothing) {
    const Stream stream = MakeStream(24, {{4096, false}, {16384, true}});
    com_ptr<IMFTransform> transform = NegotiatedTransform(CHANNELS, RATE);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
    Pipeline pipeline(transform.get());
    pipeline.retryOutOfMemory = true;
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, E_OUTOFMEMORY);
    pipeline.Feed(stream.frames, 300000);
    pipeline.Drain();
    PlatformFaultsReset();
    EXPECT_EQ(pipeline.outOfMemoryAnswers, 1);
    EXPECT_TRUE(pipeline.pcm == stream.s16);
}

// STREAMINFO's largest frame bounds the buffer: a frame beyond it is given up, the
// frames around it decode.
TEST(LargeFrames, StreamInfoBoundsTheGrowth) {
    Stream stream = MakeStream(24, {{4096, false}, {16384, true, true}, {1152, false}});
    std::vector<uint8_t> understated = stream.streamInfo;
    understated[7] = 0x04;  // the largest frame 300,000 bytes (0x0493E0)
    understated[8] = 0x93;
    understated[9] = 0xE0;
    const std::vector<uint8_t> decoded = Decode(stream, understated, 65536);
    const size_t first = 4096 * CHANNELS * 2, last = 1152 * CHANNELS * 2;
    ASSERT_EQ(decoded.size(), first + last);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + first, stream.s16.begin()));
    EXPECT_TRUE(std::equal(decoded.end() - last, decoded.end(), stream.s16.end() - last));
}

// A header that promises more than the buffer holds, with no frame behind it: once the
// buffer holds all the header allows and the frame has not completed (its CRC-16 fails),
// it comes out as silence and the search goes on behind its sync code.
TEST(LargeFrames, ACandidateThatNeverCompletesDoesNotWedgeTheStream) {
    // 2 channels, 24 bits, 65,536 samples, both VERBATIM (zero samples), no footer.
    std::vector<uint8_t> bytes = {0xFF, 0xF8, 0x79, 0x1C, 0x00, 0xFF, 0xFF};
    bytes.push_back(flac_writer::HeaderCrc8(bytes.data(), bytes.size()));
    bytes.push_back(0x02);
    bytes.resize(bytes.size() + 196608, 0);
    bytes.push_back(0x02);
    bytes.resize(bytes.size() + 196608, 0);
    const Stream stream = MakeStream(16, {{4096, false}, {4096, false}}, 2);
    bytes.insert(bytes.end(), stream.frames.begin(), stream.frames.end());
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, RATE);
    Pipeline pipeline(transform.get());
    pipeline.Feed(bytes, 65536);
    pipeline.Drain();
    std::vector<uint8_t> expected(65536 * 2 * 2, 0);
    expected.insert(expected.end(), stream.s16.begin(), stream.s16.end());
    EXPECT_TRUE(pipeline.pcm == expected);
}

}  // namespace
