// Small helpers for tests that hold COM references and runtime strings.
#pragma once

#include "com_ptr.h"
#include "platform_api.h"

#include <cwchar>
#include <string>

// The object's current reference count (AddRef then Release).
inline ULONG ReferenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The object's identity: its IUnknown, compared by address.
inline IUnknown* Identity(IUnknown* object) {
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
        return nullptr;
    }
    unknown->Release();
    return unknown;
}

// An HSTRING made from the given characters (embedded nulls allowed).
class HStringHolder {
  public:
    explicit HStringHolder(const std::wstring& text) {
        if (!text.empty()) {
            WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &handle);
        }
    }
    ~HStringHolder() { WindowsDeleteString(handle); }
    HStringHolder(const HStringHolder&) = delete;
    HStringHolder& operator=(const HStringHolder&) = delete;
    HSTRING Get() const { return handle; }

  private:
    HSTRING handle = nullptr;
};

inline std::wstring StringOf(HSTRING string) {
    UINT32 length = 0;
    PCWSTR raw = WindowsGetStringRawBuffer(string, &length);
    return std::wstring(raw, length);
}
