/*
 * Negotiates a transform's output type, pulls its decoded samples, writes their bytes to the sink
 * and checks their timing. Feed and Finish both go through DrainOutput, which passes filled
 * samples to Deliver and format changes to Renegotiate. Those two share byteRate_ and the
 * timeline, so a sample is measured at the rate of the format it came out in. The input type must
 * be set before construction, and Finish comes last. Timing and format surprises add warnings,
 * while failed calls that are checked end the run.
 */
#include "transform_streaming.h"

#include <cmath>
#include <utility>

#include "hresult_text.h"

namespace {

// Sets the transform's first offer as its output type; the type set.
com_ptr<IMFMediaType> SetFirstOffer(IMFTransform* transform) {
    com_ptr<IMFMediaType> outputType;
    CheckHresult(transform->GetOutputAvailableType(0, 0, outputType.put()),
                 "IMFTransform::GetOutputAvailableType");
    CheckHresult(transform->SetOutputType(0, outputType.get(), 0), "IMFTransform::SetOutputType");
    return outputType;
}

// The result of GetUINT32 is not checked: an attribute that the type lacks reads as 0, and Deliver
// leaves a byte rate of 0 out of the exact duration.
UINT32 Uint32Of(IMFMediaType* type, REFGUID key) {
    UINT32 value = 0;
    type->GetUINT32(key, &value);
    return value;
}

}  // namespace

com_ptr<IMFSample> MakeSample(DWORD capacity) {
    com_ptr<IMFMediaBuffer> buffer;
    CheckHresult(MFCreateMemoryBuffer(capacity, buffer.put()), "MFCreateMemoryBuffer");
    com_ptr<IMFSample> sample;
    CheckHresult(MFCreateSample(sample.put()), "MFCreateSample");
    // The sample takes its own reference to the buffer, so the local pointer can go.
    CheckHresult(sample->AddBuffer(buffer.get()), "IMFSample::AddBuffer");
    return sample;
}

TransformStreaming::TransformStreaming(IMFTransform* transform, const PcmLayout& layout, PcmSink& sink,
                                       std::vector<std::string>& warnings)
    : transform_(transform), sink_(sink), warnings_(warnings) {
    com_ptr<IMFMediaType> outputType = SetFirstOffer(transform);
    const UINT32 bits = Uint32Of(outputType.get(), MF_MT_AUDIO_BITS_PER_SAMPLE);
    const UINT32 channels = Uint32Of(outputType.get(), MF_MT_AUDIO_NUM_CHANNELS);
    const UINT32 rate = Uint32Of(outputType.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND);
    // A mismatch is reported but not refused; the run goes on with the format offered.
    if (bits != 16 || channels != layout.channels || rate != layout.sampleRate) {
        warnings.push_back("the transform offers " + std::to_string(channels) + " ch, " +
                           std::to_string(rate) + " Hz, " + std::to_string(bits) + " bit output");
    }
    byteRate_ = Uint32Of(outputType.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
    CheckHresult(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0),
                 "MFT_MESSAGE_NOTIFY_BEGIN_STREAMING");
}

// A sample that came back unused (MF_E_TRANSFORM_NEED_MORE_INPUT) is offered again.
void TransformStreaming::DrainOutput() {
    for (;;) {
        // Empty only at the start and after a delivery, so inputs that yield no output do not cost
        // a new buffer each time.
        if (!spare_) spare_ = MakeSample(TRANSFORM_OUTPUT_SAMPLE_BYTES);
        MFT_OUTPUT_DATA_BUFFER output{0, spare_.get(), 0, nullptr};
        DWORD status = 0;
        HRESULT hr = transform_->ProcessOutput(0, 1, &output, &status);
        // The caller owns an event collection that ProcessOutput returns, so it is released before
        // the result can leave the loop.
        if (output.pEvents != nullptr) reinterpret_cast<IUnknown*>(output.pEvents)->Release();
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return;
        // The new output type has to be set before ProcessOutput can deliver again; spare_ is
        // still unused and serves the next call.
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
            Renegotiate();
            continue;
        }
        CheckHresult(hr, "IMFTransform::ProcessOutput");
        com_ptr<IMFSample> sample = std::move(spare_);
        Deliver(sample.get());
    }
}

