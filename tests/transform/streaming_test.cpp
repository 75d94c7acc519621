// The data path through IMFTransform: test-bench streams end to end, time stamps,
// held input, drain, flush and the arguments of ProcessInput and ProcessOutput.
#include <gtest/gtest.h>

#include <cstring>

#include "frame_decoder.h"
#include "kestrelvine.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

// 16-bit stereo at 44,100 Hz with a fixed block size of 4096: 16,384 PCM bytes a frame.
const char* const STEREO_FILE = "subset/01-blocksize-4096.flac";
constexpr uint32_t FRAME_PCM_BYTES = 4096 * 4;
constexpr uint64_t STEREO_BYTE_RATE = 44100 * 4;

// Where each frame of a fixed-block-size stream ends, found with the engine alone.
std::vector<size_t> FrameEnds(const std::vector<uint8_t>& frames) {
    std::vector<size_t> ends;
    FrameDecoder* decoder = FrameDecoderCreate();
    std::vector<uint8_t> pcm(FRAME_PCM_BYTES);
    InputWindow input = {frames.data(), static_cast<uint32_t>(frames.size()), 0};
    for (;;) {
        PcmWindow output = {pcm.data(), FRAME_PCM_BYTES, 0};
        const int result = FrameDecoderDecode(decoder, &input, &output);
        if (output.written == 0) break;
        ends.push_back(input.consumed);
        if (result != DECODE_OUTPUT_FULL) break;
    }
    FrameDecoderDestroy(decoder);
    return ends;
}

// The header and first subframe header of a valid frame that needs 393,216 bytes
// of verbatim samples (65,536 samples, 2 channels, 24 bits): larger than the
// accumulation buffer.
std::vector<uint8_t> OversizedFrameStart() {
    std::vector<uint8_t> bytes = {0xFF, 0xF8, 0x79, 0x1C, 0x00, 0xFF, 0xFF};
    bytes.push_back(flac_writer::HeaderCrc8(bytes.data(), bytes.size()));
    bytes.push_back(0x02);  // VERBATIM, no wasted bits
    return bytes;
}

struct DecodedFile {
    std::vector<uint8_t> frames;
    std::vector<uint8_t> pcm;  // the whole stream decoded in one pass
    std::vector<size_t> ends;
};

const DecodedFile& StereoFile() {
    static const DecodedFile file = [] {
        DecodedFile decoded;
        decoded.frames = TestbenchFrames(STEREO_FILE);
        decoded.ends = FrameEnds(decoded.frames);
        com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
        Pipeline pipeline(transform.get());
        pipeline.Feed(decoded.frames, 65536);
        pipeline.Drain();
        decoded.pcm = pipeline.pcm;
        return decoded;
    }();
    return file;
}

std::string StereoMd5() { return testbench::Manifest(STEREO_FILE).at(0).s16Md5; }

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

struct Output {
    HRESULT hr;
    DWORD recordStatus;
    com_ptr<IMFSample> sample;
};

Output ProcessOutputOnce(IMFTransform* transform, DWORD maxLength = STREAM_BUFFER_BYTES) {
    Output output{S_OK, 0, OutputSample(maxLength)};
    const OutputCall call = ProcessOutputInto(transform, output.sample.get());
    output.hr = call.hr;
    output.recordStatus = call.recordStatus;
    return output;
}

LONGLONG TimeOf(IMFSample* sample) {
    LONGLONG time = -1;
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    return time;
}

LONGLONG DurationOf(IMFSample* sample) {
    LONGLONG duration = -1;
    EXPECT_EQ(sample->GetSampleDuration(&duration), S_OK);
    return duration;
}

class MainPath : public ::testing::TestWithParam<size_t> {};

