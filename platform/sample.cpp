// The platform's sample: attributes, time, duration, flags and an ordered list of
// buffer references, all under one lock of its own.
#include <cstdlib>
#include <cstring>

#include "attributes_object.h"
#include "memory_buffer.h"

namespace platform {

namespace {

// Slots 0 to count_ - 1 of buffers_ each own one reference to a buffer. Append, TotalLength and
// Gather expect the caller to hold lock_, while GetStamp, SetStamp and Contiguous take it
// themselves. Joining and copying both use TotalLength to learn the size needed and then Gather to
// fill the target.
class Sample final : public AttributesFace<IMFSample> {
  public:
    Sample() { InitializeCriticalSectionEx(&lock_, 0, 0); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFSample);
    }

    HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* pdwSampleFlags) override {
        if (pdwSampleFlags == nullptr) return E_POINTER;
        ScopedLock hold(lock_);
        *pdwSampleFlags = flags_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD dwSampleFlags) override {
        ScopedLock hold(lock_);
        flags_ = dwSampleFlags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* phnsSampleTime) override {
        return Faulted(PlatformCall::SampleGetSampleTime, [&] {
            return GetStamp(phnsSampleTime, hasTime_, time_, MF_E_NO_SAMPLE_TIMESTAMP);
        });
    }
    HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG hnsSampleTime) override {
        return Faulted(PlatformCall::SampleSetSampleTime,
                       [&] { return SetStamp(hnsSampleTime, hasTime_, time_); });
    }
    // Not wrapped in Faulted, as PlatformCall has no entry for reading the duration.
    HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* phnsSampleDuration) override {
        return GetStamp(phnsSampleDuration, hasDuration_, duration_, MF_E_NO_SAMPLE_DURATION);
    }
    HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG hnsSampleDuration) override {
        return Faulted(PlatformCall::SampleSetSampleDuration,
                       [&] { return SetStamp(hnsSampleDuration, hasDuration_, duration_); });
    }

    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) override {
        if (pdwBufferCount == nullptr) return E_POINTER;
        ScopedLock hold(lock_);
        *pdwBufferCount = count_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) override {
        return Faulted(PlatformCall::SampleGetBufferByIndex, [&] {
            if (ppBuffer == nullptr) return E_POINTER;
            *ppBuffer = nullptr;
            // The reference is added under the lock, so a concurrent removal cannot release the
            // buffer between reading the slot and handing it out.
            ScopedLock hold(lock_);
            if (dwIndex >= count_) return E_INVALIDARG;
            *ppBuffer = buffers_[dwIndex];
            (*ppBuffer)->AddRef();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** ppBuffer) override {
        return Faulted(PlatformCall::SampleConvertToContiguousBuffer,
                       [&] { return Contiguous(ppBuffer); });
    }
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) override {
        return Faulted(PlatformCall::SampleAddBuffer, [&] {
            if (pBuffer == nullptr) return E_POINTER;
            ScopedLock hold(lock_);
            return Append(pBuffer);
        });
    }
    HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD dwIndex) override {
        IMFMediaBuffer* removed = nullptr;
        {
            ScopedLock hold(lock_);
            if (dwIndex >= count_) return E_INVALIDARG;
            removed = buffers_[dwIndex];
            // Closes the gap and keeps the order: with four buffers and index 1, two pointers move
            // down; for the last index none do.
            std::memmove(buffers_ + dwIndex, buffers_ + dwIndex + 1,
                         static_cast<size_t>(count_ - dwIndex - 1) * sizeof(IMFMediaBuffer*));
            --count_;
        }
        // The slot's reference moved into removed and is dropped after the lock is left, so a
        // buffer destroyed by this release is not destroyed under lock_.
        removed->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
        ScopedLock hold(lock_);
        ReleaseAll();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* pcbTotalLength) override {
        if (pcbTotalLength == nullptr) return E_POINTER;
        ScopedLock hold(lock_);
        return TotalLength(pcbTotalLength);
    }
    HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* pBuffer) override {
        if (pBuffer == nullptr) return E_POINTER;
        ScopedLock hold(lock_);
        DWORD total = 0;
        HRESULT hr = TotalLength(&total);
        if (FAILED(hr)) return hr;
        BYTE* target = nullptr;
        DWORD capacity = 0;
        hr = LockBuffer(pBuffer, &target, &capacity, nullptr);
        if (FAILED(hr)) return hr;
        // Nothing is written unless the whole sample fits: buffers of 100 and 60 bytes need a
        // capacity of at least 160.
        if (capacity < total) {
            hr = MF_E_BUFFERTOOSMALL;
        } else {
            hr = Gather(target);
        }
        // Reached on both outcomes, so the lock on the target is paired. Its current length
        // changes only after a full copy.
        UnlockBuffer(pBuffer);
        return SUCCEEDED(hr) ? SetCurrentLengthOf(pBuffer, total) : hr;
    }

  private:
    ~Sample() override {
        ReleaseAll();
        // buffers_ is heap memory only once the list has outgrown firstBuffers_; the inline array
        // must not go to free.
        if (buffers_ != firstBuffers_) std::free(buffers_);
        DeleteCriticalSection(&lock_);
    }

    // has and value are references to the members so that they are read under the lock; passing
    // copies would read them before it is taken.
    HRESULT GetStamp(LONGLONG* out, const bool& has, const LONGLONG& value, HRESULT missing) {
        if (out == nullptr) return E_POINTER;
        ScopedLock hold(lock_);
        if (!has) return missing;
        *out = value;
        return S_OK;
    }
    // The separate flag lets any value count as set, 0 and negative ones included.
    HRESULT SetStamp(LONGLONG value, bool& has, LONGLONG& stamp) {
        ScopedLock hold(lock_);
        stamp = value;
        has = true;
        return S_OK;
    }

    // Growth comes before AddRef, so running out of memory leaves the list and the reference
    // counts unchanged.
    HRESULT Append(IMFMediaBuffer* buffer) {
        if (count_ == capacity_) {
            const DWORD capacity = capacity_ * 2;
            const size_t bytes = static_cast<size_t>(capacity) * sizeof(IMFMediaBuffer*);
            const bool first = buffers_ == firstBuffers_;
            // The inline array cannot go to realloc, so the first growth, from 4 to 8 slots,
            // allocates and copies; all four slots are in use by then. Later growths use realloc,
            // and if that fails the old block stays valid in buffers_.
            void* grown = first ? std::malloc(bytes) : std::realloc(buffers_, bytes);
            if (grown == nullptr) return E_OUTOFMEMORY;
            if (first) std::memcpy(grown, firstBuffers_, sizeof firstBuffers_);
            buffers_ = static_cast<IMFMediaBuffer**>(grown);
            capacity_ = capacity;
        }
        buffer->AddRef();
        buffers_[count_++] = buffer;
        return S_OK;
    }

    // Keeps capacity_ and any heap array, so an Append right after it needs no memory.
    void ReleaseAll() {
        for (DWORD i = 0; i < count_; ++i) buffers_[i]->Release();
        count_ = 0;
    }

    HRESULT TotalLength(DWORD* total) {
        DWORD sum = 0;
        for (DWORD i = 0; i < count_; ++i) {
            DWORD length = 0;
            const HRESULT hr = CurrentLengthOf(buffers_[i], &length);
            if (FAILED(hr)) return hr;
            // Compares with the room left, because the sum itself would wrap: with sum at
            // 0xFFFFFFF0 the room is 0xF, so a length of 0x10 fails. The caller's total is then
            // left unwritten.
            if (length > 0xFFFFFFFFu - sum) return E_UNEXPECTED;  // more than 4 GiB in one sample
            sum += length;
        }
        *total = sum;
        return S_OK;
    }

    // Copies the current bytes of every buffer, in order, to target.
    HRESULT Gather(BYTE* target) {
        // There is no bounds check in this loop; callers work out the size with TotalLength first.
        for (DWORD i = 0; i < count_; ++i) {
            BYTE* data = nullptr;
            DWORD length = 0;
            const HRESULT hr = LockBuffer(buffers_[i], &data, nullptr, &length);
            if (FAILED(hr)) return hr;
            if (length != 0) std::memcpy(target, data, length);
            target += length;
            UnlockBuffer(buffers_[i]);
        }
        return S_OK;
    }

    // One buffer is returned as it is; several are joined into a new buffer, which
    // then replaces them in the sample. A sample without buffers has nothing to join.
    HRESULT Contiguous(IMFMediaBuffer** out) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        ScopedLock hold(lock_);
        if (count_ == 0) return E_UNEXPECTED;
        if (count_ == 1) {
            *out = buffers_[0];
            (*out)->AddRef();
            return S_OK;
        }
        DWORD total = 0;
        HRESULT hr = TotalLength(&total);
        if (FAILED(hr)) return hr;
        // Releases the new buffer on every early return below; detach ends that on success.
        ComRef<IMFMediaBuffer> joined;
        hr = CreateMemoryBuffer(total, joined.out());
        if (FAILED(hr)) return hr;
        BYTE* target = nullptr;
        LockBuffer(joined.get(), &target, nullptr, nullptr);
        hr = Gather(target);
        UnlockBuffer(joined.get());
        if (FAILED(hr)) return hr;
        SetCurrentLengthOf(joined.get(), total);
        // Must come after Gather, which still reads the old buffers; until here a failure leaves
        // the sample's list as it was. Append then takes the sample's own reference, and detach
        // passes the one from creation to the caller.
        ReleaseAll();
        hr = Append(joined.get());  // capacity exists: the sample held at least two buffers
        if (FAILED(hr)) return hr;
        *out = joined.detach();
        return S_OK;
    }

    mutable CRITICAL_SECTION lock_;
    DWORD flags_ = 0;
    bool hasTime_ = false;
    bool hasDuration_ = false;
    LONGLONG time_ = 0;
    LONGLONG duration_ = 0;
    // The first few buffers live in the sample itself: a pipeline's samples hold one, and
    // reaching it then takes no load from another allocation.
    static constexpr DWORD FIRST_BUFFERS = 4;
    IMFMediaBuffer* firstBuffers_[FIRST_BUFFERS] = {};
    // Points at the inline array until a fifth buffer is needed, then at heap memory for the rest
    // of the sample's life, even when buffers are removed.
    IMFMediaBuffer** buffers_ = firstBuffers_;
    DWORD count_ = 0;
    DWORD capacity_ = FIRST_BUFFERS;
};

}  // namespace

}  // namespace platform

HRESULT MFCreateSample(IMFSample** ppIMFSample) {
    if (ppIMFSample == nullptr) return E_POINTER;
    *ppIMFSample = nullptr;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateSample);
    if (FAILED(fault)) return fault;
    auto* sample = new (std::nothrow) platform::Sample();
    if (sample == nullptr) return E_OUTOFMEMORY;
    *ppIMFSample = sample;
    return S_OK;
}
