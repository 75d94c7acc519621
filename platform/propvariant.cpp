// PROPVARIANT ownership for the kinds an attribute store holds.
#include <cstring>
#include <cwchar>

#include "platform_internal.h"

// Frees by vt, then zeroes the whole value, so a second clear finds VT_EMPTY and frees nothing.
// For kinds without a case only the reset happens.
HRESULT PropVariantClear(PROPVARIANT* value) {
    if (value == nullptr) return E_INVALIDARG;
    switch (value->vt) {
        case VT_LPWSTR: platform::TaskFree(value->pwszVal); break;
        case VT_CLSID: platform::TaskFree(value->puuid); break;
        case VT_VECTOR | VT_UI1: platform::TaskFree(value->caub.pElems); break;
        case VT_UNKNOWN:
            if (value->punkVal) value->punkVal->Release();
            break;
        default: break;
    }
    PropVariantInit(value);
    return S_OK;
}

// Starts from a bitwise copy, which is enough for plain numbers, then replaces owned pointers. The
// destination is written only at the end, so a failed allocation leaves it as it was. Its earlier
// content is overwritten without being freed; a caller that still owns something there must clear
// it first.
HRESULT PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source) {
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    PROPVARIANT copy = *source;
    switch (source->vt) {
        case VT_LPWSTR: {
            if (source->pwszVal == nullptr) break;
            // The terminator is included: a three-character string takes four WCHARs.
            const size_t bytes = (std::wcslen(source->pwszVal) + 1) * sizeof(WCHAR);
            copy.pwszVal = static_cast<LPWSTR>(platform::TaskAllocate(bytes));
            if (copy.pwszVal == nullptr) return E_OUTOFMEMORY;
            std::memcpy(copy.pwszVal, source->pwszVal, bytes);
            break;
        }
        case VT_CLSID: {
            if (source->puuid == nullptr) break;
            copy.puuid = static_cast<CLSID*>(platform::TaskAllocate(sizeof(CLSID)));
            if (copy.puuid == nullptr) return E_OUTOFMEMORY;
            *copy.puuid = *source->puuid;
            break;
        }
        case VT_VECTOR | VT_UI1: {
            copy.caub.pElems = static_cast<UCHAR*>(platform::TaskAllocate(source->caub.cElems));
            if (copy.caub.pElems == nullptr) return E_OUTOFMEMORY;
            if (source->caub.cElems != 0)
                std::memcpy(copy.caub.pElems, source->caub.pElems, source->caub.cElems);
            break;
        }
        case VT_UNKNOWN:
            // The pointer is shared, so the copy needs its own reference for a later
            // PropVariantClear to release.
            if (copy.punkVal) copy.punkVal->AddRef();
            break;
        default: break;
    }
    *destination = copy;
    return S_OK;
}
