// Shared by the platform's own units; not part of the API.
#pragma once

#include <atomic>
#include <new>

#include "linux_api.h"
#include "platform_faults.h"

namespace platform {

// Counts one use of the call and answers the injected failure, or S_OK.
HRESULT FaultCheck(PlatformCall call);
// For calls that fail by returning null: true when this use must fail.
inline bool FaultHits(PlatformCall call) { return FAILED(FaultCheck(call)); }
// How many of the asked bytes a byte stream read may give (PlatformByteStreamShortReads).
ULONG ReadLimit(ULONG asked);

// Task memory without fault injection, for the platform's own blocks that callers
// free with CoTaskMemFree.
void* TaskAllocate(size_t bytes);
void TaskFree(void* block);

// Live-object bookkeeping behind PlatformLiveObjectCount.
void ObjectCreated();
void ObjectDestroyed();
void StringCreated();
void StringDestroyed();
void BufferReleasedLocked();
void UnbalancedUnlock();

// An atomic strong reference count starting at one.
class RefCount {
  public:
    ULONG Add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

  private:
    std::atomic<ULONG> count_{1};
};

// A critical section held for one scope.
class ScopedLock {
  public:
    explicit ScopedLock(CRITICAL_SECTION& section) : section_(section) {
        EnterCriticalSection(&section_);
    }
    ~ScopedLock() { LeaveCriticalSection(&section_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    CRITICAL_SECTION& section_;
};

// Releases an interface reference at the end of a scope.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

  private:
    T* p_ = nullptr;
};

}  // namespace platform
