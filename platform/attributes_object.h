// The counted COM face of an attribute store, shared by attribute objects, media
// types and samples: IUnknown reference counting and the IMFAttributes methods with
// their fault-injection points, over an AttributeStore.
#pragma once

#include "attribute_store.h"

namespace platform {

// Runs the work only when the fault check passes. On an injected failure the store is not touched
// and the caller's outputs stay as they were, even those the store would have cleared. The lambdas
// passed in capture by reference, which holds because they run before this returns.
template <typename F>
HRESULT Faulted(PlatformCall call, F&& work) {
    const HRESULT fault = FaultCheck(call);
    return FAILED(fault) ? fault : work();
}

// Interface is IMFAttributes or an interface derived from it, so that one store can serve several
// kinds of object. The methods only forward to store_, which does the locking and checking. A most
// derived class still has to supply QueryInterface, usually through QueryFace, and whatever its
// interface adds.
template <typename Interface>
class AttributesFace : public Interface {
  public:
    // Pairs with ObjectDestroyed in the destructor, so both run once for each object whatever its
    // derived class.
    AttributesFace() { ObjectCreated(); }
    AttributesFace(const AttributesFace&) = delete;
    AttributesFace& operator=(const AttributesFace&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone after the delete. The virtual
        // destructor makes the delete run the derived class's destructor as well.
        const ULONG left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetItem(REFGUID key, PROPVARIANT* value) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetItem(key, value); });
    }
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetItemType(key, type); });
    }
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) override {
        return Faulted(PlatformCall::AttributesCompare,
                       [&] { return store_.CompareItem(key, value, result); });
    }
    // Passes one fault point for the whole comparison. If the other object is one of the
    // platform's own, the store reads its items directly, without going through the fault points
    // of that object's face.
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType,
                                      BOOL* result) override {
        return Faulted(PlatformCall::AttributesCompare,
                       [&] { return store_.Compare(theirs, matchType, result); });
    }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetUINT32(key, value); });
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetUINT64(key, value); });
    }
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID key, double* value) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetDouble(key, value); });
    }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetGUID(key, value); });
    }
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID key, UINT32* length) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetStringLength(key, length); });
    }
    HRESULT STDMETHODCALLTYPE GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength,
                                        UINT32* length) override {
        return Faulted(PlatformCall::AttributesGet,
                       [&] { return store_.GetString(key, buffer, bufferLength, length); });
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override {
        return Faulted(PlatformCall::AttributesGet,
                       [&] { return store_.GetAllocatedString(key, value, length); });
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT32* size) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetBlobSize(key, size); });
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize,
                                      UINT32* size) override {
        return Faulted(PlatformCall::AttributesGet,
                       [&] { return store_.GetBlob(key, buffer, bufferSize, size); });
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) override {
        return Faulted(PlatformCall::AttributesGet,
                       [&] { return store_.GetAllocatedBlob(key, buffer, size); });
    }
    // The reference that comes back is the caller's to release; the store keeps its own.
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID key, REFIID riid, LPVOID* ppv) override {
        return Faulted(PlatformCall::AttributesGet, [&] { return store_.GetUnknown(key, riid, ppv); });
    }
    // The setters share one fault point, AttributesSet, as the getters share AttributesGet, so an
    // injected fault is chosen by the kind of call and not by the type of the value.
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID key, REFPROPVARIANT value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetItem(key, value); });
    }
    // The two deletions forward without a fault point, so they cannot fail by injection.
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) override { return store_.DeleteItem(key); }
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return store_.DeleteAllItems(); }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetUINT32(key, value); });
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetUINT64(key, value); });
    }
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID key, double value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetDouble(key, value); });
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetGUID(key, value); });
    }
    HRESULT STDMETHODCALLTYPE SetString(REFGUID key, LPCWSTR value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetString(key, value); });
    }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetBlob(key, buffer, size); });
    }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID key, IUnknown* value) override {
        return Faulted(PlatformCall::AttributesSet, [&] { return store_.SetUnknown(key, value); });
    }
    // Locking, unlocking and counting have no fault point either. An injected failure of
    // UnlockStore would leave the store locked, and the store's own CopyFrom does not look at the
    // result of either lock call.
    HRESULT STDMETHODCALLTYPE LockStore() override { return store_.LockStore(); }
    HRESULT STDMETHODCALLTYPE UnlockStore() override { return store_.UnlockStore(); }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* count) override { return store_.GetCount(count); }
    // Counts as a read for fault injection, although GetCount does not: a loop over the items can
    // fail at one of them after the count was obtained.
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) override {
        return Faulted(PlatformCall::AttributesGet,
                       [&] { return store_.GetItemByIndex(index, key, value); });
    }
    // Has no fault point of its own. With a foreign destination, the calls made on it can still
    // fail, and that result is passed on.
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* destination) override {
        return store_.CopyAllItems(destination);
    }

    // Direct access for the platform's own code, past the fault points. The reference is good only
    // while this object lives.
    AttributeStore& Store() { return store_; }

  protected:
    // Not public, so outside code cannot delete an object through this class and ends its use with
    // Release. The body runs before store_ is destroyed and frees its items.
    virtual ~AttributesFace() { ObjectDestroyed(); }

    // Answers IUnknown, IMFAttributes, the private store identifier and `own` (the
    // object's most derived interface), with a reference except for the store.
    HRESULT QueryFace(REFIID riid, void** ppv, REFIID own) {
        if (ppv == nullptr) return E_POINTER;
        // Tested first and answered without AddRef, because the caller gets a plain AttributeStore
        // and not a COM object, so it has no Release to call. AttributeStore::Of depends on this
        // pointer being the store itself.
        if (riid == IID_PlatformAttributeStore) {
            *ppv = &store_;
            return S_OK;
        }
        // The three identifiers get the same pointer, since Interface derives from IMFAttributes
        // and that from IUnknown. This also keeps the COM rule that asking an object for IUnknown
        // gives the same address each time.
        if (riid == IID_IUnknown || riid == IID_IMFAttributes || riid == own) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // Protected, so that derived classes can use the store directly; the reference count below
    // stays private, and only AddRef and Release change it.
    AttributeStore store_;

  private:
    RefCount refs_;
};

}  // namespace platform
