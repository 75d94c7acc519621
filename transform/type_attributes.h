// Reading a media type's attributes where a type may leave one out.
#pragma once

#include "platform_api.h"

// The answers of a type that does not carry an attribute (or carries it as another type).
inline bool IsAbsentAttribute(HRESULT hr) {
    return hr == MF_E_ATTRIBUTENOTFOUND || hr == MF_E_INVALIDTYPE;
}

// The attribute's value, or `absent` when the type does not carry it; other failures
// are returned.
inline HRESULT Uint32Or(IMFMediaType* type, REFGUID key, UINT32 absent, UINT32* value) {
    const HRESULT hr = type->GetUINT32(key, value);
    if (!IsAbsentAttribute(hr)) return hr;
    *value = absent;
    return S_OK;
}
