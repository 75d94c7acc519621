// A table of the interfaces an object answers for, and the QueryInterface and GetIids
// answers read from it. Each class lists its faces once; nothing else decides which
// interfaces it has.
#pragma once

#include "platform_api.h"

#include <cstddef>

template <typename Object>
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*face)(Object* object);  // the object seen through that interface
    bool published;                     // listed by GetIids
};

// The face of Object that is the interface Face (an upcast, no adjustment at run time
// beyond the base offset).
template <typename Object, typename Face>
IUnknown* InterfaceFace(Object* object) {
    return static_cast<Face*>(object);
}

// QueryInterface answered from a table: on a match the face with a new reference,
// otherwise E_NOINTERFACE with a null result.
template <typename Object, std::size_t N>
HRESULT QueryInterfaceFromTable(Object* object, const InterfaceEntry<Object> (&table)[N], REFIID iid,
                                void** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    for (const InterfaceEntry<Object>& entry : table) {
        if (IsEqualGUID(iid, *entry.iid)) {
            IUnknown* face = entry.face(object);
            face->AddRef();
            *result = face;
            return S_OK;
        }
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

// GetIids answered from a table: the published identifiers in table order, in one block
// from CoTaskMemAlloc that the caller frees.
HRESULT PublishedIidsCopy(const IID* const* iids, ULONG count, ULONG* iidCount, IID** result);

template <typename Object, std::size_t N>
HRESULT PublishedIidsFromTable(const InterfaceEntry<Object> (&table)[N], ULONG* iidCount, IID** result) {
    const IID* published[N] = {};
    ULONG count = 0;
    for (const InterfaceEntry<Object>& entry : table) {
        if (entry.published) {
            published[count++] = entry.iid;
        }
    }
    return PublishedIidsCopy(published, count, iidCount, result);
}