TEST_P(MainPath, SubsetStreamsDecodeToTheManifestWithContinuousTimes) {
    REQUIRE_TESTBENCH();
    constexpr LONGLONG START = 5000000;
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        SCOPED_TRACE(entry.path);
        com_ptr<IMFTransform> transform = NegotiatedTransform(entry.channels, entry.sampleRate);
        Pipeline pipeline(transform.get());
        pipeline.Feed(TestbenchFrames(entry.path), GetParam(), START);
        pipeline.Drain();
        EXPECT_EQ(pipeline.pcm.size(), entry.s16Bytes);
        EXPECT_EQ(Md5Hex(pipeline.pcm), entry.s16Md5);
        ExpectContinuousTimes(pipeline.outputs, START, uint64_t{entry.sampleRate} * entry.channels * 2);
        for (const OutputRecord& output : pipeline.outputs) EXPECT_FALSE(output.discontinuity);
    }
}

INSTANTIATE_TEST_SUITE_P(InputSampleBytes, MainPath,
                         ::testing::Values(size_t{1000}, size_t{4096}, size_t{65536}, size_t{300000}));

TEST(Streaming, ProcessOutputChecksItsArgumentsAndAsksForInput) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    com_ptr<IMFSample> sample = OutputSample(STREAM_BUFFER_BYTES);
    MFT_OUTPUT_DATA_BUFFER records[2] = {};
    records[0].pSample = sample.get();
    DWORD status = 77;
    EXPECT_EQ(transform->ProcessOutput(1, 1, records, &status), E_INVALIDARG);
    EXPECT_EQ(transform->ProcessOutput(0, 1, nullptr, &status), E_POINTER);
    EXPECT_EQ(transform->ProcessOutput(0, 1, records, nullptr), E_POINTER);
    EXPECT_EQ(transform->ProcessOutput(0, 2, records, &status), E_INVALIDARG);
    EXPECT_EQ(transform->ProcessOutput(0, 1, &records[1], &status), E_INVALIDARG);
    EXPECT_EQ(status, 77u);
    EXPECT_EQ(transform->ProcessOutput(0, 1, records, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(status, 0u);
}

TEST(Streaming, ProcessInputChecksItsArgumentsAndRefusesWithoutTypesOrWhileHolding) {
    const uint8_t byte = 0;
    com_ptr<IMFSample> sample = InputSample(&byte, 1);
    com_ptr<IMFTransform> untyped = NewTransform();
    EXPECT_EQ(untyped->ProcessInput(0, sample.get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
    ASSERT_EQ(untyped->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);
    EXPECT_EQ(untyped->ProcessInput(0, sample.get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);

    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    EXPECT_EQ(transform->ProcessInput(0, nullptr, 0), E_POINTER);
    EXPECT_EQ(transform->ProcessInput(1, sample.get(), 0), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 1), E_INVALIDARG);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 0), S_OK);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 0), MF_E_NOTACCEPTING);
}

