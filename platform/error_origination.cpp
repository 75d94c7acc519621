// Error origination: the last originated error and its message are kept for tests.
#include <cwchar>
#include <mutex>

#include "platform_diagnostics.h"
#include "platform_internal.h"

namespace {

// The longest message kept, as the Windows Runtime truncates.
constexpr UINT32 kMaxMessage = 512;

std::mutex g_mutex;
PlatformOriginatedError g_last{0, S_OK, 0, {0}};

BOOL Record(HRESULT error, const WCHAR* message, UINT32 length) {
    if (SUCCEEDED(error)) return FALSE;
    if (length > kMaxMessage) length = kMaxMessage;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_last.count += 1;
    g_last.error = error;
    g_last.messageLength = length;
    if (length != 0) std::wmemcpy(g_last.message, message, length);
    g_last.message[length] = L'\0';
    return TRUE;
}

}  // namespace

BOOL RoOriginateError(HRESULT error, HSTRING message) {
    UINT32 length = 0;
    const WCHAR* characters = WindowsGetStringRawBuffer(message, &length);
    return Record(error, characters, length);
}

BOOL RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message) {
    UINT32 length = 0;
    if (message != nullptr) {
        // Up to the terminator, and at most cchMax characters when cchMax is given.
        const UINT32 limit = cchMax != 0 ? cchMax : kMaxMessage;
        while (length < limit && message[length] != L'\0') ++length;
    }
    return Record(error, message, length);
}

PlatformOriginatedError PlatformLastOriginatedError() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_last;
}

void PlatformClearOriginatedError() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_last = PlatformOriginatedError{0, S_OK, 0, {0}};
}
