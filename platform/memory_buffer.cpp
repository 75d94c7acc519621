/*
 * Implements a fixed-capacity memory buffer with a lock count, and helpers that work on any media
 * buffer. The interface methods run a fault-injection check and then the matching Do method. The
 * helpers call the Do methods directly when the buffer is this class, so the platform's own use
 * meets no injected faults, and fall back to the interface for other implementations. The lock
 * count and current length are atomic, while the block and its capacity stay the same for the
 * object's lifetime.
 */
#include "memory_buffer.h"

#include "counted_object.h"

namespace platform {

namespace {

class MemoryBuffer final : public CountedObject<IMFMediaBuffer> {
  public:
    // Takes ownership of data, which must come from new BYTE[], as the destructor frees it with
    // delete[].
    MemoryBuffer(BYTE* data, DWORD maxLength)
        : CountedObject(IID_IMFMediaBuffer, &IID_PlatformMemoryBuffer),
          data_(data),
          maxLength_(maxLength) {}

    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength,
                                   DWORD* pcbCurrentLength) override {
        const HRESULT fault = FaultCheck(PlatformCall::MediaBufferLock);
        return FAILED(fault) ? fault : DoLock(ppbBuffer, pcbMaxLength, pcbCurrentLength);
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        const HRESULT fault = FaultCheck(PlatformCall::MediaBufferUnlock);
        return FAILED(fault) ? fault : DoUnlock();
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override {
        const HRESULT fault = FaultCheck(PlatformCall::MediaBufferGetCurrentLength);
        return FAILED(fault) ? fault : DoGetCurrentLength(pcbCurrentLength);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override {
        const HRESULT fault = FaultCheck(PlatformCall::MediaBufferSetCurrentLength);
        return FAILED(fault) ? fault : DoSetCurrentLength(cbCurrentLength);
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override {
        const HRESULT fault = FaultCheck(PlatformCall::MediaBufferGetMaxLength);
        // The check is made in place, without a Do method, because no helper here needs the
        // capacity alone.
        if (FAILED(fault)) return fault;
        if (pcbMaxLength == nullptr) return E_POINTER;
        *pcbMaxLength = maxLength_;
        return S_OK;
    }

    // Locks nest: every Lock needs its Unlock.
    HRESULT DoLock(BYTE** data, DWORD* maxLength, DWORD* currentLength) {
        if (data == nullptr) return E_POINTER;
        // Counts the lock only after the pointer check, so a refused call needs no Unlock. The
        // count does not keep other threads out of the data.
        locks_.fetch_add(1);
        *data = data_;
        if (maxLength != nullptr) *maxLength = maxLength_;
        if (currentLength != nullptr) *currentLength = currentLength_.load();
        return S_OK;
    }
    // An Unlock without a Lock is refused (and counted for tests).
    HRESULT DoUnlock() {
        long locks = locks_.load();
        // A plain decrement could go below zero when two threads unlock at once. Here a failed
        // exchange reloads locks and the loop tests it again: with a count of 1, one thread stores
        // 0 and the other then sees 0 and is refused.
        while (locks > 0) {
            if (locks_.compare_exchange_weak(locks, locks - 1)) return S_OK;
        }
        UnbalancedUnlock();
        return MF_E_INVALIDREQUEST;
    }
    HRESULT DoGetCurrentLength(DWORD* length) {
        if (length == nullptr) return E_POINTER;
        *length = currentLength_.load();
        return S_OK;
    }
    HRESULT DoSetCurrentLength(DWORD length) {
        // The full capacity is allowed: with a capacity of 4, a length of 4 is stored, while 5 is
        // refused and the old length kept.
        if (length > maxLength_) return E_INVALIDARG;
        currentLength_.store(length);
        return S_OK;
    }

  private:
    ~MemoryBuffer() override {
        // Reports a buffer destroyed with locks outstanding. The block is freed all the same, so
        // pointers from Lock end with the buffer.
        if (locks_.load() != 0) BufferReleasedLocked();
        delete[] data_;
    }

    BYTE* data_;
    const DWORD maxLength_;
    // Starts at zero, so a new buffer counts as empty until a length is set.
    std::atomic<DWORD> currentLength_{0};
    std::atomic<long> locks_{0};
};

// The helpers below take a null result to mean a buffer of another implementation.
MemoryBuffer* Native(IMFMediaBuffer* buffer) {
    return MemoryBuffer::Native<MemoryBuffer>(buffer, IID_PlatformMemoryBuffer);
}

}  // namespace

HRESULT CreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    *buffer = nullptr;
    // A zero-length buffer still has a valid (unused) block.
    BYTE* data = new (std::nothrow) BYTE[maxLength != 0 ? maxLength : 1];
    if (data == nullptr) return E_OUTOFMEMORY;
    auto* created = new (std::nothrow) MemoryBuffer(data, maxLength);
    if (created == nullptr) {
        // No object exists yet to own the block, so it is freed here.
        delete[] data;
        return E_OUTOFMEMORY;
    }
    *buffer = created;
    return S_OK;
}

// The buffer must not be null, since the fallback calls through it. Pair this with UnlockBuffer on
// success.
HRESULT LockBuffer(IMFMediaBuffer* buffer, BYTE** data, DWORD* maxLength, DWORD* currentLength) {
    if (MemoryBuffer* native = Native(buffer)) return native->DoLock(data, maxLength, currentLength);
    return buffer->Lock(data, maxLength, currentLength);
}

HRESULT UnlockBuffer(IMFMediaBuffer* buffer) {
    if (MemoryBuffer* native = Native(buffer)) return native->DoUnlock();
    return buffer->Unlock();
}

HRESULT CurrentLengthOf(IMFMediaBuffer* buffer, DWORD* length) {
    if (MemoryBuffer* native = Native(buffer)) return native->DoGetCurrentLength(length);
    return buffer->GetCurrentLength(length);
}

// For a buffer of this class, the capacity limit still applies; only the fault check is skipped.
HRESULT SetCurrentLengthOf(IMFMediaBuffer* buffer, DWORD length) {
    if (MemoryBuffer* native = Native(buffer)) return native->DoSetCurrentLength(length);
    return buffer->SetCurrentLength(length);
}

}  // namespace platform

HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    // Runs before anything is allocated, so an injected failure has nothing to free.
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateMemoryBuffer);
    if (FAILED(fault)) return fault;
    return platform::CreateMemoryBuffer(cbMaxLength, ppBuffer);
}