void TransformStreaming::Feed(IMFSample* sample) {
    // A transform that is not accepting must have output: after ProcessOutput has
    // run to MF_E_TRANSFORM_NEED_MORE_INPUT it has nothing held and accepts again.
    for (int attempt = 0;; ++attempt) {
        HRESULT hr = transform_->ProcessInput(0, sample, 0);
        if (hr != MF_E_NOTACCEPTING) {
            CheckHresult(hr, "IMFTransform::ProcessInput");
            break;
        }
        // The third refusal in a row throws, so a transform that never accepts gets two drains and
        // not an endless loop.
        if (attempt == 2) CheckHresult(hr, "IMFTransform::ProcessInput (still not accepting)");
        DrainOutput();
    }
    DrainOutput();
}

TransformTimeline TransformStreaming::Finish() {
    CheckHresult(transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), "MFT_MESSAGE_COMMAND_DRAIN");
    // After the drain command, needing more input means that nothing is held back any longer.
    DrainOutput();
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);

    // Durations are truncated per sample and computed in single precision: allow two
    // 100-ns units per output sample against the exact duration.
    const double exact = timeline_.exactDuration;
    // With 100 output samples the limit is 201 units, about 20 microseconds.
    double allowed = 2.0 * static_cast<double>(timeline_.outputSamples) + 1.0;
    if (std::fabs(static_cast<double>(timeline_.durationSum) - exact) > allowed) {
        warnings_.push_back("the output durations add up to " + std::to_string(timeline_.durationSum) +
                            " x 100 ns, the decoded samples last " +
                            std::to_string(static_cast<int64_t>(exact)));
    }
    return timeline_;
}

// The stream goes on in another format: the first offer for it becomes the output type.
void TransformStreaming::Renegotiate() {
    com_ptr<IMFMediaType> type = SetFirstOffer(transform_);
    // Updated together with the type, or later samples would be measured at the old format's rate.
    byteRate_ = Uint32Of(type.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
    ++timeline_.formatChanges;
    warnings_.push_back(
        "the stream changes format after " + std::to_string(timeline_.outputBytes) +
        " output bytes: " + std::to_string(Uint32Of(type.get(), MF_MT_AUDIO_NUM_CHANNELS)) + " ch, " +
        std::to_string(Uint32Of(type.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND)) + " Hz from there on");
}

void TransformStreaming::Deliver(IMFSample* sample) {
    com_ptr<IMFMediaBuffer> buffer;
    CheckHresult(sample->ConvertToContiguousBuffer(buffer.put()),
                 "IMFSample::ConvertToContiguousBuffer");
    BYTE* memory = nullptr;
    DWORD length = 0;
    CheckHresult(buffer->Lock(&memory, nullptr, &length), "IMFMediaBuffer::Lock");
    // The sink may throw, for instance on a write error; the buffer is unlocked first so that each
    // Lock keeps its Unlock.
    try {
        sink_.Write(memory, length);
    } catch (...) {
        buffer->Unlock();
        throw;
    }
    buffer->Unlock();

    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (FAILED(sample->GetSampleTime(&time)) || FAILED(sample->GetSampleDuration(&duration))) {
        NoteDiscontinuity("an output sample without a time or duration");
    } else if (timeline_.outputSamples == 0) {
        // The first sample has no predecessor to continue, so its time is recorded and not judged.
        timeline_.firstTime = time;
    } else if (time != nextTime_) {
        NoteDiscontinuity("output time " + std::to_string(time) + " where " + std::to_string(nextTime_) +
                          " continues the previous sample");
    }
    // The expectation restarts from the sample's own time, so one gap is counted once. A sample at
    // 1,000,000 lasting 500,000 makes 1,500,000 the only time that continues it; the comparison
    // has no tolerance.
    nextTime_ = time + duration;
    timeline_.durationSum += duration;
    timeline_.outputBytes += length;
    // At 176,400 bytes per second (44.1 kHz, stereo, 16-bit) a block of 17,640 bytes adds
    // 1,000,000 units, a tenth of a second. The factor 1e7 makes the product a double, so it
    // cannot overflow an integer.
    if (byteRate_ != 0) timeline_.exactDuration += length * 1e7 / byteRate_;
    ++timeline_.outputSamples;
}

// Counts each discontinuity but warns about the first alone, so a stream full of gaps gives one
// line.
void TransformStreaming::NoteDiscontinuity(const std::string& what) {
    if (timeline_.discontinuities++ == 0)
        warnings_.push_back("the transform's output is not continuous: " + what);
}
