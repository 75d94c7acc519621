// MFCreateAttributes: a bare attribute store.
#include "attributes_object.h"

namespace {

// Adds only QueryInterface; the inherited face supplies the remaining methods and the store.
class Attributes final : public platform::AttributesFace<IMFAttributes> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return QueryFace(riid, ppv, IID_IMFAttributes);
    }
};

}  // namespace

// The unnamed size argument is ignored, since the store grows on demand.
HRESULT MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32) {
    if (ppMFAttributes == nullptr) return E_POINTER;
    *ppMFAttributes = nullptr;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateAttributes);
    if (FAILED(fault)) return fault;
    // An injected fault returns before this point, so no object has been created by then.
    auto* attributes = new (std::nothrow) Attributes();
    if (attributes == nullptr) return E_OUTOFMEMORY;
    *ppMFAttributes = attributes;
    return S_OK;
}
