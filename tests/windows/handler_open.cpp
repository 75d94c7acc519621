/*
 * Carries the outcome of one asynchronous open back to a waiting test: Invoke stores what
 * EndCreateObject gives and sets an event last, so the fields are complete once Wait returns true.
 */
#include "handler_open.h"

#include "harness.h"

com_ptr<HandlerOpen> HandlerOpen::Make(IMFByteStreamHandler* handler) {
    com_ptr<HandlerOpen> open;
    open.attach(new HandlerOpen(handler));
    return open;
}

HandlerOpen::HandlerOpen(IMFByteStreamHandler* opener) {
    handler = opener;
    // Manual reset: the event stays set, so a Wait that starts late or is repeated still succeeds.
    done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) harness::Fatal("CreateEvent failed");
}

HandlerOpen::~HandlerOpen() { CloseHandle(done); }

HRESULT HandlerOpen::QueryInterface(REFIID iid, void** result) {
    if (iid == IID_IUnknown || iid == IID_IMFAsyncCallback) {
        *result = static_cast<IMFAsyncCallback*>(this);
        AddRef();
        return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

ULONG HandlerOpen::AddRef() { return InterlockedIncrement(&references); }

ULONG HandlerOpen::Release() {
    // The count is kept in a local because references is gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT HandlerOpen::Invoke(IMFAsyncResult* result) {
    ended = handler->EndCreateObject(result, &type, object.put());
    InterlockedIncrement(&invocations);
    SetEvent(done);
    return S_OK;
}

bool HandlerOpen::Wait(DWORD milliseconds) const {
    return WaitForSingleObject(done, milliseconds) == WAIT_OBJECT_0;
}
