/*
 * Drives a transform the way a media pipeline would and checks its answers at each step. The free
 * functions build media types and samples and settle the formats; Pipeline then sends input, pulls
 * output after each accepted sample and gathers the bytes and a record per output. Types must be
 * set before data flows, input first and then output. Most checks are EXPECTs, which note a
 * failure and let the call go on, so a helper can return an object whose setup failed.
 */
#include "transform_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kestrelvine.h"
#include "input_wave_format.h"
#include "kestrelvine_transform.h"
#include "testbench.h"

com_ptr<IMFTransform> NewTransform() {
    com_ptr<IMFTransform> transform;
    EXPECT_EQ(CreateKestrelvineTransform(transform.put()), S_OK);
    return transform;
}

com_ptr<IMFMediaType> ExtensibleAudioType(uint32_t channels, uint32_t rate, const GUID& subFormat,
                                          const std::vector<uint8_t>& streamInfo) {
    WAVEFORMATEXTENSIBLE format = InputWaveFormat(channels, rate, subFormat);
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.put()), S_OK);
    EXPECT_EQ(InitInputMediaType(type.get(), format, streamInfo.data(),
                                 static_cast<uint32_t>(streamInfo.size())),
              S_OK);
    return type;
}

com_ptr<IMFMediaType> FlacInputType(uint32_t channels, uint32_t rate,
                                    const std::vector<uint8_t>& streamInfo) {
    return ExtensibleAudioType(channels, rate, FLAC_SUBFORMAT, streamInfo);
}

com_ptr<IMFMediaType> AudioTypeOf(const GUID& subtype, const std::vector<TypeAttribute>& attributes) {
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.put()), S_OK);
    EXPECT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), S_OK);
    EXPECT_EQ(type->SetGUID(MF_MT_SUBTYPE, subtype), S_OK);
    for (const TypeAttribute& attribute : attributes)
        EXPECT_EQ(type->SetUINT32(*attribute.key, attribute.value), S_OK);
    return type;
}

com_ptr<IMFMediaType> BuiltPcmType(const GUID& subtype, uint32_t channels, uint32_t rate,
                                   uint32_t bits) {
    // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes per frame, and at 48000 Hz 288000 bytes per
    // second.
    const uint32_t blockAlign = channels * bits / 8;
    return AudioTypeOf(subtype, {{&MF_MT_AUDIO_NUM_CHANNELS, channels},
                                 {&MF_MT_AUDIO_SAMPLES_PER_SECOND, rate},
                                 {&MF_MT_AUDIO_BITS_PER_SAMPLE, bits},
                                 {&MF_MT_AUDIO_BLOCK_ALIGNMENT, blockAlign},
                                 {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * blockAlign}});
}

// Only the format fields are set, and no further metadata blocks follow; the other fields keep
// their defaults.
std::vector<uint8_t> StreamInfoOf(uint32_t channels, uint32_t rate, uint32_t bits) {
    flac_writer::StreamInfo info;
    info.channels = channels;
    info.sampleRate = rate;
    info.bitsPerSample = bits;
    return flac_writer::WriteStreamHeader(info, {});
}

UINT32 Uint32Of(IMFMediaType* type, const GUID& key) {
    // A conspicuous start value, so that a missing attribute is not mistaken for a plausible one.
    UINT32 value = 0xDEADBEEF;
    EXPECT_EQ(type->GetUINT32(key, &value), S_OK);
    return value;
}

// Hands back the first failing answer instead of recording a test failure, so a test can expect a
// refusal. NegotiatedTransform takes the same steps but expects each to succeed. Both accept the
// first output type on offer.
HRESULT NegotiateFlac(IMFTransform* transform, uint32_t channels, uint32_t rate,
                      const std::vector<uint8_t>& streamInfo) {
    HRESULT hr = transform->SetInputType(0, FlacInputType(channels, rate, streamInfo).get(), 0);
    if (FAILED(hr)) return hr;
    com_ptr<IMFMediaType> offer;
    hr = transform->GetOutputAvailableType(0, 0, offer.put());
    if (FAILED(hr)) return hr;
    return transform->SetOutputType(0, offer.get(), 0);
}

