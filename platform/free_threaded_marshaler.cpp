// The free-threaded marshaler: an aggregatable object whose non-delegating IUnknown
// goes to the aggregating (outer) object and whose IMarshal face delegates identity
// and reference counting to that outer object. Streams are not available on this
// platform, so the stream-based methods answer E_NOTIMPL.
#include "platform_internal.h"

namespace {

// Implements the two IUnknowns of COM aggregation around one IMarshal object. The inner
// NonDelegating object holds the reference count that decides the marshaler's lifetime and answers
// for IUnknown and IMarshal, while the identity and counting methods of IMarshal forward to
// outer_. CoCreateFreeThreadedMarshaler hands out the inner object, so its holder controls the
// lifetime and users of IMarshal see the outer object's identity. Without an outer object both
// paths end at the same inner object.
class FreeThreadedMarshaler final : public IMarshal {
  public:
    // The outer pointer is stored without AddRef: the outer object holds this one, and a counted
    // reference back would form a cycle that is never freed. With a null outer, outer_ points at
    // inner_, so the forwarding methods need no null test.
    explicit FreeThreadedMarshaler(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {
        platform::ObjectCreated();
    }

    IUnknown* NonDelegatingUnknown() { return &inner_; }

    // IMarshal's IUnknown: the outer object's identity.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return outer_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

    HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD,
                                                CLSID* pCid) override {
        if (pCid == nullptr) return E_POINTER;
        *pCid = CLSID_InProcFreeMarshaler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD,
                                                DWORD* pSize) override {
        if (pSize == nullptr) return E_POINTER;
        // The in-process form: the interface pointer and a marshaling flag word.
        *pSize = static_cast<DWORD>(sizeof(void*) + sizeof(DWORD) + sizeof(GUID));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream*, REFIID, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD) override { return S_OK; }

  private:
    // The non-delegating IUnknown that the aggregating object holds.
    class NonDelegating final : public IUnknown {
      public:
        explicit NonDelegating(FreeThreadedMarshaler* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            if (ppv == nullptr) return E_POINTER;
            if (riid == IID_IUnknown) {
                *ppv = static_cast<IUnknown*>(this);
            } else if (riid == IID_IMarshal) {
                *ppv = static_cast<IMarshal*>(owner_);
            } else {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            // The call goes through the pointer being returned: for IUnknown it counts on refs_,
            // for IMarshal it goes through the owner to outer_. An aggregated IMarshal reference
            // therefore counts on the outer object, not on this one.
            static_cast<IUnknown*>(*ppv)->AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
        ULONG STDMETHODCALLTYPE Release() override {
            const ULONG left = refs_.Release();
            // Deleting the owner also destroys this object, which is a member of it, so only the
            // local left may be used after this line.
            if (left == 0) delete owner_;
            return left;
        }

      private:
        FreeThreadedMarshaler* owner_;
        platform::RefCount refs_;
    };

    // Private, so that outside code cannot delete the marshaler; NonDelegating can, being a nested
    // class.
    ~FreeThreadedMarshaler() { platform::ObjectDestroyed(); }

    NonDelegating inner_;
    IUnknown* outer_;
};

}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal) {
    if (ppunkMarshal == nullptr) return E_INVALIDARG;
    *ppunkMarshal = nullptr;
    const HRESULT fault = platform::FaultCheck(PlatformCall::CoCreateFreeThreadedMarshaler);
    if (FAILED(fault)) return fault;
    auto* marshaler = new (std::nothrow) FreeThreadedMarshaler(punkOuter);
    if (marshaler == nullptr) return E_OUTOFMEMORY;
    *ppunkMarshal = marshaler->NonDelegatingUnknown();
    return S_OK;
}
