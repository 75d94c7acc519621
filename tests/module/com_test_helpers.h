// Small helpers for tests that hold COM references and runtime strings.
#pragma once

#include <gtest/gtest.h>

#include "com_ptr.h"
#include "platform_api.h"
#include "platform_faults.h"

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

// GetIids with its task-memory allocation failing answers E_OUTOFMEMORY and writes an
// empty answer, so that a caller never frees a stale block.
inline void ExpectGetIidsOutOfTaskMemory(IInspectable* object) {
    PlatformFaultSet(PlatformCall::CoTaskMemAlloc, 0, E_OUTOFMEMORY);
    ULONG count = 99;
    IID* iids = reinterpret_cast<IID*>(1);
    EXPECT_EQ(object->GetIids(&count, &iids), E_OUTOFMEMORY);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(iids, nullptr);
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
