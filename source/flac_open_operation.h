// One pending BeginCreateObject of the FLAC byte-stream handler: a work item that opens
// the stream (reads and checks the header through the supplier) and makes the source,
// then completes through the caller's callback with an async result whose object is
// the source. It is also the cancel cookie: cancelling completes it at once with
// MF_E_OPERATION_CANCELLED, and a source opened after that is shut down. It completes
// exactly once, and lets go of the byte stream, the callback and its state then.
#pragma once

#include "platform_api.h"

#include "com_object.h"
#include "com_ptr.h"

// The operation itself, answered for by its QueryInterface so that
// CancelObjectCreation recognises its own cookies.
// clang-format off
constexpr IID IID_FlacOpenOperation = {0x3A5F1C27, 0x9B04, 0x4E6D, {0x8F, 0x31, 0xC2, 0x7B, 0x5D, 0x90, 0x46, 0xE8}};
// clang-format on

class FlacOpenOperation final : public ComObject<FlacOpenOperation, IMFAsyncCallback> {
  public:
    static constexpr InterfaceEntry<FlacOpenOperation> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<FlacOpenOperation, IMFAsyncCallback>, false},
        {&IID_IMFAsyncCallback, InterfaceFace<FlacOpenOperation, IMFAsyncCallback>, false},
        {&IID_FlacOpenOperation, InterfaceFace<FlacOpenOperation, IMFAsyncCallback>, false},
    };

    // Puts the open on the standard work queue; *operation is the caller's reference.
    static HRESULT Begin(IMFByteStream* byteStream, IMFAsyncCallback* callback, IUnknown* state,
                         FlacOpenOperation** operation);
    // The operation behind a cookie, with a reference; null for anything else.
    static FlacOpenOperation* FromCookie(IUnknown* cookie);

    // Completes the operation with MF_E_OPERATION_CANCELLED unless it has completed.
    void Cancel();

    // IMFAsyncCallback: the work item.
    STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override;
    STDMETHODIMP Invoke(IMFAsyncResult* result) override;

    FlacOpenOperation();
    FlacOpenOperation(const FlacOpenOperation&) = delete;
    FlacOpenOperation& operator=(const FlacOpenOperation&) = delete;

  private:
    template <typename T>
    friend void HeapObjectDelete(T* object);
    ~FlacOpenOperation();

    HRESULT OpenSource(IMFByteStream* byteStream, IMFMediaSource** source);
    // Hands the result to the caller's callback, the first time only; answers whether
    // this was the first time.
    bool Complete(HRESULT status, IUnknown* source);

    CRITICAL_SECTION lock;
    bool completed = false;
    // Held until the operation completes.
    com_ptr<IMFByteStream> byteStream;
    com_ptr<IMFAsyncCallback> callback;
    com_ptr<IUnknown> state;
};
