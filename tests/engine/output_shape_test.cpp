// The output's shape: a frame of another channel count, rate or depth (where the shape
// names one) stops the decode call before any of it is written and waits, consumed and
// pending, until the caller sets a shape it fits; a damaged frame of another shape is
// silence in the caller's shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "failing_engine_memory.h"
#include "flac_writer.h"
#include "frame_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Shape {
    uint32_t channels, rate, bits;
};

struct TestFrame {
    Bytes bytes;
    Bytes pcm;  // its 16-bit output
    Shape shape;
};

TestFrame MakeFrame(uint64_t number, Shape shape, bool badCrc16 = false, uint32_t blockSize = 192) {
    flac_writer::Channels signal(shape.channels, std::vector<int32_t>(blockSize));
    for (uint32_t ch = 0; ch < shape.channels; ++ch)
        for (uint32_t i = 0; i < blockSize; ++i)
            signal[ch][i] = static_cast<int32_t>((number * 31 + i * (ch + 2)) % 90) - 45;
    flac_writer::FramePlan plan;
    plan.number = number;
    plan.sampleRate = shape.rate;
    plan.bitsPerSample = shape.bits;
    plan.badCrc16 = badCrc16;
    return {flac_writer::WriteFrame(plan, signal), flac_writer::S16Pcm(signal, shape.bits), shape};
}

Bytes Joined(const std::vector<TestFrame>& frames, Bytes TestFrame::*part) {
    Bytes all;
    for (const TestFrame& f : frames) all.insert(all.end(), (f.*part).begin(), (f.*part).end());
    return all;
}

// What a caller that renegotiates sees: the PCM, and each shape it was asked to take.
struct Renegotiated {
    Bytes pcm;
    std::vector<Shape> changes;
};

// Decodes the bytes in windows growing by `chunk` bytes, 16-bit output, starting with
// `first` as the output's shape; on DECODE_FORMAT_CHANGE it takes the pending frame's
// shape, keeping the fields `first` leaves open (0) open.
Renegotiated DecodeRenegotiating(const Bytes& bytes, size_t chunk, Shape first) {
    Renegotiated result;
    FrameDecoder* decoder = FrameDecoderCreate();
    EXPECT_EQ(FrameDecoderSetOutputShape(decoder, first.channels, first.rate, first.bits), DECODE_OK);
    Bytes window, output(1 << 16);
    size_t fed = 0;
    for (int calls = 0; calls < 100000; ++calls) {
        const bool final = fed == bytes.size();
        InputWindow in{window.data(), static_cast<uint32_t>(window.size()), 0};
        PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
        const int r =
            final ? FrameDecoderDecodeFinal(decoder, &in, &out) : FrameDecoderDecode(decoder, &in, &out);
        result.pcm.insert(result.pcm.end(), output.begin(), output.begin() + out.written);
        window.erase(window.begin(), window.begin() + in.consumed);
        if (r == DECODE_FORMAT_CHANGE) {
            FrameShape pending{};
            EXPECT_EQ(FrameDecoderPendingShape(decoder, &pending), DECODE_OK);
            // Until the shape changes, the frame keeps waiting and nothing is consumed.
            InputWindow again{window.data(), static_cast<uint32_t>(window.size()), 0};
            PcmWindow none{output.data(), static_cast<uint32_t>(output.size()), 0};
            EXPECT_EQ(FrameDecoderDecode(decoder, &again, &none), DECODE_FORMAT_CHANGE);
            EXPECT_EQ(again.consumed + none.written, 0u);
            const Shape next{first.channels ? pending.channels : 0, first.rate ? pending.sampleRate : 0,
                             first.bits ? pending.bitsPerSample : 0};
            result.changes.push_back(Shape{pending.channels, pending.sampleRate, pending.bitsPerSample});
            EXPECT_EQ(FrameDecoderSetOutputShape(decoder, next.channels, next.rate, next.bits),
                      DECODE_OK);
            continue;
        }
        if (r == DECODE_OUTPUT_FULL) continue;
        if (final && out.written == 0) break;
        if (!final) {
            const size_t take = std::min(chunk, bytes.size() - fed);
            window.insert(window.end(), bytes.begin() + fed, bytes.begin() + fed + take);
            fed += take;
        }
    }
    FrameShape none{};
    EXPECT_EQ(FrameDecoderPendingShape(decoder, &none), DECODE_NEED_DATA);
    FrameDecoderDestroy(decoder);
    return result;
}

bool operator==(const Shape& a, const Shape& b) {
    return a.channels == b.channels && a.rate == b.rate && a.bits == b.bits;
}

struct ShapeCase {
    const char* name;
    Shape negotiated;             // 0: any value
    std::vector<Shape> frames;    // one frame each
    std::vector<size_t> changes;  // the frames that ask for a new shape
};

class OutputShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(OutputShape, AFrameOfAnotherShapeWaitsUntilTheCallerTakesItsShape) {
    const ShapeCase& c = GetParam();
    std::vector<TestFrame> frames;
    for (size_t i = 0; i < c.frames.size(); ++i) frames.push_back(MakeFrame(i, c.frames[i]));
    const Bytes stream = Joined(frames, &TestFrame::bytes);
    std::vector<Shape> expected;
    for (size_t index : c.changes) expected.push_back(c.frames[index]);
    for (size_t chunk : {size_t{1}, size_t{97}, stream.size()}) {
        SCOPED_TRACE(chunk);
        const Renegotiated result = DecodeRenegotiating(stream, chunk, c.negotiated);
        EXPECT_EQ(result.pcm, Joined(frames, &TestFrame::pcm));
        EXPECT_EQ(result.changes, expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Changes, OutputShape, ::testing::Values(
    ShapeCase{"Channels", {2, 44100, 0}, {{2, 44100, 16}, {1, 44100, 16}, {1, 44100, 16}, {6, 44100, 16}}, {1, 3}},
    ShapeCase{"Rate", {2, 32000, 0}, {{2, 32000, 16}, {2, 24000, 16}, {2, 48000, 16}}, {1, 2}},
    ShapeCase{"DepthWhereTheShapeNamesOne", {1, 44100, 16}, {{1, 44100, 16}, {1, 44100, 24}, {1, 44100, 8}}, {1, 2}},
    ShapeCase{"DepthLeftOpen", {1, 44100, 0}, {{1, 44100, 16}, {1, 44100, 24}, {1, 44100, 8}}, {}},
    ShapeCase{"NoShape", {0, 0, 0}, {{2, 44100, 16}, {1, 8000, 12}, {3, 96000, 24}}, {}},
    ShapeCase{"FirstFrame", {2, 44100, 0}, {{4, 44100, 16}, {4, 44100, 16}}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A frame whose CRC-16 fails may owe its other shape to the damage: it is silence of its
// block size in the caller's shape, and no change is asked for.
TEST(OutputShapeTest, ADamagedFrameOfAnotherShapeIsSilenceInTheCallersShape) {
    const TestFrame before = MakeFrame(0, {2, 44100, 16});
    const TestFrame damaged = MakeFrame(1, {6, 48000, 24}, true, 100);
    const TestFrame after = MakeFrame(2, {2, 44100, 16});
    const Renegotiated result =
        DecodeRenegotiating(Joined({before, damaged, after}, &TestFrame::bytes), 4096, {2, 44100, 0});
    Bytes expected = before.pcm;
    expected.insert(expected.end(), 100 * 2 * 2, 0);
    expected.insert(expected.end(), after.pcm.begin(), after.pcm.end());
    EXPECT_EQ(result.pcm, expected);
    EXPECT_TRUE(result.changes.empty());
}

TEST(OutputShapeTest, ArgumentsAndReset) {
    FrameDecoder* decoder = FrameDecoderCreate();
    EXPECT_EQ(FrameDecoderSetOutputShape(nullptr, 2, 44100, 16), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderSetOutputShape(decoder, 9, 44100, 16), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderSetOutputShape(decoder, 2, 44100, 33), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderSetOutputShape(decoder, 2, 44100, 3), DECODE_INVALID);
    FrameShape shape{};
    EXPECT_EQ(FrameDecoderPendingShape(nullptr, &shape), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderPendingShape(decoder, nullptr), DECODE_INVALID);

    // A waiting frame is forgotten by a reset; the shape is kept.
    ASSERT_EQ(FrameDecoderSetOutputShape(decoder, 2, 44100, 0), DECODE_OK);
    const TestFrame mono = MakeFrame(0, {1, 44100, 16});
    const TestFrame stereo = MakeFrame(1, {2, 44100, 16});
    Bytes output(1 << 16);
    InputWindow in{mono.bytes.data(), static_cast<uint32_t>(mono.bytes.size()), 0};
    PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
    EXPECT_EQ(FrameDecoderDecodeFinal(decoder, &in, &out), DECODE_FORMAT_CHANGE);
    EXPECT_EQ(in.consumed, mono.bytes.size());
    EXPECT_EQ(FrameDecoderReset(decoder), DECODE_OK);
    EXPECT_EQ(FrameDecoderPendingShape(decoder, &shape), DECODE_NEED_DATA);
    InputWindow next{stereo.bytes.data(), static_cast<uint32_t>(stereo.bytes.size()), 0};
    EXPECT_EQ(FrameDecoderDecodeFinal(decoder, &next, &out), DECODE_NEED_DATA);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + out.written), stereo.pcm);
    FrameDecoderDestroy(decoder);
}

// Silence in a shape with more channels than any frame had needs larger buffers: at
// whichever allocation memory runs out, a retry with the same windows loses nothing.
TEST(OutputShapeTest, SilenceThatCannotBeMadeIsRetried) {
    const TestFrame damaged = MakeFrame(0, {1, 44100, 16}, true);
    const TestFrame after = MakeFrame(1, {8, 44100, 16});
    const Bytes stream = Joined({damaged, after}, &TestFrame::bytes);
    Bytes expected(192 * 8 * 2, 0);
    expected.insert(expected.end(), after.pcm.begin(), after.pcm.end());
    int failures = 0;
    for (long n = 0; n < 64; ++n) {
        SCOPED_TRACE(n);
        FrameDecoder* decoder = FrameDecoderCreate();
        ASSERT_EQ(FrameDecoderSetOutputShape(decoder, 8, 44100, 0), DECODE_OK);
        Bytes output(1 << 16);
        InputWindow in{stream.data(), static_cast<uint32_t>(stream.size()), 0};
        PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
        failing_engine_memory::FailFrom(n);
        const int first = FrameDecoderDecodeFinal(decoder, &in, &out);
        failing_engine_memory::Reset();
        if (first == DECODE_NO_MEMORY) {
            ++failures;
            EXPECT_EQ(FrameDecoderDecodeFinal(decoder, &in, &out), DECODE_NEED_DATA);
        }
        EXPECT_EQ(Bytes(output.begin(), output.begin() + out.written), expected);
        FrameDecoderDestroy(decoder);
        if (first != DECODE_NO_MEMORY) break;
    }
    EXPECT_GT(failures, 2);  // the frame's own buffers, then those of its silence
}

}  // namespace
