// Frames of another shape than the output type's: the output before them is delivered,
// then MF_E_TRANSFORM_STREAM_CHANGE releases the output type and the offers describe the
// new shape; nothing is lost, whenever the client sets the new type. A damaged frame
// of another shape is silence in the negotiated shape instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "kestrelvine.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test bench's changing streams through a client that takes the first offer at each
// change: the 16-bit output of the manifest, with each change announced.
struct ChangingFile {
    const char* path;
    size_t changes;
};

class ChangingFiles : public ::testing::TestWithParam<ChangingFile> {};

TEST_P(ChangingFiles, GiveTheirSixteenBitOutputThroughARenegotiatingClient) {
    REQUIRE_TESTBENCH();
    const testbench::Entry entry = testbench::Manifest(GetParam().path).at(0);
    const Bytes file = testbench::ReadFile(entry.path);
    for (size_t chunk : {size_t{4096}, size_t{300000}}) {
        SCOPED_TRACE(chunk);
        com_ptr<IMFTransform> transform =
            NegotiatedTransform(entry.channels, entry.sampleRate, flac_writer::StreamHeader(file));
        Pipeline pipeline(transform.get());
        pipeline.Feed(flac_writer::Frames(file), chunk, 1000);
        pipeline.Drain();
        EXPECT_EQ(pipeline.pcm.size(), entry.s16Bytes);
        EXPECT_EQ(Md5Hex(pipeline.pcm), entry.s16Md5);
        EXPECT_EQ(pipeline.changedTypes.size(), GetParam().changes);
        ExpectContinuousTimes(pipeline.outputs, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(TestBench, ChangingFiles,
                         ::testing::Values(ChangingFile{"uncommon/01-changing-samplerate.flac", 3},
                                           ChangingFile{"uncommon/02-increasing-channels.flac", 2},
                                           ChangingFile{"uncommon/03-decreasing-channels.flac", 2}),
                         [](const auto& info) { return std::to_string(info.index + 1); });

// --- Written streams ---

struct Shape {
    uint32_t channels, rate, bits;
};

struct Written {
    Bytes frames;
    Bytes s16;  // the 16-bit output of every frame, in order
    std::vector<Bytes> s16PerFrame;
    std::vector<flac_writer::Channels> signals;
};

// One frame per shape, numbered in order; badCrc16 damages the frame with that index.
Written WriteFrames(const std::vector<Shape>& shapes, uint32_t blockSize = 576, int damaged = -1) {
    Written written;
    for (size_t n = 0; n < shapes.size(); ++n) {
        const Shape& shape = shapes[n];
        flac_writer::Channels signal(shape.channels, std::vector<int32_t>(blockSize));
        for (uint32_t ch = 0; ch < shape.channels; ++ch)
            for (uint32_t i = 0; i < blockSize; ++i)
                signal[ch][i] = static_cast<int32_t>((i * (ch + 1) * 37 + n * 11) % 200) - 100;
        flac_writer::FramePlan plan;
        plan.number = n;
        plan.sampleRate = shape.rate;
        plan.bitsPerSample = shape.bits;
        plan.badCrc16 = static_cast<int>(n) == damaged;
        const Bytes frame = flac_writer::WriteFrame(plan, signal);
        written.frames.insert(written.frames.end(), frame.begin(), frame.end());
        written.s16PerFrame.push_back(flac_writer::S16Pcm(signal, shape.bits));
        written.signals.push_back(signal);
        written.s16.insert(written.s16.end(), written.s16PerFrame.back().begin(),
                           written.s16PerFrame.back().end());
    }
    return written;
}

Bytes Join(const std::vector<Bytes>& parts, size_t begin, size_t end) {
    Bytes all;
    for (size_t i = begin; i < end; ++i) all.insert(all.end(), parts[i].begin(), parts[i].end());
    return all;
}

// Interleaved little-endian floats, each sample / 2^(bits - 1).
Bytes FloatPcm(const flac_writer::Channels& signal, uint32_t bits) {
    Bytes pcm;
    for (size_t i = 0; i < signal[0].size(); ++i)
        for (const std::vector<int32_t>& channel : signal) {
            const float value = static_cast<float>(std::ldexp(channel[i], 1 - static_cast<int>(bits)));
            uint32_t word = 0;
            std::memcpy(&word, &value, sizeof word);
            for (int b = 0; b < 4; ++b) pcm.push_back(static_cast<uint8_t>(word >> (8 * b)));
        }
    return pcm;
}

// A client that does not set a new type after the change: every call answers at once
// and changes nothing; once it sets one, the rest comes out, nothing lost.
TEST(FormatChange, WaitsForTheClientAndLosesNothing) {
    const Shape stereo{2, 44100, 16}, mono{1, 44100, 16};
    const Written written = WriteFrames({stereo, stereo, mono, mono, mono});
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessInput(
                  0, InputSample(written.frames.data(), written.frames.size(), 0).get(), 0),
              S_OK);

    // What came before the change first, with more to come.
    com_ptr<IMFSample> sample = OutputSample(STREAM_BUFFER_BYTES);
    OutputCall call = ProcessOutputInto(transform.get(), sample.get());
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_NE(call.recordStatus & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE, 0u);
    EXPECT_EQ(SampleBytes(sample.get()), Join(written.s16PerFrame, 0, 2));
    LONGLONG time = -1, duration = -1;
    ASSERT_EQ(sample->GetSampleTime(&time), S_OK);
    ASSERT_EQ(sample->GetSampleDuration(&duration), S_OK);

    com_ptr<IMFSample> untouched = OutputSample(STREAM_BUFFER_BYTES);
    call = ProcessOutputInto(transform.get(), untouched.get());
    EXPECT_EQ(call.hr, MF_E_TRANSFORM_STREAM_CHANGE);
    EXPECT_EQ(call.recordStatus & MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE,
              static_cast<DWORD>(MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE));
    EXPECT_TRUE(SampleBytes(untouched.get()).empty());

    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(ProcessOutputInto(transform.get(), untouched.get()).hr, MF_E_TRANSFORM_TYPE_NOT_SET);
        EXPECT_EQ(transform->ProcessInput(0, InputSample(written.frames.data(), 10).get(), 0),
                  MF_E_TRANSFORM_TYPE_NOT_SET);
        com_ptr<IMFMediaType> current;
        EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
        DWORD ready = 0;
        ASSERT_EQ(transform->GetOutputStatus(&ready), S_OK);
        EXPECT_EQ(ready, static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY));
    }
    // The old format is no longer offered, nor accepted.
    com_ptr<IMFMediaType> offer;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_NUM_CHANNELS), 1u);
    EXPECT_EQ(transform->SetOutputType(0, BuiltPcmType(MFAudioFormat_PCM, 2, 44100, 16).get(), 0),
              MF_E_INVALIDTYPE);

    ASSERT_EQ(transform->SetOutputType(0, offer.get(), 0), S_OK);
    Pipeline rest(transform.get());
    rest.Pull();
    rest.Drain();
    EXPECT_EQ(rest.pcm, Join(written.s16PerFrame, 2, 5));
    ExpectContinuousTimes(rest.outputs, time + duration, 44100 * 2);
}

