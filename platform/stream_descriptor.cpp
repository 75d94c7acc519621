// MFCreateStreamDescriptor: a stream's identifier and attributes, and its media type
// handler with the types the stream may have and the one it has.
#include <cstdlib>

#include "attributes_object.h"
#include "counted_object.h"

namespace platform {

namespace {

// Holds the stream's list of possible types and one replaceable current type, with a reference on
// each. The list is fixed at construction and read without the lock; lock_ guards only current_.
// That starts null, so GetCurrentMediaType and GetMajorType fail with MF_E_NOT_INITIALIZED until
// SetCurrentMediaType has stored a type. StreamDescriptor owns one reference to this object and
// hands out more.
class MediaTypeHandler final : public CountedObject<IMFMediaTypeHandler> {
  public:
    // Takes over the array of type references.
    MediaTypeHandler(IMFMediaType** types, DWORD count)
        : CountedObject(IID_IMFMediaTypeHandler), types_(types), count_(count) {
        InitializeCriticalSectionEx(&lock_, 0, 0);
    }

    HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* pMediaType,
                                                   IMFMediaType** ppMediaType) override {
        // Cleared before any check and not set later, so the caller gets null and no closest
        // match, whatever the result.
        if (ppMediaType != nullptr) *ppMediaType = nullptr;
        if (pMediaType == nullptr) return E_POINTER;
        AttributeStore proposed;
        HRESULT hr = proposed.CopyFrom(pMediaType);
        if (FAILED(hr)) return hr;
        for (DWORD i = 0; i < count_; ++i) {
            AttributeStore ours;
            hr = ours.CopyFrom(types_[i]);
            if (FAILED(hr)) return hr;
            // Each item of the listed type must be in the proposal with an equal value, while
            // extra items in the proposal are ignored. A listed type with only a major type and
            // subtype thus accepts a proposal that adds a channel count.
            if (ours.Matches(proposed, MF_ATTRIBUTES_MATCH_OUR_ITEMS)) return S_OK;
        }
        return MF_E_INVALIDMEDIATYPE;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* pdwTypeCount) override {
        if (pdwTypeCount == nullptr) return E_POINTER;
        *pdwTypeCount = count_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) override {
        if (ppType == nullptr) return E_POINTER;
        *ppType = nullptr;
        // Valid indexes are 0 to count_ - 1: with two types, index 2 ends a caller's enumeration
        // with MF_E_NO_MORE_TYPES.
        if (dwIndex >= count_) return MF_E_NO_MORE_TYPES;
        *ppType = types_[dwIndex];
        (*ppType)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* pMediaType) override {
        if (pMediaType == nullptr) return E_POINTER;
        // Taken before the old reference is dropped, so that setting the type that is already
        // current cannot destroy it.
        pMediaType->AddRef();
        IMFMediaType* previous = nullptr;
        {
            ScopedLock hold(lock_);
            previous = current_;
            current_ = pMediaType;
        }
        // Released outside the lock, because the last release runs the type's destructor, which
        // should not run while lock_ is held.
        if (previous != nullptr) previous->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** ppMediaType) override {
        if (ppMediaType == nullptr) return E_POINTER;
        // The lock must cover both the read and the AddRef; otherwise SetCurrentMediaType on
        // another thread could release the type between them.
        ScopedLock hold(lock_);
        *ppMediaType = current_;
        if (current_ == nullptr) return MF_E_NOT_INITIALIZED;
        current_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override {
        if (pguidMajorType == nullptr) return E_POINTER;
        // Works on a reference of its own, so the type stays alive after GetCurrentMediaType has
        // let go of the lock.
        ComRef<IMFMediaType> current;
        const HRESULT hr = GetCurrentMediaType(current.out());
        if (FAILED(hr)) return hr;
        AttributeStore type;
        const HRESULT copied = type.CopyFrom(current.get());
        return SUCCEEDED(copied) ? type.GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType) : copied;
    }

  private:
    ~MediaTypeHandler() override {
        for (DWORD i = 0; i < count_; ++i) types_[i]->Release();
        // Pairs with the malloc in MFCreateStreamDescriptor, whose array the constructor took
        // over.
        std::free(types_);
        if (current_ != nullptr) current_->Release();
        DeleteCriticalSection(&lock_);
    }

    IMFMediaType** const types_;
    const DWORD count_;
    CRITICAL_SECTION lock_;
    IMFMediaType* current_ = nullptr;
};

class StreamDescriptor final : public AttributesFace<IMFStreamDescriptor> {
  public:
    // Takes over the handler reference.
    StreamDescriptor(DWORD identifier, IMFMediaTypeHandler* handler)
        : identifier_(identifier), handler_(handler) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFStreamDescriptor);
    }

    HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* pdwStreamIdentifier) override {
        if (pdwStreamIdentifier == nullptr) return E_POINTER;
        *pdwStreamIdentifier = identifier_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) override {
        if (ppMediaTypeHandler == nullptr) return E_POINTER;
        // The caller gets its own reference, so the handler may outlive the descriptor.
        handler_->AddRef();
        *ppMediaTypeHandler = handler_;
        return S_OK;
    }

  private:
    ~StreamDescriptor() override { handler_->Release(); }

    const DWORD identifier_;
    IMFMediaTypeHandler* const handler_;
};

}  // namespace

}  // namespace platform

HRESULT MFCreateStreamDescriptor(DWORD dwStreamIdentifier, DWORD cMediaTypes,
                                 IMFMediaType** apMediaTypes, IMFStreamDescriptor** ppDescriptor) {
    if (ppDescriptor == nullptr) return E_POINTER;
    *ppDescriptor = nullptr;
    // An empty list is refused, so a handler has at least one type.
    if (cMediaTypes == 0 || apMediaTypes == nullptr) return E_INVALIDARG;
    // All entries are checked before the first AddRef, so a null entry needs no unwinding.
    for (DWORD i = 0; i < cMediaTypes; ++i) {
        if (apMediaTypes[i] == nullptr) return E_INVALIDARG;
    }
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateStreamDescriptor);
    if (FAILED(fault)) return fault;

    // The pointer array is copied, so the caller may discard its own after the call; the type
    // objects themselves are shared, not cloned.
    auto** types = static_cast<IMFMediaType**>(std::malloc(sizeof(IMFMediaType*) * cMediaTypes));
    if (types == nullptr) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < cMediaTypes; ++i) {
        types[i] = apMediaTypes[i];
        types[i]->AddRef();
    }
    auto* handler = new (std::nothrow) platform::MediaTypeHandler(types, cMediaTypes);
    // No handler exists to own the array yet, so the references and the memory must be given back
    // here.
    if (handler == nullptr) {
        for (DWORD i = 0; i < cMediaTypes; ++i) types[i]->Release();
        std::free(types);
        return E_OUTOFMEMORY;
    }
    *ppDescriptor = new (std::nothrow) platform::StreamDescriptor(dwStreamIdentifier, handler);
    if (*ppDescriptor != nullptr) return S_OK;
    // This one release is enough: the handler's destructor releases the types and frees the array.
    handler->Release();
    return E_OUTOFMEMORY;
}
