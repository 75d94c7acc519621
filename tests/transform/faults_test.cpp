// Failures from below: injected platform failures come back unchanged and leave a
// usable state; engine allocation failures lose nothing already decoded.
#include <gtest/gtest.h>

#include <algorithm>

#include "failing_engine_memory.h"
#include "kestrelvine.h"
#include "platform_faults.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

// A failing code compared by exact value, so a test tells an error passed through unchanged from
// one the transform chose itself.
const HRESULT INJECTED = static_cast<HRESULT>(0x80AB0001);
const char* const STEREO_FILE = "subset/01-blocksize-4096.flac";

// The fault settings are reached through free functions and outlive a test. Resetting them in
// TearDown also covers a test that an ASSERT ends early.
class Faults : public ::testing::Test {
  protected:
    void TearDown() override {
        PlatformFaultsReset();
        failing_engine_memory::Reset();
    }
};

// The step under test decides three things: what is prepared before the fault is set, which call
// must fail, and which getter then shows that no type was stored.
enum class Negotiation { GetOffer, SetInput, SetOutput };

// name becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct NegotiationFault {
    const char* name;
    PlatformCall call;
    Negotiation step;
};

const NegotiationFault NEGOTIATION_FAULTS[] = {
    {"offer_create", PlatformCall::MFCreateMediaType, Negotiation::GetOffer},
    {"offer_init", PlatformCall::MFInitMediaTypeFromWaveFormatEx, Negotiation::GetOffer},
    {"offer_attribute", PlatformCall::AttributesSet, Negotiation::GetOffer},
    {"input_major_type", PlatformCall::MediaTypeGetMajorType, Negotiation::SetInput},
    {"input_wave_format", PlatformCall::MFCreateWaveFormatExFromMFMediaType, Negotiation::SetInput},
    {"input_stream_info", PlatformCall::AttributesGet, Negotiation::SetInput},
    {"output_type_read", PlatformCall::AttributesGet, Negotiation::SetOutput},
};

class NegotiationFaults : public ::testing::TestWithParam<NegotiationFault> {
  protected:
    void TearDown() override { PlatformFaultsReset(); }
};

TEST_P(NegotiationFaults, AreReturnedUnchangedAndChangeNoType) {
    const NegotiationFault& fault = GetParam();
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> input = FlacInputType(2, 44100);
    // Offers and output types need an input type first. For SetInput it is left out, so that the
    // failing call is the first one and no earlier type could hide a partial change.
    if (fault.step != Negotiation::SetInput) {
        ASSERT_EQ(transform->SetInputType(0, input.get(), 0), S_OK);
    }
    com_ptr<IMFMediaType> offer;
    // The offer is fetched before the fault is set, otherwise building the offer could use up the
    // fault meant for SetOutputType.
    if (fault.step == Negotiation::SetOutput) {
        ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    }

    PlatformFaultSet(fault.call, 0, INJECTED);
    com_ptr<IMFMediaType> type;
    switch (fault.step) {
        case Negotiation::GetOffer:
            EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.put()), INJECTED);
            // A failed call must not hand out a half-built type.
            EXPECT_FALSE(type);
            break;
        case Negotiation::SetInput:
            EXPECT_EQ(transform->SetInputType(0, input.get(), 0), INJECTED);
            EXPECT_EQ(transform->GetInputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
            break;
        case Negotiation::SetOutput:
            EXPECT_EQ(transform->SetOutputType(0, offer.get(), 0), INJECTED);
            EXPECT_EQ(transform->GetOutputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
            break;
    }
    // Without this reset the last query could meet the fault itself instead of showing the state
    // left behind.
    PlatformFaultsReset();
    // A failed offer or output type leaves the input type in place, so offers are still made.
    // After a failed input type there is nothing to offer from.
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.put()),
              fault.step == Negotiation::SetInput ? MF_E_TRANSFORM_TYPE_NOT_SET : S_OK);
}