// A frame whose CRC-16 fails, of another shape: silence of its block size in the
// negotiated shape, and no change is announced.
TEST(FormatChange, ADamagedFrameOfAnotherShapeIsSilenceInTheNegotiatedShape) {
    const Shape stereo{2, 44100, 16};
    const Written written = WriteFrames({stereo, {6, 96000, 24}, stereo}, 576, 1);
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    Pipeline pipeline(transform.get());
    pipeline.Feed(written.frames, 1000);
    pipeline.Drain();
    Bytes expected = written.s16PerFrame[0];
    expected.insert(expected.end(), 576 * 2 * 2, 0);
    expected.insert(expected.end(), written.s16PerFrame[2].begin(), written.s16PerFrame[2].end());
    EXPECT_EQ(pipeline.pcm, expected);
    EXPECT_TRUE(pipeline.changedTypes.empty());
    ExpectContinuousTimes(pipeline.outputs, 0, 44100 * 4);
}

// A change of depth is a change of format for native and float output only.
struct DepthCase {
    const char* name;
    DWORD offer;  // of the 24-bit stream: 0 16-bit, 1 native, 2 float
    bool changes;
};

class DepthChanges : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthChanges, AreFormatChangesForNativeAndFloatOutput) {
    const Shape deep{2, 44100, 24}, shallow{2, 44100, 16};
    const Written written = WriteFrames({deep, deep, shallow, shallow, deep});
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100, StreamInfoOf(2, 44100, 24)).get(), 0),
              S_OK);
    ASSERT_EQ(SetOfferedOutputType(transform.get(), GetParam().offer), S_OK);
    Pipeline pipeline(transform.get());
    pipeline.offerIndex = GetParam().offer;
    pipeline.Feed(written.frames, 4096);
    pipeline.Drain();
    ExpectContinuousTimes(pipeline.outputs, 0);
    if (!GetParam().changes) {
        EXPECT_TRUE(pipeline.changedTypes.empty());
        EXPECT_EQ(pipeline.pcm, written.s16);
        return;
    }
    // 24 to 16 bits: no native offer, so a client of native output takes the last offer,
    // float; the way back to 24 bits offers native again.
    ASSERT_EQ(pipeline.changedTypes.size(), 2u);
    const bool native = GetParam().offer == 1;
    EXPECT_EQ(Uint32Of(pipeline.changedTypes[0].get(), MF_MT_AUDIO_BLOCK_ALIGNMENT), 8u);
    EXPECT_EQ(Uint32Of(pipeline.changedTypes[1].get(), MF_MT_AUDIO_BLOCK_ALIGNMENT), native ? 6u : 8u);
    Bytes expected;
    for (size_t n = 0; n < written.signals.size(); ++n) {
        const uint32_t bits = n == 2 || n == 3 ? 16 : 24;
        const Bytes frame = native && bits == 24 ? flac_writer::NativePcm(written.signals[n], 24)
                                                 : FloatPcm(written.signals[n], bits);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(pipeline.pcm, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DepthChanges,
                         ::testing::Values(DepthCase{"pcm16", 0, false}, DepthCase{"native", 1, true},
                                           DepthCase{"float", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input type's channel mask goes with its own channel count: a change to another
// count offers FLAC's order, the way back the input's mask again.
TEST(FormatChange, TheInputsChannelMaskComesBackWithItsChannelCount) {
    const Shape four{4, 44100, 16}, six{6, 44100, 16};
    const Written written = WriteFrames({four, six, four});
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> input = FlacInputType(4, 44100);
    ASSERT_EQ(input->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, 0x603), S_OK);
    ASSERT_EQ(transform->SetInputType(0, input.get(), 0), S_OK);
    ASSERT_EQ(SetOfferedOutputType(transform.get(), 0), S_OK);
    Pipeline pipeline(transform.get());
    pipeline.Feed(written.frames, 4096);
    pipeline.Drain();
    EXPECT_EQ(pipeline.pcm, written.s16);
    ASSERT_EQ(pipeline.changedTypes.size(), 2u);
    EXPECT_EQ(Uint32Of(pipeline.changedTypes[0].get(), MF_MT_AUDIO_CHANNEL_MASK), 0x3Fu);
    EXPECT_EQ(Uint32Of(pipeline.changedTypes[1].get(), MF_MT_AUDIO_CHANNEL_MASK), 0x603u);
}

// A change met while draining: the client renegotiates, the drain goes on to its end
// and the next input is a new stream.
TEST(FormatChange, InADrainIsRenegotiatedAndTheDrainEnds) {
    const Written written = WriteFrames({{2, 48000, 16}, {2, 32000, 16}, {2, 32000, 16}});
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 48000);
    ASSERT_EQ(transform->ProcessInput(
                  0, InputSample(written.frames.data(), written.frames.size(), 50).get(), 0),
              S_OK);
    Pipeline pipeline(transform.get());
    pipeline.Drain();
    EXPECT_EQ(pipeline.pcm, written.s16);
    EXPECT_EQ(pipeline.changedTypes.size(), 1u);
    ExpectContinuousTimes(pipeline.outputs, 50);
    DWORD accepting = 0;
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    EXPECT_EQ(accepting, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
}

}  // namespace
