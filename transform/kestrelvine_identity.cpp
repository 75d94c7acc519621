// The identity of CKestrelvine beyond what its runtime-class base answers, and the
// plain creation function for code that links the transform directly (unit tests,
// fuzzers); it makes the object the same way activation does.
#include "kestrelvine.h"
#include "kestrelvine_transform.h"
#include "lock_guard.h"
#include "output_format_property.h"

// Only the output format property is read; a set without it (or with a value that names
// no format) leaves the order of the offers as it is, and the call succeeds either way.
STDMETHODIMP CKestrelvine::SetProperties(IPropertySet* configuration) {
    OutputKind chosen = OUTPUT_PCM16;
    if (!ReadOutputFormatProperty(configuration, &chosen)) return S_OK;
    CriticalSectionGuard guard(stateLock);
    preferredKind = chosen;
    return S_OK;
}

HRESULT CreateKestrelvineTransform(IMFTransform** transform) {
    return RuntimeObjectCreateAs<CKestrelvine>(transform);
}