INSTANTIATE_TEST_SUITE_P(Calls, NegotiationFaults, ::testing::ValuesIn(NEGOTIATION_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// One transform goes through all the failures in turn, so each step relies on the one before
// having left it able to accept input.
TEST_F(Faults, InputSampleFailures) {
    const uint8_t byte = 0;
    com_ptr<IMFSample> sample = InputSample(&byte, 1, 4000);
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    DWORD accepting = 0;

    // The accumulation buffer is made on the first input when begin-streaming never came.
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, INJECTED);
    // A failed HeapAlloc gives a null pointer and no HRESULT, so the answer is E_OUTOFMEMORY here
    // and not the injected code.
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), E_OUTOFMEMORY);
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, INJECTED);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 0), E_OUTOFMEMORY);
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    // The refused sample is not kept: the transform still accepts data, and the same sample can be
    // sent again.
    EXPECT_EQ(accepting, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));

    PlatformFaultSet(PlatformCall::SampleConvertToContiguousBuffer, 0, INJECTED);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 0), INJECTED);
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    EXPECT_EQ(accepting, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));

    // A failed lock holds the buffer until ProcessOutput lets it go.
    PlatformFaultSet(PlatformCall::MediaBufferLock, 0, INJECTED);
    EXPECT_EQ(transform->ProcessInput(0, sample.get(), 0), INJECTED);
    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
    EXPECT_EQ(accepting, 0u);
    com_ptr<IMFSample> output = OutputSample(STREAM_BUFFER_BYTES);
    // This call also clears the way for the next ProcessInput, which would otherwise be refused
    // while the buffer is held. One zero byte makes no frame, so more input is asked for.
    EXPECT_EQ(ProcessOutputInto(transform.get(), output.get()).hr, MF_E_TRANSFORM_NEED_MORE_INPUT);

    // A sample whose time cannot be read counts as time 0.
    flac_writer::Channels silence(2, std::vector<int32_t>(64));
    const std::vector<uint8_t> frame = flac_writer::WriteFrame(flac_writer::FramePlan{}, silence);
    PlatformFaultSet(PlatformCall::SampleGetSampleTime, 0, INJECTED);
    // The sample does carry a time, 4000, so the 0 expected below can only come from the failed
    // read.
    EXPECT_EQ(transform->ProcessInput(0, InputSample(frame.data(), frame.size(), 4000).get(), 0), S_OK);
    ASSERT_EQ(ProcessOutputInto(transform.get(), output.get()).hr, S_OK);
    LONGLONG time = -1;
    ASSERT_EQ(output->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, 0);
}

struct OutputFault {
    const char* name;
    PlatformCall call;
    // Whether the bytes of the input sample still reach the output after the failure:
    // a failure before they are accumulated uses the sample up unread, one after
    // the decode step loses what that step wrote.
    bool bytesSurvive;
};

// Only the lock row expects the full output. The same input is cut short by a failure in every
// other row.
const OutputFault OUTPUT_FAULTS[] = {
    {"get_buffer", PlatformCall::SampleGetBufferByIndex, false},
    {"max_length", PlatformCall::MediaBufferGetMaxLength, false},
    {"lock", PlatformCall::MediaBufferLock, true},
    {"set_length", PlatformCall::MediaBufferSetCurrentLength, false},
    {"clean_point", PlatformCall::AttributesSet, false},
    {"set_time", PlatformCall::SampleSetSampleTime, false},
    {"set_duration", PlatformCall::SampleSetSampleDuration, false},
};

class OutputFaults : public ::testing::TestWithParam<OutputFault> {
  protected:
    void TearDown() override { PlatformFaultsReset(); }
};

// Two input samples; the first ProcessOutput fails. The failure comes back
// unchanged, the clock does not move, and the stream goes on.
TEST_P(OutputFaults, AreReturnedUnchangedAndTheClockStands) {
    REQUIRE_TESTBENCH();
    const OutputFault& fault = GetParam();
    const std::vector<uint8_t> frames = TestbenchFrames(STEREO_FILE);
    // Both runs cut the stream at the same byte, 20000, so the reference is the output of the same
    // 60000 bytes without a fault.
    constexpr size_t FIRST = 20000, SECOND = 40000;
    std::vector<uint8_t> reference;
    {
        com_ptr<IMFTransform> clean = NegotiatedTransform(2, 44100);
        Pipeline pipeline(clean.get());
        pipeline.Send(frames.data(), FIRST, 0);
        pipeline.Send(frames.data() + FIRST, SECOND, 0);
        reference = pipeline.pcm;
    }

    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    com_ptr<IMFSample> input = InputSample(frames.data(), FIRST, 3000);
    com_ptr<IMFSample> output = OutputSample(STREAM_BUFFER_BYTES);
    ASSERT_EQ(transform->ProcessInput(0, input.get(), 0), S_OK);
    // Set after ProcessInput has taken the sample, so that the fault meets the ProcessOutput call.
    PlatformFaultSet(fault.call, 0, INJECTED);
    EXPECT_EQ(ProcessOutputInto(transform.get(), output.get()).hr, INJECTED);
    PlatformFaultsReset();

    Pipeline pipeline(transform.get());
    // Fetches what the first sample can still give before the second is sent.
    pipeline.Pull();
    // The time 1 differs from the first sample's 3000, so a clock restarted from this sample would
    // show in the first output's time.
    pipeline.Send(frames.data() + FIRST, SECOND, 1);
    ASSERT_FALSE(pipeline.outputs.empty());
    EXPECT_EQ(pipeline.outputs[0].time, 3000);
    // An empty result would pass the comparison at the end without proving anything.
    ASSERT_GT(pipeline.pcm.size(), 0u);
    // Must stop the test here: with more PCM than the reference, the iterator computed below would
    // lie before its beginning.
    ASSERT_LE(pipeline.pcm.size(), reference.size());
    EXPECT_EQ(pipeline.pcm.size() == reference.size(), fault.bytesSurvive);
    // Whatever comes out is the stream's own PCM, from a frame boundary on.
    EXPECT_TRUE(std::equal(pipeline.pcm.begin(), pipeline.pcm.end(),
                           reference.end() - static_cast<std::ptrdiff_t>(pipeline.pcm.size())));
}

