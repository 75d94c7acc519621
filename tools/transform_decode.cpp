#include "transform_decode.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "channel_masks.h"
#include "com_ptr.h"
#include "hresult_text.h"

namespace {

com_ptr<IMFMediaType> MakeFlacInputType(const PcmLayout& layout,
                                        const std::vector<uint8_t>& streamInfo) {
    const WAVEFORMATEXTENSIBLE format = InputWaveFormat(
        layout.channels, layout.sampleRate, FLAC_SUBFORMAT, DefaultChannelMask(layout.channels));

    com_ptr<IMFMediaType> type;
    CheckHresult(MFCreateMediaType(type.put()), "MFCreateMediaType");
    CheckHresult(InitInputMediaType(type.get(), format, streamInfo.data(),
                                    static_cast<uint32_t>(streamInfo.size())),
                 "the input media type");
    return type;
}

// Sets the transform's first offer as its output type; the type set.
com_ptr<IMFMediaType> SetFirstOffer(IMFTransform* transform) {
    com_ptr<IMFMediaType> outputType;
    CheckHresult(transform->GetOutputAvailableType(0, 0, outputType.put()),
                 "IMFTransform::GetOutputAvailableType");
    CheckHresult(transform->SetOutputType(0, outputType.get(), 0), "IMFTransform::SetOutputType");
    return outputType;
}

UINT32 Uint32Of(IMFMediaType* type, REFGUID key) {
    UINT32 value = 0;
    type->GetUINT32(key, &value);
    return value;
}

com_ptr<IMFSample> MakeSample(DWORD capacity) {
    com_ptr<IMFMediaBuffer> buffer;
    CheckHresult(MFCreateMemoryBuffer(capacity, buffer.put()), "MFCreateMemoryBuffer");
    com_ptr<IMFSample> sample;
    CheckHresult(MFCreateSample(sample.put()), "MFCreateSample");
    CheckHresult(sample->AddBuffer(buffer.get()), "IMFSample::AddBuffer");
    return sample;
}

com_ptr<IMFSample> MakeInputSample(const uint8_t* data, DWORD size) {
    com_ptr<IMFSample> sample = MakeSample(size);
    com_ptr<IMFMediaBuffer> buffer;
    CheckHresult(sample->GetBufferByIndex(0, buffer.put()), "IMFSample::GetBufferByIndex");
    BYTE* memory = nullptr;
    CheckHresult(buffer->Lock(&memory, nullptr, nullptr), "IMFMediaBuffer::Lock");
    std::memcpy(memory, data, size);
    buffer->Unlock();
    CheckHresult(buffer->SetCurrentLength(size), "IMFMediaBuffer::SetCurrentLength");
    return sample;
}

class TransformDriver {
  public:
    TransformDriver(IMFTransform* transform, IMFMediaType* outputType, PcmSink& sink,
                    std::vector<std::string>& warnings)
        : transform_(transform), sink_(sink), warnings_(warnings) {
        byteRate_ = Uint32Of(outputType, MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
    }

    // ProcessOutput into fresh samples until the transform needs more input. A sample
    // that came back unused (MF_E_TRANSFORM_NEED_MORE_INPUT) is offered again.
    void DrainOutput() {
        for (;;) {
            if (!spare_) spare_ = MakeSample(TRANSFORM_OUTPUT_SAMPLE_BYTES);
            MFT_OUTPUT_DATA_BUFFER output{0, spare_.get(), 0, nullptr};
            DWORD status = 0;
            HRESULT hr = transform_->ProcessOutput(0, 1, &output, &status);
            if (output.pEvents != nullptr) reinterpret_cast<IUnknown*>(output.pEvents)->Release();
            if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return;
            if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
                Renegotiate();
                continue;
            }
            CheckHresult(hr, "IMFTransform::ProcessOutput");
            com_ptr<IMFSample> sample = std::move(spare_);
            Deliver(sample.get());
        }
    }

    void Feed(const uint8_t* data, DWORD size, bool first) {
        com_ptr<IMFSample> sample = MakeInputSample(data, size);
        // The first input sample starts the output clock at 0.
        if (first) CheckHresult(sample->SetSampleTime(0), "IMFSample::SetSampleTime");
        // A transform that is not accepting must have output: after ProcessOutput has
        // run to MF_E_TRANSFORM_NEED_MORE_INPUT it has nothing held and accepts again.
        for (int attempt = 0;; ++attempt) {
            HRESULT hr = transform_->ProcessInput(0, sample.get(), 0);
            if (hr != MF_E_NOTACCEPTING) {
                CheckHresult(hr, "IMFTransform::ProcessInput");
                break;
            }
            if (attempt == 2) CheckHresult(hr, "IMFTransform::ProcessInput (still not accepting)");
            DrainOutput();
        }
        DrainOutput();
    }

