#include "module_object_count.h"

namespace {
// Constant-initialised: the library has no static constructors to rely on.
LONG volatile objectCount = 0;
}  // namespace

void ModuleObjectCountIncrement() { InterlockedIncrement(&objectCount); }

void ModuleObjectCountDecrement() { InterlockedDecrement(&objectCount); }

LONG ModuleObjectCountGet() {
    // An atomic read: exchange 0 for 0.
    return InterlockedCompareExchange(&objectCount, 0, 0);
}
