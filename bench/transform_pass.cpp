/*
 * Drives a transform with input samples built once in the constructor and reused by every pass. A
 * run feeds them in order, pulling output after each one, then drains and pulls the rest. Output
 * lands in a single sample made on the first run, whose buffer is kept beside it for direct
 * reading. The samples-only pass walks the same inputs without a transform and borrows that output
 * sample, so a run must come first.
 */
#include "transform_pass.h"

#include <algorithm>
#include <cstring>

#include "lock_guard.h"

namespace bench {
namespace {

// A transform that keeps answering with empty samples without asking for input is stuck.
constexpr int MAX_EMPTY_OUTPUTS_IN_A_ROW = 64;

// Hands back the buffer as well as the sample, so callers can reach the memory directly. An empty
// pointer means that some step failed.
com_ptr<IMFSample> SampleWithBuffer(DWORD capacity, com_ptr<IMFMediaBuffer>& buffer) {
    com_ptr<IMFSample> sample;
    if (FAILED(MFCreateSample(sample.put())) || FAILED(MFCreateMemoryBuffer(capacity, buffer.put())) ||
        FAILED(sample->AddBuffer(buffer.get()))) {
        return {};
    }
    return sample;
}

com_ptr<IMFSample> InputSample(const uint8_t* data, DWORD size) {
    com_ptr<IMFMediaBuffer> buffer;
    com_ptr<IMFSample> sample = SampleWithBuffer(size, buffer);
    BYTE* memory = nullptr;
    if (!sample || FAILED(buffer->Lock(&memory, nullptr, nullptr))) return {};
    std::memcpy(memory, data, size);
    buffer->Unlock();
    // A new memory buffer has a current length of zero, so without this the sample would look
    // empty to its reader.
    if (FAILED(buffer->SetCurrentLength(size))) return {};
    return sample;
}

}  // namespace

// The last piece may be shorter: 10,000 bytes in pieces of 4,096 give 4,096, 4,096 and 1,808. The
// first sample that fails ends the loop with ready_ still false.
TransformPass::TransformPass(const uint8_t* frames, std::size_t size, std::size_t chunkBytes) {
    for (std::size_t offset = 0; offset < size; offset += chunkBytes) {
        const DWORD piece = static_cast<DWORD>(std::min(chunkBytes, size - offset));
        inputs_.push_back(InputSample(frames + offset, piece));
        if (!inputs_.back()) return;
    }
    ready_ = true;
}

HRESULT TransformPass::Pull(IMFTransform* transform, PcmSink& sink) {
    for (int empty = 0; empty < MAX_EMPTY_OUTPUTS_IN_A_ROW;) {
        MFT_OUTPUT_DATA_BUFFER record = {};
        record.pSample = output_.get();
        DWORD status = 0;
        HRESULT hr = transform->ProcessOutput(0, 1, &record, &status);
        // The caller owns any event collection the transform returns, so it is released even when
        // the call failed.
        if (record.pEvents != nullptr) reinterpret_cast<IUnknown*>(record.pEvents)->Release();
        // This is the normal way out: everything available has been written to the sink.
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return S_OK;
        if (FAILED(hr)) return hr;
        BYTE* memory = nullptr;
        DWORD length = 0;
        hr = outputBuffer_->Lock(&memory, nullptr, &length);
        if (FAILED(hr)) return hr;
        sink.Write(memory, length);
        outputBuffer_->Unlock();
        // Only consecutive empty outputs count; one with data starts the count again.
        empty = length == 0 ? empty + 1 : 0;
    }
    return E_FAIL;
}

HRESULT TransformPass::Run(IMFTransform* transform, PcmSink& sink) {
    // The output sample is as large as the transform asks, as a pipeline makes it.
    HRESULT hr = S_OK;
    if (!output_) {
        MFT_OUTPUT_STREAM_INFO info = {};
        hr = transform->GetOutputStreamInfo(0, &info);
        if (FAILED(hr)) return hr;
        output_ = SampleWithBuffer(info.cbSize, outputBuffer_);
        if (!output_) return E_OUTOFMEMORY;
    }
    hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    for (const com_ptr<IMFSample>& input : inputs_) {
        // Catches a failure of the start message or of the previous piece; the last piece's result
        // is tested after the loop.
        if (FAILED(hr)) return hr;
        hr = transform->ProcessInput(0, input.get(), 0);
        // After output up to MF_E_TRANSFORM_NEED_MORE_INPUT, a transform accepts again.
        if (hr == MF_E_NOTACCEPTING) {
            hr = Pull(transform, sink);
            if (SUCCEEDED(hr)) hr = transform->ProcessInput(0, input.get(), 0);
        }
        if (SUCCEEDED(hr)) hr = Pull(transform, sink);
    }
    if (SUCCEEDED(hr)) hr = transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    if (SUCCEEDED(hr)) hr = Pull(transform, sink);
    return hr;
}

HRESULT TransformPass::TakeInputsOnly() {
    constexpr std::size_t TAKEN_BYTES = 262144;
    if (!output_) return E_UNEXPECTED;
    if (taken_.size() != TAKEN_BYTES) taken_.assign(TAKEN_BYTES, 0);
    CRITICAL_SECTION section;
    InitializeCriticalSectionEx(&section, 0, 0);
    HRESULT hr = S_OK;
    std::size_t end = 0;
    for (const com_ptr<IMFSample>& input : inputs_) {
        com_ptr<IMFMediaBuffer> buffer;
        BYTE* data = nullptr;
        DWORD length = 0;
        {
            // The inner scope ends this hold before the second one begins, giving two lock rounds
            // per sample.
            CriticalSectionGuard held(section);
            hr = input->ConvertToContiguousBuffer(buffer.put());
            if (SUCCEEDED(hr)) hr = buffer->Lock(&data, nullptr, &length);
            if (FAILED(hr)) break;
            // One hint per 64 bytes, within the first 65,536 at most: a 100-byte piece gets two,
            // at 0 and 64.
            for (DWORD at = 0; at < length && at < 65536; at += 64) __builtin_prefetch(data + at);
        }
        CriticalSectionGuard held(section);
        com_ptr<IMFMediaBuffer> output;
        DWORD maxLength = 0;
        hr = output_->GetBufferByIndex(0, output.put());
        if (SUCCEEDED(hr)) hr = output->GetMaxLength(&maxLength);
        // Every byte, as the transform moves a large sample in several steps.
        for (DWORD at = 0; SUCCEEDED(hr) && at < length;) {
            const std::size_t count = std::min<std::size_t>(length - at, TAKEN_BYTES);
            // A step that would run past the block starts again at its front. With pieces of
            // 100,000 bytes, the third would end at 300,000, beyond 262,144, so it is copied to
            // offset 0.
            if (end + count > TAKEN_BYTES) end = 0;
            std::memcpy(taken_.data() + end, data + at, count);
            end += count;
            at += static_cast<DWORD>(count);
        }
        buffer->Unlock();
        // Dropped here, the reference goes while the lock is held; at the end of the scope it
        // would outlive the guard, which is declared after it.
        buffer.reset();
        if (FAILED(hr)) break;
    }
    DeleteCriticalSection(&section);
    return hr;
}

}  // namespace bench
