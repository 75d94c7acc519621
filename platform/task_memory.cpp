// COM task memory on the C heap.
#include <cstdlib>

#include "platform_internal.h"

namespace platform {
// A zero-byte request still gives a distinct block, as on Windows.
void* TaskAllocate(size_t bytes) { return std::malloc(bytes != 0 ? bytes : 1); }
void TaskFree(void* block) { std::free(block); }
}  // namespace platform

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    if (platform::FaultHits(PlatformCall::CoTaskMemAlloc)) return nullptr;
    return platform::TaskAllocate(cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb != 0 ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { platform::TaskFree(pv); }
