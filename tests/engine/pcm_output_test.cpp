// Turning decoded samples into output: decorrelation, the 16-bit, native-depth,
// left-justified and float stores, and output windows too small for a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder_buffers.h"
#include "decorrelation.h"
#include "flac_writer.h"
#include "frame_decoder.h"
#include "pcm_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A decoder holding one decoded frame of the given samples, all of it pending.
class PendingFrame {
  public:
    // Fills the decoder's planar buffers directly, without going through the bitstream. The block
    // size comes from channels[0], so there must be at least one channel and the others must be no
    // shorter than it.
    PendingFrame(const std::vector<std::vector<int32_t>>& channels, uint32_t bitsPerSample,
                 uint32_t assignment = CHANNEL_ASSIGNMENT_INDEPENDENT)
        : decoder_(FrameDecoderCreate()) {
        const uint32_t blockSize = static_cast<uint32_t>(channels[0].size());
        const uint32_t count = static_cast<uint32_t>(channels.size());
        // The buffers must exist before the copy below, which stores into channelSamples for each
        // channel up to blockSize.
        EXPECT_TRUE(EnsureChannelBuffers(decoder_, blockSize, count));
        FrameHeader& h = decoder_->frameHeader;
        h.blockSize = blockSize;
        h.channels = count;
        h.bitsPerSample = bitsPerSample;
        h.channelAssignment = assignment;
        for (uint32_t ch = 0; ch < count; ++ch)
            for (uint32_t i = 0; i < blockSize; ++i) decoder_->channelSamples[ch][i] = channels[ch][i];
        // Marks the whole block as still to be written. WritePendingPcm lowers this count as
        // samples go out, so a second Write continues where the first one stopped.
        decoder_->pendingSamples = blockSize;
    }
    ~PendingFrame() { FrameDecoderDestroy(decoder_); }
    FrameDecoder* get() { return decoder_; }

    // Writes into a window of the given free bytes; returns the bytes written.
    Bytes Write(uint32_t format, uint32_t capacity, int* result = nullptr) {
        EXPECT_EQ(FrameDecoderSetPcmFormat(decoder_, format), DECODE_OK);
        // One byte more than the window is told about, all preset to 0xEE, so that a store running
        // over the end changes out[capacity].
        Bytes out(capacity + 1, 0xEE);
        PcmWindow window{out.data(), capacity, 0};
        const int r = WritePendingPcm(decoder_, &window);
        if (result) *result = r;
        EXPECT_EQ(out[capacity], 0xEE);  // nothing past the window
        // Only the bytes counted in window.written are returned, so a caller can check the size of
        // a partial write as well as its content.
        return Bytes(out.begin(), out.begin() + window.written);
    }

  private:
    FrameDecoder* decoder_;
};

// Keeps the low 16 bits of each value, low byte first, whatever the host's byte order: -2 becomes
// FE FF.
Bytes Le16(std::initializer_list<int32_t> values) {
    Bytes bytes;
    for (int32_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
    }
    return bytes;
}

// One sample and its expected form in each output format. Narrowing to 16 bits shifts
// arithmetically and so rounds down: the 20-bit sample -17 gives -17 >> 4 = -2. Left-justified it
// is -17 * 16 = -272, stored as F0 FE FF. A sample outside its depth is not clamped: 40000 at 16
// bits wraps to -25536 as an integer, while the float is 40000 / 32768, above 1.
struct Conversion {
    uint32_t bits;
    int32_t sample;
    int32_t s16;          // as a signed 16-bit value
    Bytes native;         // little-endian, (bits + 7) / 8 bytes
    Bytes leftJustified;  // the same containers, the value in their top bits
    float asFloat;        // sample / 2^(bits - 1), rounded to single precision
};

