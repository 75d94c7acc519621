/*
 * Turns a run of FLAC frames into a Media Foundation sample. The bytes are copied into a new
 * memory buffer, the buffer is put in the sample, and times and marks are set on it. The result is
 * handed out only when every step has succeeded.
 */
#include "frame_sample.h"

#include <cstring>

#include "com_ptr.h"
#include "sample_clock.h"

namespace {

HRESULT CopyIntoBuffer(const FlacFrameRun& run, IMFMediaBuffer** result) {
    com_ptr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(run.size, buffer.put());
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    hr = buffer->Lock(&data, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // An empty run may come with a null pointer, which memcpy must not get even for zero bytes.
    if (run.size != 0) std::memcpy(data, run.bytes, run.size);
    hr = buffer->Unlock();
    // A new buffer has a current length of 0 and would read as empty without this.
    if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(run.size);
    if (SUCCEEDED(hr)) *result = buffer.detach();
    return hr;
}

}  // namespace

HRESULT CreateFrameSample(const FlacFrameRun& run, uint32_t sampleRate, bool discontinuity,
                          IUnknown* token, IMFSample** result) {
    *result = nullptr;
    com_ptr<IMFMediaBuffer> buffer;
    HRESULT hr = CopyIntoBuffer(run, buffer.put());
    com_ptr<IMFSample> sample;
    if (SUCCEEDED(hr)) hr = MFCreateSample(sample.put());
    if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.get());
    const uint64_t start = SampleTime(run.firstSample, sampleRate);
    const uint64_t end = SampleTime(run.firstSample + run.sampleCount, sampleRate);
    if (SUCCEEDED(hr)) hr = sample->SetSampleTime(static_cast<LONGLONG>(start));
    // Subtracting two rounded times keeps runs adjacent. At 44100 Hz, runs of 4096 samples last
    // 928798 units, but the sixth lasts 928799 (5572789 - 4643990).
    if (SUCCEEDED(hr)) hr = sample->SetSampleDuration(static_cast<LONGLONG>(end - start));
    if (SUCCEEDED(hr)) hr = sample->SetUINT32(MFSampleExtension_CleanPoint, TRUE);
    if (SUCCEEDED(hr) && discontinuity) hr = sample->SetUINT32(MFSampleExtension_Discontinuity, TRUE);
    if (SUCCEEDED(hr) && token != nullptr) hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (SUCCEEDED(hr)) *result = sample.detach();
    return hr;
}
