// HSTRING: one heap block holding the length and the characters with a terminating
// zero. The null handle is the empty string; creating a string of length 0 gives null.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform_internal.h"

// Stores each non-empty string in its own malloc block, with the characters directly after this
// header. WindowsCreateString and WindowsDuplicateString both build blocks through MakeString, and
// WindowsDeleteString frees them, so a duplicated handle needs a delete of its own. The query
// functions accept the null handle and treat it as length 0.
struct HSTRING__ {
    UINT32 length;
    WCHAR* characters() { return reinterpret_cast<WCHAR*>(this + 1); }
};

static_assert(sizeof(HSTRING__) % alignof(WCHAR) == 0, "characters follow the header aligned");

namespace {

HRESULT MakeString(PCNZWCH source, UINT32 length, HSTRING* string) {
    // length is widened before the 1 for the terminator is added, so with a 64-bit size_t
    // 0xFFFFFFFF does not wrap to 0. With four-byte characters a length of 3 takes 4 + 4 * 4 = 20
    // bytes.
    const size_t bytes = sizeof(HSTRING__) + (static_cast<size_t>(length) + 1) * sizeof(WCHAR);
    void* block = std::malloc(bytes);
    if (block == nullptr) return E_OUTOFMEMORY;
    HSTRING__* created = new (block) HSTRING__{length};
    std::memcpy(created->characters(), source, static_cast<size_t>(length) * sizeof(WCHAR));
    created->characters()[length] = L'\0';
    platform::StringCreated();
    *string = created;
    return S_OK;
}

}  // namespace

HRESULT WindowsCreateString(PCNZWCH sourceString, UINT32 length, HSTRING* string) {
    if (string == nullptr) return E_INVALIDARG;
    *string = nullptr;
    if (sourceString == nullptr && length != 0) return E_POINTER;
    const HRESULT fault = platform::FaultCheck(PlatformCall::WindowsCreateString);
    if (FAILED(fault)) return fault;
    // Tested after the fault check, so that creating an empty string counts as a use and can be
    // made to fail.
    if (length == 0) return S_OK;
    return MakeString(sourceString, length, string);
}

HRESULT WindowsDeleteString(HSTRING string) {
    if (string != nullptr) {
        string->~HSTRING__();
        std::free(string);
        platform::StringDestroyed();
    }
    return S_OK;
}

HRESULT WindowsDuplicateString(HSTRING string, HSTRING* newString) {
    if (newString == nullptr) return E_INVALIDARG;
    *newString = nullptr;
    if (string == nullptr) return S_OK;
    // Copies the characters into a new block rather than sharing the old one, so either handle can
    // be deleted first. No fault check is made on this path.
    return MakeString(string->characters(), string->length, newString);
}

BOOL WindowsIsStringEmpty(HSTRING string) { return string == nullptr || string->length == 0; }

HRESULT WindowsStringHasEmbeddedNull(HSTRING string, BOOL* hasEmbedNull) {
    if (hasEmbedNull == nullptr) return E_INVALIDARG;
    *hasEmbedNull = FALSE;
    if (string == nullptr) return S_OK;
    const WCHAR* characters = string->characters();
    for (UINT32 i = 0; i < string->length; ++i) {
        if (characters[i] == L'\0') {
            *hasEmbedNull = TRUE;
            break;
        }
    }
    return S_OK;
}

PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length) {
    if (length != nullptr) *length = string != nullptr ? string->length : 0;
    // The null handle gives a static empty literal, so the result is never null.
    return string != nullptr ? string->characters() : L"";
}

UINT32 WindowsGetStringLen(HSTRING string) { return string != nullptr ? string->length : 0; }
