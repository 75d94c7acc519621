// MFCreateEventQueue: events in the order they were queued, for one subscriber at a
// time (a waiting GetEvent or one pending BeginGetEvent), until Shutdown.
#include <condition_variable>
#include <mutex>

#include "async_result.h"
#include "counted_object.h"
#include "media_event.h"
#include "work_queue.h"

namespace platform {

namespace {

// Invokes the subscriber's callback with a result that carries the event (or none) and
// the status; the work queue holds the result until the callback has returned.
HRESULT Deliver(IMFAsyncCallback* callback, IUnknown* state, IMFMediaEvent* event, HRESULT status) {
    ComRef<IMFAsyncResult> result;
    const HRESULT hr = CreateAsyncResult(event, callback, state, result.out());
    if (FAILED(hr)) return hr;
    result->SetStatus(status);
    return InvokeOnWorkQueue(result.get());
}

// A subscriber is parked in subscriber_ only while the queue is empty, and Queue hands an event
// straight to a parked subscriber instead of appending it, so queued events and a parked
// subscriber never exist together. lock_ guards the list, the slot and shutdown_.
class EventQueue final : public CountedObject<IMFMediaEventQueue> {
  public:
    EventQueue() : CountedObject(IID_IMFMediaEventQueue) {}

    HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override {
        if (ppEvent == nullptr) return E_POINTER;
        *ppEvent = nullptr;
        std::unique_lock<std::mutex> hold(lock_);
        // The conditions are checked again after each wake-up, since wait gives up the lock
        // meanwhile: another waiter may have taken the event, or Shutdown may have run.
        for (;;) {
            if (shutdown_) return MF_E_SHUTDOWN;
            if (subscriber_ != nullptr) return MF_E_MULTIPLE_SUBSCRIBERS;
            if (head_ != nullptr) {
                *ppEvent = Pop();
                return S_OK;
            }
            if ((dwFlags & MF_EVENT_FLAG_NO_WAIT) != 0) return MF_E_NO_EVENTS_AVAILABLE;
            changed_.wait(hold);
        }
    }

    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) override {
        if (pCallback == nullptr) return E_INVALIDARG;
        ComRef<IMFMediaEvent> ready;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (shutdown_) return MF_E_SHUTDOWN;
            if (subscriber_ != nullptr) return MF_E_MULTIPLE_BEGIN;
            if (head_ == nullptr) {
                // The slot owns these references until Queue, Shutdown or the destructor takes
                // them out. S_OK on this path means only that the request is parked; the callback
                // comes later.
                pCallback->AddRef();
                if (punkState != nullptr) punkState->AddRef();
                subscriber_ = pCallback;
                subscriberState_ = punkState;
                return S_OK;
            }
            *ready.out() = Pop();
        }
        // Runs outside the lock. ready owns the reference that Pop handed over and drops it on
        // return, whether or not the delivery succeeded.
        return Deliver(pCallback, punkState, ready.get(), S_OK);
    }

    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override {
        if (ppEvent == nullptr) return E_POINTER;
        *ppEvent = nullptr;
        if (pResult == nullptr) return E_INVALIDARG;
        {
            // After Shutdown even a result that already carries an event is answered with
            // MF_E_SHUTDOWN.
            std::lock_guard<std::mutex> hold(lock_);
            if (shutdown_) return MF_E_SHUTDOWN;
        }
        const HRESULT status = pResult->GetStatus();
        if (FAILED(status)) return status;
        ComRef<IUnknown> object;
        if (FAILED(pResult->GetObject(object.out()))) return E_INVALIDARG;
        return object->QueryInterface(IID_IMFMediaEvent, reinterpret_cast<void**>(ppEvent));
    }

    HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) override {
        if (pEvent == nullptr) return E_POINTER;
        return Queue(pEvent);
    }
    HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus, const PROPVARIANT* pvValue) override {
        ComRef<IMFMediaEvent> event;
        const HRESULT hr = CreateMediaEvent(met, guidExtendedType, hrStatus, pvValue, event.out());
        return SUCCEEDED(hr) ? Queue(event.get()) : hr;
    }
    HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus, IUnknown* pUnk) override {
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_UNKNOWN;
        value.punkVal = pUnk;  // the event takes its own reference
        // value only borrows pUnk, so it is not cleared afterwards; PropVariantClear would release
        // a reference that this method never took.
        return QueueEventParamVar(met, guidExtendedType, hrStatus, &value);
    }

    HRESULT STDMETHODCALLTYPE Shutdown() override {
        Node* events = nullptr;
        IMFAsyncCallback* subscriber = nullptr;
        IUnknown* state = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (shutdown_) return MF_E_SHUTDOWN;
            shutdown_ = true;
            // Events and subscriber are detached under the lock but released after it: a Release
            // can run foreign code that calls back into the queue, and lock_ is not recursive.
            events = TakeAll(&subscriber, &state);
            // Wakes the threads blocked in GetEvent; each finds shutdown_ set and returns
            // MF_E_SHUTDOWN.
            changed_.notify_all();
        }
        ReleaseAll(events, subscriber, state, true);
        return S_OK;
    }

  private:
    struct Node {
        IMFMediaEvent* event;
        Node* next;
    };

    ~EventQueue() override {
        IMFAsyncCallback* subscriber = nullptr;
        IUnknown* state = nullptr;
        // No lock is needed once the last reference is gone. After a Shutdown nothing is left to
        // take; otherwise a parked subscriber is released without being told.
        Node* events = TakeAll(&subscriber, &state);
        ReleaseAll(events, subscriber, state, false);
    }

    HRESULT Queue(IMFMediaEvent* event) {
        IMFAsyncCallback* subscriber = nullptr;
        IUnknown* state = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (shutdown_) return MF_E_SHUTDOWN;
            if (subscriber_ == nullptr) {
                auto* node = new (std::nothrow) Node{event, nullptr};
                if (node == nullptr) return E_OUTOFMEMORY;
                // The reference is taken only after the node exists, so a failed allocation leaves
                // the event's count unchanged.
                event->AddRef();
                (tail_ != nullptr ? tail_->next : head_) = node;
                tail_ = node;
                changed_.notify_all();
                return S_OK;
            }
            subscriber = subscriber_;
            state = subscriberState_;
            // Emptying the slot makes each BeginGetEvent good for one event. The references move
            // to the locals, and ReleaseAll below drops them after Deliver has used the pointers.
            subscriber_ = nullptr;
            subscriberState_ = nullptr;
        }
        const HRESULT hr = Deliver(subscriber, state, event, S_OK);
        ReleaseAll(nullptr, subscriber, state, false);
        return hr;
    }

    // The first queued event with its reference; the caller holds the lock.
    IMFMediaEvent* Pop() {
        // The caller must have checked that head_ is not null. The node's reference passes to the
        // caller, so nothing is released here.
        Node* node = head_;
        head_ = node->next;
        // Without this reset tail_ would keep pointing at the deleted node, and the next Queue
        // would link its new node into freed memory.
        if (head_ == nullptr) tail_ = nullptr;
        IMFMediaEvent* event = node->event;
        delete node;
        return event;
    }

    // Empties the queue and the subscriber slot; the caller holds the lock or is the
    // destructor.
    Node* TakeAll(IMFAsyncCallback** subscriber, IUnknown** state) {
        Node* events = head_;
        head_ = tail_ = nullptr;
        *subscriber = subscriber_;
        *state = subscriberState_;
        subscriber_ = nullptr;
        subscriberState_ = nullptr;
        return events;
    }

    // Outside the lock: drops the events and the subscriber, telling it first when asked.
    static void ReleaseAll(Node* events, IMFAsyncCallback* subscriber, IUnknown* state, bool tell) {
        while (events != nullptr) {
            // Saved first, because the node is deleted before the loop moves on.
            Node* next = events->next;
            events->event->Release();
            delete events;
            events = next;
        }
        if (subscriber == nullptr) return;
        // Comes before the releases because Deliver still needs the subscriber and its state
        // alive.
        if (tell) Deliver(subscriber, state, nullptr, MF_E_SHUTDOWN);
        subscriber->Release();
        if (state != nullptr) state->Release();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    IMFAsyncCallback* subscriber_ = nullptr;
    IUnknown* subscriberState_ = nullptr;
    bool shutdown_ = false;
};

}  // namespace

}  // namespace platform

HRESULT MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue) {
    if (ppMediaEventQueue == nullptr) return E_POINTER;
    *ppMediaEventQueue = nullptr;
    // The out-parameter is already null at this point, so an injected fault leaves no stale
    // pointer with the caller.
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateEventQueue);
    if (FAILED(fault)) return fault;
    *ppMediaEventQueue = new (std::nothrow) platform::EventQueue();
    return *ppMediaEventQueue != nullptr ? S_OK : E_OUTOFMEMORY;
}
