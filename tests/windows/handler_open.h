// The callback of a byte-stream handler's open, as the source resolver makes it: Invoke
// calls EndCreateObject (on the platform's work-queue thread) and signals an event that
// the harness waits on. Reference counted on the heap: the work queue lets go of it in
// its own time.
#pragma once

#include "platform_api.h"

#include "com_ptr.h"

class HandlerOpen final : public IMFAsyncCallback {
  public:
    // A callback that ends opens of handler; the caller holds its one reference.
    static com_ptr<HandlerOpen> Make(IMFByteStreamHandler* handler);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override;

    // True once Invoke has run, within the time given.
    bool Wait(DWORD milliseconds) const;

    // What Invoke saw, to be read after Wait. The handler may be let go of early by a
    // test that counts the library's live objects.
    com_ptr<IMFByteStreamHandler> handler;
    LONG invocations = 0;
    HRESULT ended = E_UNEXPECTED;
    MF_OBJECT_TYPE type = MF_OBJECT_MEDIASOURCE;
    com_ptr<IUnknown> object;

  private:
    explicit HandlerOpen(IMFByteStreamHandler* opener);
    ~HandlerOpen();

    HANDLE done;
    LONG references = 1;
};
