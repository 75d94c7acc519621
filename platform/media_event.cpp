// MFCreateMediaEvent: an event's type, extended type, status and value, with
// attributes of its own.
#include "media_event.h"

#include "attributes_object.h"

namespace platform {

namespace {

// Holds an event's type, extended type, status and value, fixed at construction. CreateMediaEvent
// makes a private copy of the caller's value and passes it to the constructor; GetValue gives out
// further copies, and the destructor clears the stored one. MFCreateMediaEvent is the public
// entry, adding the null check and the fault check that CreateMediaEvent leaves out.
class MediaEvent final : public AttributesFace<IMFMediaEvent> {
  public:
    // Takes over the value.
    MediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status, const PROPVARIANT& value)
        : type_(type), extendedType_(extendedType), status_(status), value_(value) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFMediaEvent);
    }

    HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) override {
        if (pmet == nullptr) return E_POINTER;
        *pmet = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) override {
        if (pguidExtendedType == nullptr) return E_POINTER;
        *pguidExtendedType = extendedType_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) override {
        if (phrStatus == nullptr) return E_POINTER;
        *phrStatus = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) override {
        if (pvValue == nullptr) return E_POINTER;
        // The caller receives a copy of its own and has to clear it; the event keeps its value for
        // later calls.
        return PropVariantCopy(pvValue, &value_);
    }

  private:
    ~MediaEvent() override { PropVariantClear(&value_); }

    const MediaEventType type_;
    const GUID extendedType_;
    const HRESULT status_;
    PROPVARIANT value_;
};

}  // namespace

HRESULT CreateMediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                         const PROPVARIANT* value, IMFMediaEvent** event) {
    *event = nullptr;
    PROPVARIANT copy;
    // With a null value the copy stays VT_EMPTY, so such an event reports an empty value rather
    // than an error.
    PropVariantInit(&copy);
    if (value != nullptr) {
        const HRESULT hr = PropVariantCopy(&copy, value);
        if (FAILED(hr)) return hr;
    }
    *event = new (std::nothrow) MediaEvent(type, extendedType, status, copy);
    if (*event != nullptr) return S_OK;
    // The constructor never ran, so the copy still belongs to this function. After success it must
    // not be cleared here, because the event then holds the same resources.
    PropVariantClear(&copy);
    return E_OUTOFMEMORY;
}

}  // namespace platform

HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                           const PROPVARIANT* pvValue, IMFMediaEvent** ppEvent) {
    if (ppEvent == nullptr) return E_POINTER;
    *ppEvent = nullptr;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateMediaEvent);
    if (FAILED(fault)) return fault;
    return platform::CreateMediaEvent(met, guidExtendedType, hrStatus, pvValue, ppEvent);
}