INSTANTIATE_TEST_SUITE_P(Calls, OutputFaults, ::testing::ValuesIn(OUTPUT_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Engine allocation n fails once (0 is the engine itself): ProcessOutput answers
// E_OUTOFMEMORY only when it has nothing to deliver, and a retry loses nothing.
class EngineFailures : public ::testing::TestWithParam<long> {
  protected:
    void TearDown() override { failing_engine_memory::Reset(); }
};

// The whole file is decoded with one allocation failing on the way, and the result must equal the
// manifest's MD5 as if nothing had happened.
TEST_P(EngineFailures, LoseNothing) {
    REQUIRE_TESTBENCH();
    const std::vector<uint8_t> frames = TestbenchFrames(STEREO_FILE);
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    Pipeline pipeline(transform.get());
    pipeline.retryOutOfMemory = true;
    // Set after negotiation and before the first input, so allocation 0 is counted from the start
    // of feeding.
    failing_engine_memory::FailOnly(GetParam());
    pipeline.Feed(frames, 65536, 0);
    pipeline.Drain();
    failing_engine_memory::Reset();
    EXPECT_EQ(Md5Hex(pipeline.pcm), testbench::Manifest(STEREO_FILE).at(0).s16Md5);
    // 44100 samples of 2 channels at 2 bytes make 176400 bytes a second; a block of 4096 samples
    // is 16384 bytes, about 928798 units of 100 ns.
    ExpectContinuousTimes(pipeline.outputs, 0, 44100 * 4);
    if (GetParam() == 0) {
        // Without an engine nothing can be decoded, so at least one call must have answered
        // E_OUTOFMEMORY. For later allocations the failure may be covered by output already
        // decoded, so no count is required.
        EXPECT_GE(pipeline.outOfMemoryAnswers, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Allocations, EngineFailures, ::testing::Values(0L, 1L, 2L, 3L, 4L, 5L, 6L));

TEST_F(Faults, FlushForgetsAccumulatedBytesBeforeTheEngineExists) {
    REQUIRE_TESTBENCH();
    const std::vector<uint8_t> frames = TestbenchFrames(STEREO_FILE);
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    failing_engine_memory::FailFrom(0);
    // Input is accepted although the engine cannot be made, because the engine is first needed in
    // ProcessOutput.
    ASSERT_EQ(transform->ProcessInput(0, InputSample(frames.data(), 5000).get(), 0), S_OK);
    com_ptr<IMFSample> output = OutputSample(STREAM_BUFFER_BYTES);
    // The failed call keeps the 5000 bytes for a retry, which is what gives the flush something to
    // forget.
    EXPECT_EQ(ProcessOutputInto(transform.get(), output.get()).hr, E_OUTOFMEMORY);
    failing_engine_memory::Reset();
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);

    Pipeline pipeline(transform.get());
    // The stream is sent again from its first byte. Had the 5000 bytes stayed, they would stand in
    // front of it and the MD5 of the output would differ.
    pipeline.Feed(frames, 65536, 0);
    pipeline.Drain();
    EXPECT_EQ(Md5Hex(pipeline.pcm), testbench::Manifest(STEREO_FILE).at(0).s16Md5);
}

}  // namespace
