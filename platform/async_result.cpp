// MFCreateAsyncResult: the object, callback and state a result was made with, and a
// status that the one who completes the operation sets.
#include "async_result.h"

#include "counted_object.h"

namespace platform {

namespace {

// Null passes straight through, so the constructor below can use this in its initialiser list for
// members that may be missing.
template <typename T>
T* Held(T* object) {
    if (object != nullptr) object->AddRef();
    return object;
}

// The counterpart of Held: gives back the reference taken there, and does nothing for a null that
// never had one.
template <typename T>
void LetGo(T* object) {
    if (object != nullptr) object->Release();
}

// Hands out a reference to a member that may be missing: E_POINTER and null then.
HRESULT Share(IUnknown* member, IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    *out = Held(member);
    return member != nullptr ? S_OK : E_POINTER;
}

// Owns one reference to each non-null pointer it was made with, from construction until its
// destructor. The second identifier given to the base is the private one that CallbackOf asks for
// to tell this class from foreign results.
class AsyncResult final : public CountedObject<IMFAsyncResult> {
  public:
    AsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state)
        : CountedObject(IID_IMFAsyncResult, &IID_PlatformAsyncResult),
          object_(Held(object)),
          callback_(Held(callback)),
          state_(Held(state)) {}

    HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) override {
        return Share(state_, ppunkState);
    }
    // The status is atomic because the thread that completes the operation may differ from the one
    // that reads it; it reads S_OK until someone sets it.
    HRESULT STDMETHODCALLTYPE GetStatus() override { return status_.load(); }
    HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) override {
        status_.store(hrStatus);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) override {
        return Share(object_, ppObject);
    }
    // Lends the pointer without a reference, so it is good only while this result lives; a missing
    // state comes back as null.
    IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() override { return state_; }

    IMFAsyncCallback* Callback() const { return callback_; }

  private:
    ~AsyncResult() override {
        LetGo(object_);
        LetGo(callback_);
        LetGo(state_);
    }

    // The pointers never change after construction, so the getters can read them without a lock.
    IUnknown* const object_;
    IMFAsyncCallback* const callback_;
    IUnknown* const state_;
    std::atomic<HRESULT> status_{S_OK};
};

}  // namespace

// Writes through result unchecked, so callers must pass a valid pointer.
HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result) {
    *result = new (std::nothrow) AsyncResult(object, callback, state);
    // When the allocation fails the constructor has not run, so no references were taken and there
    // is nothing to give back.
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

IMFAsyncCallback* CallbackOf(IMFAsyncResult* result) {
    AsyncResult* native = AsyncResult::Native<AsyncResult>(result, IID_PlatformAsyncResult);
    return native != nullptr ? native->Callback() : nullptr;
}

}  // namespace platform

HRESULT MFCreateAsyncResult(IUnknown* punkObject, IMFAsyncCallback* pCallback, IUnknown* punkState,
                            IMFAsyncResult** ppAsyncResult) {
    // The output is cleared before the fault check, so the caller finds null there after an
    // injected failure too.
    if (ppAsyncResult == nullptr) return E_POINTER;
    *ppAsyncResult = nullptr;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateAsyncResult);
    if (FAILED(fault)) return fault;
    return platform::CreateAsyncResult(punkObject, pCallback, punkState, ppAsyncResult);
}