// Durations are the byte count times timePerByte, both in single precision, truncated.
// 1,220 bytes is a count where that differs from the exact quotient (69,160) and from a
// product kept in extended precision.
struct DurationCase {
    uint32_t blockSize;  // stereo 16-bit sample frames in one FLAC frame
    LONGLONG duration;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, AreSinglePrecisionProductsTruncated) {
    const uint32_t blockSize = GetParam().blockSize;
    flac_writer::Channels channels(2, std::vector<int32_t>(blockSize));
    for (uint32_t i = 0; i < blockSize; ++i) {
        channels[0][i] = static_cast<int32_t>(i % 512) - 256;
        channels[1][i] = static_cast<int32_t>(i % 64);
    }
    const std::vector<uint8_t> frame = flac_writer::WriteFrame(flac_writer::FramePlan{}, channels);
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessInput(0, InputSample(frame.data(), frame.size(), 0).get(), 0), S_OK);
    Output output = ProcessOutputOnce(transform.get());
    ASSERT_EQ(output.hr, S_OK);
    EXPECT_EQ(SampleBytes(output.sample.get()).size(), blockSize * 4u);
    EXPECT_EQ(DurationOf(output.sample.get()), GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(Stereo44100, Durations,
                         ::testing::Values(DurationCase{305, 69161}, DurationCase{441, 100000},
                                           DurationCase{4096, 928798}));

// A frame split over two samples, with an empty sample and a second begin-streaming
// message in between: the bytes wait (no empty output sample) and the whole frame comes
// out at once.
TEST(Streaming, SplitFrameWaitsAcrossEmptySamplesAndBeginStreaming) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    const size_t half = file.ends[0] / 2;
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);

    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), half, 700).get(), 0), S_OK);
    EXPECT_EQ(ProcessOutputOnce(transform.get()).hr, MF_E_TRANSFORM_NEED_MORE_INPUT);

    ASSERT_EQ(transform->ProcessInput(0, InputSample(nullptr, 0, 9).get(), 0), S_OK);
    EXPECT_EQ(ProcessOutputOnce(transform.get()).hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);

    const size_t restEnd = file.ends[0];
    ASSERT_EQ(
        transform->ProcessInput(0, InputSample(file.frames.data() + half, restEnd - half, 9).get(), 0),
        S_OK);
    Output second = ProcessOutputOnce(transform.get());
    ASSERT_EQ(second.hr, S_OK);
    EXPECT_EQ(SampleBytes(second.sample.get()), Slice(file.pcm, 0, FRAME_PCM_BYTES));
    EXPECT_EQ(TimeOf(second.sample.get()), 700);
    EXPECT_EQ(DurationOf(second.sample.get()), 928798);  // 4,096 frames at 44,100 Hz
}

TEST(Streaming, OutputBufferSizeRules) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    // Too short: refused, and the input sample is gone.
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), 300000).get(), 0), S_OK);
    EXPECT_EQ(ProcessOutputOnce(transform.get(), STREAM_BUFFER_BYTES - 1).hr, E_INVALIDARG);
    DWORD ready = 1;
    ASSERT_EQ(transform->GetOutputStatus(&ready), S_OK);
    EXPECT_EQ(ready, 0u);

    // Larger than needed: all of it is used.
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), 300000).get(), 0), S_OK);
    Output large = ProcessOutputOnce(transform.get(), 1000000);
    ASSERT_EQ(large.hr, S_OK);
    EXPECT_GT(SampleBytes(large.sample.get()).size(), size_t{STREAM_BUFFER_BYTES});
}

// The whole stream in one input sample, larger than the accumulation buffer and
// giving more PCM than one output sample holds: output keeps coming without new input, nothing of
// the sample is dropped, and input is refused only while some of it is held.
TEST(Streaming, HeldInputAndFullOutputAreDeliveredWithoutNewInput) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    const size_t size = file.frames.size();
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), size).get(), 0), S_OK);

    std::vector<uint8_t> pcm;
    bool sawHeldInput = false;
    for (int call = 0; call < 100; ++call) {
        Output output = ProcessOutputOnce(transform.get());
        if (output.hr == MF_E_TRANSFORM_NEED_MORE_INPUT) break;
        ASSERT_EQ(output.hr, S_OK);
        const std::vector<uint8_t> bytes = SampleBytes(output.sample.get());
        pcm.insert(pcm.end(), bytes.begin(), bytes.end());
        // Single-precision arithmetic: the exact quotient would truncate to 14,860,770.
        if (bytes.size() == STREAM_BUFFER_BYTES) {
            EXPECT_EQ(DurationOf(output.sample.get()), 14860771);
        }
        DWORD ready = 0, accepting = 0;
        ASSERT_EQ(transform->GetOutputStatus(&ready), S_OK);
        ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
        EXPECT_EQ(ready != 0, (output.recordStatus & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE) != 0);
        if (accepting == 0) {
            sawHeldInput = true;
            EXPECT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), 1).get(), 0),
                      MF_E_NOTACCEPTING);
        }
    }
    EXPECT_TRUE(sawHeldInput);
    EXPECT_EQ(pcm, file.pcm);
}

