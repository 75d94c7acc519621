// The tagged value that attribute stores exchange through GetItem/SetItem, limited to
// the kinds an attribute can hold, with its init, copy and clear functions.
#pragma once

#include <cstring>

#include "base_types.h"
#include "guid.h"

struct IUnknown;

typedef unsigned short VARTYPE;

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_LPWSTR = 31,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

typedef struct tagCAUB {
    ULONG cElems;
    UCHAR* pElems;
} CAUB;

typedef struct tagBLOB {
    ULONG cbSize;
    BYTE* pBlobData;
} BLOB;

typedef struct tagPROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        double dblVal;
        CLSID* puuid;
        LPWSTR pwszVal;
        IUnknown* punkVal;
        CAUB caub;
        BLOB blob;
    };
} PROPVARIANT;

typedef const PROPVARIANT& REFPROPVARIANT;

inline void PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof(*value)); }

// Frees what the value owns (string, GUID, byte vector, interface reference) and
// leaves it VT_EMPTY.
STDAPI PropVariantClear(PROPVARIANT* value);
// Deep copy: the destination owns copies of strings, GUIDs and byte vectors and holds
// its own reference to an interface.
STDAPI PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source);
