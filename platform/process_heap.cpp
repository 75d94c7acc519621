// The process heap on the C heap. The handle is a fixed token; flags other than
// HEAP_ZERO_MEMORY are accepted and ignored.
#include <cstdlib>
#include <cstring>

#include "platform_internal.h"

namespace {
int g_processHeapToken;
}

HANDLE GetProcessHeap() { return &g_processHeapToken; }

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap == nullptr || platform::FaultHits(PlatformCall::HeapAlloc)) return nullptr;
    const size_t bytes = dwBytes != 0 ? dwBytes : 1;
    return (dwFlags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD, LPVOID lpMem, SIZE_T dwBytes) {
    if (hHeap == nullptr || lpMem == nullptr) return nullptr;
    return std::realloc(lpMem, dwBytes != 0 ? dwBytes : 1);
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (hHeap == nullptr) return FALSE;
    std::free(lpMem);
    return TRUE;
}