// Ahead of the last frame sits the start of a frame that can never complete: only a
// drain, decoding the rest as a final window, finds the last frame behind it. After
// the drain, leftover bytes are gone and a new stream starts its own clock.
TEST(Streaming, DrainDeliversTheTailAndStartsAFreshStream) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    const size_t lastStart = file.ends[file.ends.size() - 2];
    std::vector<uint8_t> stream = Slice(file.frames, 0, lastStart);
    const std::vector<uint8_t> falseStart = OversizedFrameStart();
    stream.insert(stream.end(), falseStart.begin(), falseStart.end());
    stream.insert(stream.end(), file.frames.begin() + static_cast<std::ptrdiff_t>(lastStart),
                  file.frames.end());

    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    Pipeline first(transform.get());
    first.Feed(stream, 65536, 1000);
    EXPECT_LT(first.pcm.size(), file.pcm.size());
    first.Drain();
    EXPECT_EQ(Md5Hex(first.pcm), StereoMd5());
    ExpectContinuousTimes(first.outputs, 1000, STEREO_BYTE_RATE);

    // A partial frame, then a drain: it is given up and nothing of it remains.
    Pipeline partial(transform.get());
    partial.Send(file.frames.data(), file.ends[0] / 2, 50);
    partial.Drain();
    EXPECT_TRUE(partial.pcm.empty());

    Pipeline second(transform.get());
    second.Feed(file.frames, 65536, 777);
    second.Drain();
    EXPECT_EQ(Md5Hex(second.pcm), StereoMd5());
    ExpectContinuousTimes(second.outputs, 777, STEREO_BYTE_RATE);
    ASSERT_FALSE(second.outputs.empty());
    EXPECT_TRUE(second.outputs[0].discontinuity);
    EXPECT_FALSE(first.outputs[0].discontinuity);
}

// After a flush, 100 bytes of input and then the rest: no empty sample comes out, the
// first sample with audio is the discontinuity, and every other sample says FALSE, also
// when the client recycles one sample object for all its output.
TEST(Streaming, TheDiscontinuityIsOnTheFirstSampleWithAudio) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    com_ptr<IMFSample> recycled = OutputSample(STREAM_BUFFER_BYTES);
    auto flagOf = [&] {
        UINT32 flag = 7;
        EXPECT_EQ(recycled->GetUINT32(MFSampleExtension_Discontinuity, &flag), S_OK);
        return flag;
    };
    std::vector<UINT32> flags;
    auto send = [&](size_t begin, size_t end) {
        ASSERT_EQ(
            transform->ProcessInput(0, InputSample(file.frames.data() + begin, end - begin, 0).get(), 0),
            S_OK);
        for (HRESULT hr = S_OK; hr == S_OK;) {
            hr = ProcessOutputInto(transform.get(), recycled.get()).hr;
            if (hr != S_OK) {
                EXPECT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
                break;
            }
            EXPECT_GT(SampleBytes(recycled.get()).size(), 0u);
            flags.push_back(flagOf());
        }
    };
    send(0, file.ends[2]);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
    const size_t before = flags.size();
    send(file.ends[2], file.ends[2] + 100);
    EXPECT_EQ(flags.size(), before) << "no sample for 100 bytes that hold no whole frame";
    send(file.ends[2] + 100, file.frames.size());
    const std::vector<UINT32> expected = [&] {
        std::vector<UINT32> e(flags.size(), FALSE);
        e[before] = TRUE;
        return e;
    }();
    ASSERT_GT(flags.size(), before + 1);
    EXPECT_EQ(flags, expected);
}