com_ptr<IMFTransform> NegotiatedTransform(uint32_t channels, uint32_t rate,
                                          const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFTransform> transform = NewTransform();
    EXPECT_EQ(transform->SetInputType(0, FlacInputType(channels, rate, streamInfo).get(), 0), S_OK);
    com_ptr<IMFMediaType> offer;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    EXPECT_EQ(transform->SetOutputType(0, offer.get(), 0), S_OK);
    return transform;
}

com_ptr<IMFSample> InputSample(const uint8_t* data, size_t size, LONGLONG time) {
    com_ptr<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreateMemoryBuffer(static_cast<DWORD>(size), buffer.put()), S_OK);
    BYTE* memory = nullptr;
    EXPECT_EQ(buffer->Lock(&memory, nullptr, nullptr), S_OK);
    // An empty sample may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0) std::memcpy(memory, data, size);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    // A new memory buffer has a current length of 0, so without this the sample would look empty.
    EXPECT_EQ(buffer->SetCurrentLength(static_cast<DWORD>(size)), S_OK);
    com_ptr<IMFSample> sample;
    EXPECT_EQ(MFCreateSample(sample.put()), S_OK);
    EXPECT_EQ(sample->AddBuffer(buffer.get()), S_OK);
    // A negative time means a sample without a timestamp.
    if (time >= 0) {
        EXPECT_EQ(sample->SetSampleTime(time), S_OK);
    }
    return sample;
}

com_ptr<IMFSample> OutputSample(DWORD maxLength) {
    com_ptr<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreateMemoryBuffer(maxLength, buffer.put()), S_OK);
    com_ptr<IMFSample> sample;
    EXPECT_EQ(MFCreateSample(sample.put()), S_OK);
    EXPECT_EQ(sample->AddBuffer(buffer.get()), S_OK);
    return sample;
}

// The caller chooses the value of the call's status beforehand, so it can tell whether the
// transform really wrote it.
OutputCall ProcessOutputInto(IMFTransform* transform, IMFSample* sample, DWORD statusBefore) {
    MFT_OUTPUT_DATA_BUFFER record = {};
    record.pSample = sample;
    OutputCall call;
    call.status = statusBefore;
    call.hr = transform->ProcessOutput(0, 1, &record, &call.status);
    call.recordStatus = record.dwStatus;
    return call;
}

// Reads the first buffer only, up to its current length rather than its capacity.
std::vector<uint8_t> SampleBytes(IMFSample* sample) {
    com_ptr<IMFMediaBuffer> buffer;
    EXPECT_EQ(sample->GetBufferByIndex(0, buffer.put()), S_OK);
    BYTE* memory = nullptr;
    DWORD length = 0;
    EXPECT_EQ(buffer->Lock(&memory, nullptr, &length), S_OK);
    std::vector<uint8_t> bytes(memory, memory + length);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    return bytes;
}

// A missing attribute and one set to 0 both give 0; read the attribute directly where the
// difference matters.
UINT32 SampleFlag(IMFSample* sample, const GUID& key) {
    UINT32 value = 0;
    if (FAILED(sample->GetUINT32(key, &value))) return 0;
    return value;
}

std::vector<uint8_t> TestbenchFrames(const std::string& path) {
    return flac_writer::Frames(testbench::ReadFile(path));
}

uint32_t CurrentOutputByteRate(IMFTransform* transform) {
    com_ptr<IMFMediaType> type;
    UINT32 rate = 0;
    if (SUCCEEDED(transform->GetOutputCurrentType(0, type.put())))
        type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &rate);
    return rate;
}

