// Small helpers for tests that hold COM references and runtime strings.
#pragma once

#include "platform_api.h"

#include <cwchar>
#include <string>

// Holds one reference and releases it at the end of the scope.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* held) : held(held) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : held(other.Detach()) {}

    T* Get() const { return held; }
    T* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }
    // For out parameters: drops what is held first.
    T** Out() { Reset(); return &held; }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach() {
        T* detached = held;
        held = nullptr;
        return detached;
    }
    void Reset() {
        if (held != nullptr) {
            held->Release();
            held = nullptr;
        }
    }

private:
    T* held = nullptr;
};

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
