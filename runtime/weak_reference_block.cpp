/*
 * Keeps two interlocked counts in one block: strongCount tells whether the object can still be
 * reached, blockCount how long the block's own memory lasts. AddRef and Release move only
 * blockCount, so holding the block does not keep the object alive. Resolve turns such a hold into
 * a strong reference while strongCount is above zero.
 */
#include "weak_reference_block.h"

#include "heap_object.h"

WeakReferenceBlock* WeakReferenceBlock::Create() { return HeapObjectNew<WeakReferenceBlock>(); }

ULONG WeakReferenceBlock::StrongAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&strongCount));
}

ULONG WeakReferenceBlock::StrongRelease() {
    return static_cast<ULONG>(InterlockedDecrement(&strongCount));
}

STDMETHODIMP WeakReferenceBlock::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IWeakReference)) {
        AddRef();
        *result = static_cast<IWeakReference*>(this);
        return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) WeakReferenceBlock::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&blockCount));
}

STDMETHODIMP_(ULONG) WeakReferenceBlock::Release() {
    // Kept in a local because the block may be gone by the return.
    LONG count = InterlockedDecrement(&blockCount);
    if (count == 0) {
        HeapObjectDelete(this);
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP WeakReferenceBlock::Resolve(REFIID iid, IInspectable** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    // Take a strong reference only from a count above zero: once the count has reached
    // zero the object is being destroyed and must not come back.
    LONG current = InterlockedCompareExchange(&strongCount, 0, 0);
    while (current != 0) {
        // With a count of 2 this stores 3 and returns 2; had another thread dropped it to 1 first,
        // it returns 1 and the loop retries from there.
        LONG seen = InterlockedCompareExchange(&strongCount, current + 1, current);
        if (seen == current) {
            HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(result));
            object->Release();  // the extra reference taken above
            return hr;
        }
        current = seen;
    }
    return S_OK;
}