// Takes the float's bit pattern through memcpy and emits it low byte first, so the comparison is
// exact to the bit, with no tolerance: 1.0f is 0x3F800000 and gives 00 00 80 3F.
Bytes FloatBytes(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

class ConversionTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(ConversionTest, StoresInEveryFormat) {
    const Conversion& c = GetParam();
    const struct {
        uint32_t format;
        Bytes expected;
    } formats[] = {
        {PCM_FORMAT_S16, Le16({c.s16})},
        {PCM_FORMAT_NATIVE, c.native},
        {PCM_FORMAT_LEFT_JUSTIFIED, c.leftJustified},
        {PCM_FORMAT_FLOAT, FloatBytes(c.asFloat)},
    };
    // Each format gets a new frame, because a write uses up the pending samples and a second
    // format would find nothing left.
    for (const auto& f : formats) {
        PendingFrame frame({{c.sample}}, c.bits);
        // 64 bytes is far more than the single sample needs (at most 4), so the window size plays
        // no part here.
        EXPECT_EQ(frame.Write(f.format, 64), f.expected) << "format " << f.format;
        // With one channel and one sample, the expected byte count is also the size of one sample
        // in that format.
        EXPECT_EQ(PcmBytesPerSample(f.format, c.bits), f.expected.size());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Depths, ConversionTest, ::testing::Values(
    Conversion{24, 0x123456, 0x1234, {0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}, 0x123456p-23f},
    Conversion{24, -1, -1, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, -0x1p-23f},
    Conversion{24, -8388608, -32768, {0x00, 0x00, 0x80}, {0x00, 0x00, 0x80}, -1.0f},
    Conversion{20, 524287, 32767, {0xFF, 0xFF, 0x07}, {0xF0, 0xFF, 0x7F}, 0x7FFFFp-19f},
    Conversion{20, -1, -1, {0xFF, 0xFF, 0xFF}, {0xF0, 0xFF, 0xFF}, -0x1p-19f},
    Conversion{20, -17, -2, {0xEF, 0xFF, 0xFF}, {0xF0, 0xFE, 0xFF}, -0x11p-19f},
    Conversion{16, -2, -2, {0xFE, 0xFF}, {0xFE, 0xFF}, -0x2p-15f},
    Conversion{16, 40000, -25536, {0x40, 0x9C}, {0x40, 0x9C}, 0x9C40p-15f},
    Conversion{12, 2047, 32752, {0xFF, 0x07}, {0xF0, 0x7F}, 0x7FFp-11f},
    Conversion{12, -2048, -32768, {0x00, 0xF8}, {0x00, 0x80}, -1.0f},
    Conversion{8, -128, -32768, {0x80}, {0x80}, -1.0f},
    Conversion{8, 127, 32512, {0x7F}, {0x7F}, 0x7Fp-7f},
    Conversion{25, -16777216, -32768, {0x00, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0x00, 0x80}, -1.0f},
    // Beyond 24 bits a float rounds the sample to its 24-bit significand.
    Conversion{32, INT32_MIN, -32768, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0x80}, -1.0f},
    Conversion{32, INT32_MAX, 32767, {0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
    Conversion{32, 0x40000001, 0x4000, {0x01, 0x00, 0x00, 0x40}, {0x01, 0x00, 0x00, 0x40}, 0.5f}));
// clang-format on

struct Decorrelation {
    // Becomes the last part of the test's name through the lambda below, so it must be unique in
    // the list and contain only characters googletest accepts in names.
    const char* name;
    uint32_t assignment;
    // The channels as coded. The side channel is left minus right, and it is ch1 for left/side and
    // mid/side but ch0 for right/side.
    int32_t ch0, ch1;
    int32_t left, right;
};

class DecorrelationTest : public ::testing::TestWithParam<Decorrelation> {};

TEST_P(DecorrelationTest, RestoresLeftAndRight) {
    const Decorrelation& c = GetParam();
    PendingFrame frame({{c.ch0, 0}, {c.ch1, 0}}, 24, c.assignment);
    // Works in place: the coded channels in channelSamples are replaced by left and right.
    UndoDecorrelation(frame.get());
    EXPECT_EQ(frame.get()->channelSamples[0][0], c.left);
    EXPECT_EQ(frame.get()->channelSamples[1][0], c.right);
}

// Mid/side drops the lowest bit of left + right, and the side's lowest bit supplies it again. For
// mid 5 and side 3 the sum is 2 * 5 + 1 = 11, so left is (11 + 3) / 2 = 7 and right is (11 - 3) /
// 2 = 4. In MidSideWraps the sum becomes -1 in 32 bits, and left is (-1 + 2147483647) >> 1 =
// 1073741823.
INSTANTIATE_TEST_SUITE_P(
    Assignments, DecorrelationTest,
    ::testing::Values(Decorrelation{"Independent", CHANNEL_ASSIGNMENT_INDEPENDENT, 5, -9, 5, -9},
                      Decorrelation{"LeftSide", CHANNEL_ASSIGNMENT_LEFT_SIDE, 100, 30, 100, 70},
                      Decorrelation{"RightSide", CHANNEL_ASSIGNMENT_RIGHT_SIDE, 30, 70, 100, 70},
                      Decorrelation{"MidSide", CHANNEL_ASSIGNMENT_MID_SIDE, 5, 3, 7, 4},
                      Decorrelation{"MidSideOddSide", CHANNEL_ASSIGNMENT_MID_SIDE, 0, -1, 0, 1},
                      Decorrelation{"MidSideNegative", CHANNEL_ASSIGNMENT_MID_SIDE, -3, -1, -3, -2},
                      // Damaged frames can overflow: the arithmetic wraps.
                      Decorrelation{"LeftSideWraps", CHANNEL_ASSIGNMENT_LEFT_SIDE, INT32_MIN, 1,
                                    INT32_MIN, INT32_MAX},
                      Decorrelation{"MidSideWraps", CHANNEL_ASSIGNMENT_MID_SIDE, INT32_MAX, INT32_MAX,
                                    1073741823, -1073741824}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcmOutputTest, ChannelsAreInterleavedInOrder) {
    std::vector<std::vector<int32_t>> six(6, std::vector<int32_t>(3));
    // The value tells its own place: the hundreds are the sample index and the units the channel,
    // so a swapped channel or sample shows up in the output.
    for (int32_t ch = 0; ch < 6; ++ch)
        for (int32_t i = 0; i < 3; ++i) six[ch][i] = 100 * i + ch;
    PendingFrame frame(six, 16);
    EXPECT_EQ(frame.Write(PCM_FORMAT_S16, 1000),
              Le16({0, 1, 2, 3, 4, 5, 100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
}

struct Partial {
    const char* name;
    uint32_t format;
    uint32_t bits;
    uint32_t capacity;
    // The smaller of 4096 and capacity divided by the bytes of one stereo sample frame, rounded
    // down. At 24 bits native that is 10000 / 6 = 1666, which leaves 4 bytes of the window unused.
    uint32_t writtenFrames;  // sample frames that fit
    int result;
};

class PartialWindowTest : public ::testing::TestWithParam<Partial> {};

// Only whole sample frames are written; the rest stays pending, and a window the frame
// fills exactly (or overfills) reports the window full.
TEST_P(PartialWindowTest, WritesWholeSampleFramesAndKeepsTheRest) {
    const Partial& c = GetParam();
    std::vector<std::vector<int32_t>> stereo(2, std::vector<int32_t>(4096));
    // The two channels differ in sign and each sample differs from its neighbours, so a repeated,
    // skipped or swapped sample frame at the cut would break the comparison at the end.
    for (int32_t i = 0; i < 4096; ++i) stereo[0][i] = i, stereo[1][i] = -i;
    PendingFrame frame(stereo, c.bits);
    int result = 0;
    const Bytes first = frame.Write(c.format, c.capacity, &result);
    const uint32_t frameBytes = 2 * PcmBytesPerSample(c.format, c.bits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(first.size(), c.writtenFrames * frameBytes);
    EXPECT_EQ(frame.get()->pendingSamples, 4096 - c.writtenFrames);
    // The flag follows what is left, not the result code: in the exact cases the window is
    // reported full, yet nothing remains pending.
    EXPECT_EQ(frame.get()->pendingOutput, c.writtenFrames < 4096 ? 1u : 0u);
    // Large enough for any remainder, since a whole frame takes at most 4096 * 2 * 4 = 32768
    // bytes. If the first write took everything, this one returns no bytes.
    const Bytes rest = frame.Write(c.format, 1 << 20);
    EXPECT_EQ(frame.get()->pendingOutput, 0u);
    // The other formats against the whole frame written at once.
    const Bytes all = c.format == PCM_FORMAT_NATIVE ? flac_writer::NativePcm(stereo, c.bits)
                      : c.format == PCM_FORMAT_S16
                          ? flac_writer::S16Pcm(stereo, c.bits)
                          : PendingFrame(stereo, c.bits).Write(c.format, 1 << 20);
    // The two pieces put together must equal the uncut output, which shows that the second write
    // resumed at exactly the next sample frame.
    Bytes joined = first;
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, all);
}

// The S16 cases surround the limit of 4096 * 4 = 16384 bytes: an exact fit still reports
// DECODE_OUTPUT_FULL, and a single spare byte turns that into DECODE_OK. With 3 bytes not even one
// sample frame fits, so nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Windows, PartialWindowTest,
    ::testing::Values(Partial{"S16Short", PCM_FORMAT_S16, 16, 10000, 2500, DECODE_OUTPUT_FULL},
                      Partial{"S16OneByteMore", PCM_FORMAT_S16, 16, 10001, 2500, DECODE_OUTPUT_FULL},
                      Partial{"S16Exact", PCM_FORMAT_S16, 16, 16384, 4096, DECODE_OUTPUT_FULL},
                      Partial{"S16Roomy", PCM_FORMAT_S16, 16, 16385, 4096, DECODE_OK},
                      Partial{"S16NoRoom", PCM_FORMAT_S16, 16, 3, 0, DECODE_OUTPUT_FULL},
                      Partial{"Native24Short", PCM_FORMAT_NATIVE, 24, 10000, 1666, DECODE_OUTPUT_FULL},
                      Partial{"Native24Exact", PCM_FORMAT_NATIVE, 24, 24576, 4096, DECODE_OUTPUT_FULL},
                      Partial{"Native8Short", PCM_FORMAT_NATIVE, 8, 1001, 500, DECODE_OUTPUT_FULL},
                      Partial{"LeftJustified20Short", PCM_FORMAT_LEFT_JUSTIFIED, 20, 10000, 1666,
                              DECODE_OUTPUT_FULL},
                      Partial{"Float24Short", PCM_FORMAT_FLOAT, 24, 10007, 1250, DECODE_OUTPUT_FULL},
                      Partial{"Float16Exact", PCM_FORMAT_FLOAT, 16, 32768, 4096, DECODE_OUTPUT_FULL}),
    [](const auto& info) { return std::string(info.param.name); });

// Through decode calls: a window too small for the frame takes what fits, the frame is
// consumed, and the next call first writes the rest, then decodes on.
TEST(PcmOutputTest, PendingFrameIsFinishedByTheNextCall) {
    flac_writer::Channels a(2, std::vector<int32_t>(4096)), b(2, std::vector<int32_t>(16, 7));
    for (int32_t i = 0; i < 4096; ++i) a[0][i] = i % 300, a[1][i] = 17;
    flac_writer::FramePlan layout;
    const Bytes fa = flac_writer::WriteFrame(layout, a);
    // The second frame follows the first in the stream, so it carries the next frame number.
    layout.number = 1;
    const Bytes fb = flac_writer::WriteFrame(layout, b);
    Bytes input = fa;
    input.insert(input.end(), fb.begin(), fb.end());
    Bytes expected = flac_writer::S16Pcm(a, 16);
    const Bytes tail = flac_writer::S16Pcm(b, 16);
    expected.insert(expected.end(), tail.begin(), tail.end());

    FrameDecoder* decoder = FrameDecoderCreate();
    Bytes out(20000);
    InputWindow in{input.data(), static_cast<uint32_t>(input.size()), 0};
    PcmWindow window{out.data(), 10000, 0};
    EXPECT_EQ(FrameDecoderDecode(decoder, &in, &window), DECODE_OUTPUT_FULL);
    // The input is consumed by whole frames even though only 2500 of the 4096 sample frames went
    // out; the rest now lives in the decoder, not in the input.
    EXPECT_EQ(in.consumed, fa.size());
    EXPECT_EQ(window.written, 10000u);
    // Copied now because the next call writes into the same buffer from its start.
    Bytes got(out.begin(), out.begin() + 10000);

    // Only the output window is renewed. The input window keeps its consumed count, so decoding
    // goes on at the second frame.
    window = PcmWindow{out.data(), 20000, 0};
    // The remaining 6384 bytes and the second frame's 64 fit easily, so the call ends because the
    // input runs out, not the output.
    EXPECT_EQ(FrameDecoderDecode(decoder, &in, &window), DECODE_NEED_DATA);
    EXPECT_EQ(in.consumed, input.size());
    got.insert(got.end(), out.begin(), out.begin() + window.written);
    EXPECT_EQ(got, expected);

    // A reset drops a pending frame: the next call writes none of it.
    in.consumed = 0;
    // 100 bytes take 25 sample frames, which leaves most of the first frame pending for the reset
    // to drop.
    window = PcmWindow{out.data(), 100, 0};
    EXPECT_EQ(FrameDecoderDecode(decoder, &in, &window), DECODE_OUTPUT_FULL);
    EXPECT_EQ(FrameDecoderReset(decoder), DECODE_OK);
    // Holds the second frame alone, so any byte beyond its own 64 in the output would have to come
    // from the dropped frame.
    InputWindow next{fb.data(), static_cast<uint32_t>(fb.size()), 0};
    window = PcmWindow{out.data(), 20000, 0};
    EXPECT_EQ(FrameDecoderDecode(decoder, &next, &window), DECODE_NEED_DATA);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + window.written), tail);
    FrameDecoderDestroy(decoder);
}

}  // namespace
