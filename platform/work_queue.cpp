// The work queue behind every queue identifier: two worker threads that take queued
// results in order and invoke their callbacks, so that two items may run at the same
// time, as on Windows' multithreaded queues. The threads start with the first item and
// live as long as the process (the queue is never destroyed, so that no thread outlives
// it while the process ends).
#include "work_queue.h"

#include <condition_variable>
#include <mutex>

#include "async_result.h"
#include "platform_diagnostics.h"

namespace platform {

namespace {

constexpr int kWorkerThreads = 2;

// A linked list filled at tail_ and emptied at head_, with lock_ guarding all fields. Put adds
// items and starts the threads on first use, Run takes them off and invokes the callbacks, and
// WaitIdle watches the count of unfinished items.
class WorkQueue {
  public:
    static WorkQueue& Instance() {
        static WorkQueue* const queue = new WorkQueue();
        return *queue;
    }

    // Takes a reference to the result until its callback has returned.
    HRESULT Put(IMFAsyncResult* result) {
        auto* item = new (std::nothrow) Item{result, nullptr};
        if (item == nullptr) return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> hold(lock_);
        if (!started_) {
            // On failure started_ stays false, so the next Put tries again.
            if (!StartThreads()) {
                delete item;
                return E_OUTOFMEMORY;
            }
            started_ = true;
        }
        // Run gives this reference back after the callback. No worker can see the item before this
        // method returns, because lock_ is held. An empty list gets the item as its head,
        // otherwise it is linked behind the tail.
        result->AddRef();
        (tail_ != nullptr ? tail_->next : head_) = item;
        tail_ = item;
        ++unfinished_;
        wake_.notify_one();
        return S_OK;
    }

    // True once nothing is queued or running, false on timeout; 0 milliseconds just checks. A
    // callback that waits here counts as unfinished itself, so it can only time out.
    bool WaitIdle(DWORD milliseconds) {
        std::unique_lock<std::mutex> hold(lock_);
        return idle_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [this] { return unfinished_ == 0; });
    }

  private:
    struct Item {
        IMFAsyncResult* result;
        Item* next;
    };

    // Called with lock_ held, so new threads block in Run until Put has queued its item. They are
    // detached because nothing joins them.
    bool StartThreads() {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return false;
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        int started = 0;
        for (; started < kWorkerThreads; ++started) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &WorkQueue::ThreadMain, this) != 0) break;
        }
        pthread_attr_destroy(&attributes);
        // One thread is enough to serve the queue; a second only lets items overlap.
        return started > 0;
    }

    static void* ThreadMain(void* queue) {
        static_cast<WorkQueue*>(queue)->Run();
        return nullptr;
    }

    void Run() {
        for (;;) {
            Item* item = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock_);
                // The condition is tested before sleeping, so an item queued before this thread
                // got here is not missed, and a spurious wake-up does no harm.
                wake_.wait(hold, [this] { return head_ != nullptr; });
                item = head_;
                head_ = item->next;
                // Without this, the next Put would link its item to one already deleted and leave
                // head_ null.
                if (head_ == nullptr) tail_ = nullptr;
            }
            IMFAsyncResult* result = item->result;
            delete item;
            // Runs without the lock, so a callback may queue further items and the other worker
            // can carry on.
            if (IMFAsyncCallback* callback = CallbackOf(result)) callback->Invoke(result);
            result->Release();
            std::lock_guard<std::mutex> hold(lock_);
            // Counted down only after the callback has returned and the reference is gone, so an
            // idle queue holds no results.
            if (--unfinished_ == 0) idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Item* head_ = nullptr;
    Item* tail_ = nullptr;
    long unfinished_ = 0;  // queued or running
    bool started_ = false;
};

// The identifier is only validated: all accepted queues share the one WorkQueue, and other values
// are refused.
bool KnownQueue(DWORD queue) {
    switch (queue) {
        case MFASYNC_CALLBACK_QUEUE_STANDARD:
        case MFASYNC_CALLBACK_QUEUE_RT:
        case MFASYNC_CALLBACK_QUEUE_IO:
        case MFASYNC_CALLBACK_QUEUE_TIMER:
        case MFASYNC_CALLBACK_QUEUE_MULTITHREADED:
        case MFASYNC_CALLBACK_QUEUE_LONG_FUNCTION: return true;
        default: return false;
    }
}

// Wraps the callback and state in a new result. The local reference ends with this method, while
// the queue keeps its own until the callback has returned.
HRESULT PutCallback(DWORD queue, IMFAsyncCallback* callback, IUnknown* state) {
    if (callback == nullptr) return E_INVALIDARG;
    if (!KnownQueue(queue)) return MF_E_INVALID_WORKQUEUE;
    const HRESULT fault = FaultCheck(PlatformCall::MFPutWorkItem);
    if (FAILED(fault)) return fault;
    ComRef<IMFAsyncResult> result;
    const HRESULT hr = CreateAsyncResult(nullptr, callback, state, result.out());
    return SUCCEEDED(hr) ? InvokeOnWorkQueue(result.get()) : hr;
}

}  // namespace

// Refusing a result without a callback here keeps items that could do nothing out of the queue.
HRESULT InvokeOnWorkQueue(IMFAsyncResult* result) {
    if (CallbackOf(result) == nullptr) return E_INVALIDARG;
    return WorkQueue::Instance().Put(result);
}

}  // namespace platform

HRESULT MFInvokeCallback(IMFAsyncResult* pAsyncResult) {
    // Arguments are checked before the fault check, so an invalid call gets its own error first.
    if (platform::CallbackOf(pAsyncResult) == nullptr) return E_INVALIDARG;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFInvokeCallback);
    return FAILED(fault) ? fault : platform::InvokeOnWorkQueue(pAsyncResult);
}

HRESULT MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback* pCallback, IUnknown* pState) {
    return platform::PutCallback(dwQueue, pCallback, pState);
}

// The unnamed LONG is ignored, so items are taken in the order they were queued.
HRESULT MFPutWorkItem2(DWORD dwQueue, LONG, IMFAsyncCallback* pCallback, IUnknown* pState) {
    return platform::PutCallback(dwQueue, pCallback, pState);
}

HRESULT MFPutWorkItemEx(DWORD dwQueue, IMFAsyncResult* pResult) {
    if (platform::CallbackOf(pResult) == nullptr) return E_INVALIDARG;
    if (!platform::KnownQueue(dwQueue)) return MF_E_INVALID_WORKQUEUE;
    // Uses the same fault point as MFPutWorkItem, so a fault set there also applies here.
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFPutWorkItem);
    return FAILED(fault) ? fault : platform::InvokeOnWorkQueue(pResult);
}

// Before any item has been queued this returns true at once and starts no threads.
bool PlatformWorkQueueWaitIdle(DWORD milliseconds) {
    return platform::WorkQueue::Instance().WaitIdle(milliseconds);
}
