// An IMFAsyncCallback for tests: runs an optional action inside Invoke (where the
// End* calls belong), records each invocation (its status, object, state and thread)
// and lets the test wait for a number of them with a timeout. It keeps no reference to
// the results themselves, which hold the probe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "com_ptr.h"
#include "platform_api.h"

class CallbackProbe final : public IMFAsyncCallback {
  public:
    struct Invocation {
        HRESULT status;
        com_ptr<IUnknown> object;
        com_ptr<IUnknown> state;
        std::thread::id thread;
    };

    static com_ptr<CallbackProbe> Make(std::function<void(IMFAsyncResult*)> action = {}) {
        com_ptr<CallbackProbe> probe;
        probe.attach(new CallbackProbe(std::move(action)));
        return probe;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMFAsyncCallback)) {
            *ppv = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        if (action_) action_(result);
        Invocation invocation{result->GetStatus(), nullptr, nullptr, std::this_thread::get_id()};
        result->GetObject(invocation.object.put());
        result->GetState(invocation.state.put());
        std::lock_guard<std::mutex> hold(lock_);
        invocations_.push_back(std::move(invocation));
        changed_.notify_all();
        return S_OK;
    }

    // True once the callback has been invoked at least `count` times.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, timeout, [&] { return invocations_.size() >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return invocations_.size();
    }
    Invocation At(size_t index) {
        std::lock_guard<std::mutex> hold(lock_);
        return invocations_.at(index);
    }
    // Lets go of what the invocations hold.
    void Forget() {
        std::lock_guard<std::mutex> hold(lock_);
        invocations_.clear();
    }

  private:
    explicit CallbackProbe(std::function<void(IMFAsyncResult*)> action) : action_(std::move(action)) {}
    ~CallbackProbe() = default;

    std::function<void(IMFAsyncResult*)> action_;
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Invocation> invocations_;
};