// While a drain is unfinished, input is refused and the input status says so; once the
// tail is out, the next input starts a stream of its own, with its own clock.
TEST(Streaming, NoInputJoinsAnUnfinishedDrain) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    // Fits the accumulation, and gives more PCM than one output sample holds.
    const size_t first = file.ends[19];
    ASSERT_LT(first, size_t{STREAM_BUFFER_BYTES});
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), first, 0).get(), 0), S_OK);
    Output one = ProcessOutputOnce(transform.get());
    ASSERT_EQ(one.hr, S_OK);
    ASSERT_NE(one.recordStatus & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE, 0u);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);

    const std::vector<uint8_t> late(file.frames.begin() + static_cast<std::ptrdiff_t>(first),
                                    file.frames.begin() + static_cast<std::ptrdiff_t>(file.ends[21]));
    EXPECT_EQ(transform->ProcessInput(0, InputSample(late.data(), late.size(), 5).get(), 0),
              MF_E_NOTACCEPTING);
    DWORD accepting = 1;
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    EXPECT_EQ(accepting, 0u);

    Pipeline rest(transform.get());
    rest.Pull();
    std::vector<uint8_t> pcm = SampleBytes(one.sample.get());
    pcm.insert(pcm.end(), rest.pcm.begin(), rest.pcm.end());
    EXPECT_EQ(pcm, Slice(file.pcm, 0, 20 * FRAME_PCM_BYTES));

    Pipeline next(transform.get());
    next.Send(late.data(), late.size(), 777);
    next.Drain();
    EXPECT_EQ(next.pcm, Slice(file.pcm, 20 * FRAME_PCM_BYTES, 22 * FRAME_PCM_BYTES));
    ExpectContinuousTimes(next.outputs, 777, STEREO_BYTE_RATE);
}

// A drain whose last input sample is used up unread (its output sample is too short)
// has nothing left: it is over at once, and input is accepted again.
TEST(Streaming, ADrainLeftWithNothingIsOver) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data(), file.ends[0], 0).get(), 0),
              S_OK);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    EXPECT_EQ(ProcessOutputOnce(transform.get(), STREAM_BUFFER_BYTES - 1).hr, E_INVALIDARG);
    DWORD accepting = 0;
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    EXPECT_EQ(accepting, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
    Pipeline next(transform.get());
    next.Send(file.frames.data(), file.ends[0], 31);
    next.Drain();
    EXPECT_EQ(next.pcm, Slice(file.pcm, 0, FRAME_PCM_BYTES));
    ExpectContinuousTimes(next.outputs, 31, STEREO_BYTE_RATE);
}

// A flush in mid-stream, with half a frame accumulated and an input sample held:
// both are forgotten, decoding resumes at the next frame of the new input and the
// clock restarts from that input's time.
TEST(Streaming, FlushMidStreamResumesAtTheNextFrameWithANewClock) {
    REQUIRE_TESTBENCH();
    const DecodedFile& file = StereoFile();
    const size_t cut = (file.ends[9] + file.ends[10]) / 2;
    const size_t resume = cut + 5000;
    size_t nextFrame = 0;
    while (file.ends[nextFrame] <= resume) ++nextFrame;  // frame nextFrame + 1 starts after resume

    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    Pipeline before(transform.get());
    before.Feed(Slice(file.frames, 0, cut), 4096, 0);
    EXPECT_EQ(before.pcm, Slice(file.pcm, 0, 10 * FRAME_PCM_BYTES));
    ASSERT_EQ(transform->ProcessInput(0, InputSample(file.frames.data() + cut, resume - cut).get(), 0),
              S_OK);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
    DWORD flags = 0;
    ASSERT_EQ(transform->GetInputStatus(0, &flags), S_OK);
    EXPECT_EQ(flags, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
    ASSERT_EQ(transform->GetOutputStatus(&flags), S_OK);
    EXPECT_EQ(flags, 0u);

    Pipeline after(transform.get());
    after.Feed(Slice(file.frames, resume, file.frames.size()), 4096, 123456);
    after.Drain();
    EXPECT_EQ(after.pcm, Slice(file.pcm, (nextFrame + 1) * FRAME_PCM_BYTES, file.pcm.size()));
    ExpectContinuousTimes(after.outputs, 123456, STEREO_BYTE_RATE);
    ASSERT_FALSE(after.outputs.empty());
    EXPECT_TRUE(after.outputs[0].discontinuity);
}

}  // namespace
