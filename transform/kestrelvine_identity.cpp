// The identity of CKestrelvine beyond what its runtime-class base answers, and the
// plain creation function for code that links the transform directly (unit tests,
// fuzzers); it makes the object the same way activation does.
#include "kestrelvine.h"
#include "kestrelvine_transform.h"

// The property set is accepted and not looked at.
STDMETHODIMP CKestrelvine::SetProperties(IPropertySet*) { return S_OK; }

HRESULT CreateKestrelvineTransform(IMFTransform** transform) {
    return RuntimeObjectCreateAs<CKestrelvine>(transform);
}