HRESULT SetOfferedOutputType(IMFTransform* transform, DWORD index) {
    com_ptr<IMFMediaType> offer;
    HRESULT hr = transform->GetOutputAvailableType(0, index, offer.put());
    if (SUCCEEDED(hr)) hr = transform->SetOutputType(0, offer.get(), 0);
    return hr;
}

// Makes one ProcessOutput call and does the bookkeeping for its answer: output is recorded, a
// format change is settled at once, and any other failure goes back to the caller to judge.
HRESULT Pipeline::PullOne() {
    // A fresh output sample for each delivered one; an unused one is offered again.
    com_ptr<IMFSample> sample = spare ? std::move(spare) : OutputSample(outputLength);
    // The status starts as 0xFFFF so that the check for 0 below proves the transform cleared it.
    const OutputCall call = ProcessOutputInto(transform, sample.get(), 0xFFFF);
    const HRESULT hr = call.hr;
    EXPECT_EQ(call.status, 0u);
    DWORD ready = 0;
    EXPECT_EQ(transform->GetOutputStatus(&ready), S_OK);
    if (hr == S_OK) {
        // The two ways of announcing further output, the record's flag and GetOutputStatus, must
        // agree.
        EXPECT_EQ((call.recordStatus & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE) != 0,
                  ready == MFT_OUTPUT_STATUS_SAMPLE_READY);
        OutputRecord output;
        EXPECT_EQ(sample->GetSampleTime(&output.time), S_OK);
        EXPECT_EQ(sample->GetSampleDuration(&output.duration), S_OK);
        EXPECT_EQ(SampleFlag(sample.get(), MFSampleExtension_CleanPoint), 1u);
        UINT32 discontinuity = 0;
        // Read without SampleFlag because the attribute must be present even when it is 0.
        EXPECT_EQ(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity), S_OK);
        output.discontinuity = discontinuity != 0;
        // Taken now, since a later format change would replace the rate that belongs to these
        // bytes.
        output.bytesPerSecond = CurrentOutputByteRate(transform);
        const std::vector<uint8_t> bytes = SampleBytes(sample.get());
        output.length = static_cast<uint32_t>(bytes.size());
        EXPECT_GT(output.length, 0u) << "an empty output sample";
        pcm.insert(pcm.end(), bytes.begin(), bytes.end());
        outputs.push_back(output);
    } else if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
        EXPECT_EQ(ready, 0u);
        spare = std::move(sample);
    } else if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
        EXPECT_NE(call.recordStatus & MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE, 0u);
        com_ptr<IMFMediaType> released;
        // On a format change the transform must have dropped its output type, so a new one has to
        // be set before output can go on.
        EXPECT_EQ(transform->GetOutputCurrentType(0, released.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
        spare = std::move(sample);
        // The offer at offerIndex, or the last one where there are fewer.
        DWORD index = offerIndex;
        // With offerIndex 3 and two offers, 3 and 2 fail and 1 is taken. Index 0 is not probed; if
        // that fails too, the check below reports it.
        com_ptr<IMFMediaType> probe;
        while (index > 0 && FAILED(transform->GetOutputAvailableType(0, index, probe.put()))) --index;
        EXPECT_EQ(SetOfferedOutputType(transform, index), S_OK);
        com_ptr<IMFMediaType> taken;
        EXPECT_EQ(transform->GetOutputCurrentType(0, taken.put()), S_OK);
        changedTypes.push_back(std::move(taken));
    }
    return hr;
}

// Pulls until the transform asks for input, the only answer that ends the loop without a test
// failure.
void Pipeline::Pull() {
    // Bounded so that a wedged transform fails the test instead of hanging it.
    for (int calls = 0; calls < 1000; ++calls) {
        const HRESULT hr = PullOne();
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return;
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) continue;
        // PullOne keeps no spare after this answer, so the retry gets a new output sample.
        if (hr == E_OUTOFMEMORY && retryOutOfMemory) {
            ++outOfMemoryAnswers;
            continue;
        }
        if (hr != S_OK) {
            ADD_FAILURE() << "ProcessOutput answered 0x" << std::hex << static_cast<uint32_t>(hr);
            return;
        }
    }
    ADD_FAILURE() << "the transform never asked for more input";
}

