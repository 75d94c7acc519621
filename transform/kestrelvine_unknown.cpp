// Stop-gap identity of CKestrelvine: an atomic reference count, QueryInterface
// for IUnknown and IMFTransform, and the plain creation function.
#include <new>

#include "kestrelvine.h"
#include "kestrelvine_transform.h"

HRESULT CreateKestrelvineTransform(IMFTransform** transform) {
    if (!transform) return E_POINTER;
    *transform = nullptr;
    // No AddRef follows, so the count that construction leaves in the object is the reference the
    // caller receives and must release.
    CKestrelvine* object = new (std::nothrow) CKestrelvine();
    if (!object) return E_OUTOFMEMORY;
    *transform = object;
    return S_OK;
}

STDMETHODIMP CKestrelvine::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMFTransform)) {
        *object = static_cast<IMFTransform*>(this);
        // The reference is counted before the pointer is handed out, since the caller will balance
        // it with its own Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CKestrelvine::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

STDMETHODIMP_(ULONG) CKestrelvine::Release() {
    LONG remaining = InterlockedDecrement(&referenceCount);
    // The result comes from the local copy, because referenceCount no longer exists once the
    // object is deleted.
    if (remaining == 0) delete this;
    return static_cast<ULONG>(remaining);
}