    const TransformTimeline& Timeline() const { return timeline_; }

  private:
    // The stream goes on in another format: the first offer for it becomes the output type.
    void Renegotiate() {
        com_ptr<IMFMediaType> type = SetFirstOffer(transform_);
        byteRate_ = Uint32Of(type.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
        ++timeline_.formatChanges;
        warnings_.push_back(
            "the stream changes format after " + std::to_string(timeline_.outputBytes) +
            " output bytes: " + std::to_string(Uint32Of(type.get(), MF_MT_AUDIO_NUM_CHANNELS)) +
            " ch, " + std::to_string(Uint32Of(type.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND)) +
            " Hz from there on");
    }

    void Deliver(IMFSample* sample) {
        com_ptr<IMFMediaBuffer> buffer;
        CheckHresult(sample->ConvertToContiguousBuffer(buffer.put()),
                     "IMFSample::ConvertToContiguousBuffer");
        BYTE* memory = nullptr;
        DWORD length = 0;
        CheckHresult(buffer->Lock(&memory, nullptr, &length), "IMFMediaBuffer::Lock");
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
            timeline_.firstTime = time;
        } else if (time != nextTime_) {
            NoteDiscontinuity("output time " + std::to_string(time) + " where " +
                              std::to_string(nextTime_) + " continues the previous sample");
        }
        nextTime_ = time + duration;
        timeline_.durationSum += duration;
        timeline_.outputBytes += length;
        if (byteRate_ != 0) timeline_.exactDuration += length * 1e7 / byteRate_;
        ++timeline_.outputSamples;
    }

    void NoteDiscontinuity(const std::string& what) {
        if (timeline_.discontinuities++ == 0)
            warnings_.push_back("the transform's output is not continuous: " + what);
    }

    IMFTransform* transform_;
    PcmSink& sink_;
    std::vector<std::string>& warnings_;
    TransformTimeline timeline_;
    LONGLONG nextTime_ = 0;
    UINT32 byteRate_ = 0;
    com_ptr<IMFSample> spare_;
};

}  // namespace

TransformTimeline RunTransformDecode(IMFTransform* transform, ByteSource& source, uint32_t chunkBytes,
                                     const PcmLayout& layout, PcmSink& sink,
                                     std::vector<std::string>& warnings,
                                     const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFMediaType> inputType = MakeFlacInputType(layout, streamInfo);
    CheckHresult(transform->SetInputType(0, inputType.get(), 0), "IMFTransform::SetInputType");
    com_ptr<IMFMediaType> outputType = SetFirstOffer(transform);
    const UINT32 bits = Uint32Of(outputType.get(), MF_MT_AUDIO_BITS_PER_SAMPLE);
    const UINT32 channels = Uint32Of(outputType.get(), MF_MT_AUDIO_NUM_CHANNELS);
    const UINT32 rate = Uint32Of(outputType.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND);
    if (bits != 16 || channels != layout.channels || rate != layout.sampleRate) {
        warnings.push_back("the transform offers " + std::to_string(channels) + " ch, " +
                           std::to_string(rate) + " Hz, " + std::to_string(bits) + " bit output");
    }
    CheckHresult(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0),
                 "MFT_MESSAGE_NOTIFY_BEGIN_STREAMING");

    TransformDriver driver(transform, outputType.get(), sink, warnings);
    std::vector<uint8_t> piece(chunkBytes);
    for (bool first = true;; first = false) {
        std::size_t got = source.Read(piece.data(), chunkBytes);
        if (got != 0) driver.Feed(piece.data(), static_cast<DWORD>(got), first);
        if (got < chunkBytes) break;
    }
    CheckHresult(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), "MFT_MESSAGE_COMMAND_DRAIN");
    driver.DrainOutput();
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);

    // Durations are truncated per sample and computed in single precision: allow two
    // 100-ns units per output sample against the exact duration.
    TransformTimeline timeline = driver.Timeline();
    const double exact = timeline.exactDuration;
    double allowed = 2.0 * static_cast<double>(timeline.outputSamples) + 1.0;
    if (std::fabs(static_cast<double>(timeline.durationSum) - exact) > allowed) {
        warnings.push_back("the output durations add up to " + std::to_string(timeline.durationSum) +
                           " x 100 ns, the decoded samples last " +
                           std::to_string(static_cast<int64_t>(exact)));
    }
    return timeline;
}