// Offers the same sample until it is accepted, pulling one output after each refusal to make room,
// and then pulls everything that is ready.
void Pipeline::Send(const uint8_t* data, size_t size, LONGLONG time) {
    com_ptr<IMFSample> sample = InputSample(data, size, time);
    for (int attempts = 0; attempts < 1000; ++attempts) {
        DWORD accepting = 0;
        // Asked before ProcessInput, which may change the answer; the two must tell the same
        // story.
        EXPECT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
        const HRESULT hr = transform->ProcessInput(0, sample.get(), 0);
        if (hr == S_OK) {
            EXPECT_EQ(accepting, MFT_INPUT_STATUS_ACCEPT_DATA);
            Pull();
            return;
        }
        if (hr != MF_E_NOTACCEPTING) {
            ADD_FAILURE() << "ProcessInput answered 0x" << std::hex << static_cast<uint32_t>(hr);
            return;
        }
        EXPECT_EQ(accepting, 0u);
        const HRESULT pulled = PullOne();
        // Needing more input is a failure here: a transform that refuses input must have output to
        // give, or neither side could move on.
        if (pulled != S_OK && pulled != MF_E_TRANSFORM_STREAM_CHANGE &&
            !(pulled == E_OUTOFMEMORY && retryOutOfMemory)) {
            ADD_FAILURE() << "input refused, and ProcessOutput answered 0x" << std::hex
                          << static_cast<uint32_t>(pulled);
            return;
        }
        if (pulled == E_OUTOFMEMORY) ++outOfMemoryAnswers;
    }
    ADD_FAILURE() << "the transform never accepted the input sample";
}

// Ten bytes in chunks of 4 go out as 4, 4 and 2. The chunk must not be 0, or the offset would
// never advance; empty input sends nothing.
void Pipeline::Feed(const std::vector<uint8_t>& bytes, size_t chunk, LONGLONG firstTime) {
    for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const size_t size = bytes.size() - offset < chunk ? bytes.size() - offset : chunk;
        // Later sample times are deliberately unrelated: the clock runs on durations.
        Send(bytes.data() + offset, size, offset == 0 ? firstTime : 1);
    }
}

// After the drain message, the request for more input that ends Pull means that everything held
// back has come out.
void Pipeline::Drain() {
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    Pull();
}

// Each output must start exactly where the one before it ended. The ASSERTs leave this function at
// the first break, but the calling test runs on.
void ExpectContinuousTimes(const std::vector<OutputRecord>& outputs, LONGLONG start,
                           uint64_t bytesPerSecond) {
    LONGLONG expected = start;
    LONGLONG total = 0;
    double exact = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        ASSERT_EQ(outputs[i].time, expected) << "output sample " << i;
        // Pass 0 where the byte rate may change along the way.
        if (bytesPerSecond != 0) {
            ASSERT_EQ(outputs[i].bytesPerSecond, bytesPerSecond) << "output sample " << i;
        }
        // Also keeps the division below from a zero divisor.
        ASSERT_GT(outputs[i].bytesPerSecond, 0u) << "output sample " << i;
        expected = outputs[i].time + outputs[i].duration;
        total += outputs[i].duration;
        // Times are in units of 100 ns, 1e7 to the second: 16384 bytes at 176400 bytes per second
        // last about 928798.2 units.
        exact += static_cast<double>(outputs[i].length) * 1e7 / outputs[i].bytesPerSecond;
    }
    // Durations are whole units, so the sum may stray by up to two units per output; the small
    // constant absorbs floating-point error.
    EXPECT_LE(std::fabs(static_cast<double>(total) - exact), 2.0 * outputs.size() + 1e-6);
}
