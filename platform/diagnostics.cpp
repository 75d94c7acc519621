// Live-object and buffer-lock bookkeeping for tests.
#include <atomic>

#include "platform_diagnostics.h"
#include "platform_internal.h"

namespace {
// Atomic because objects may be created and released on different threads. The two live counts
// rise and fall, and return to zero once everything counted is gone.
std::atomic<long> g_liveObjects{0};
std::atomic<long> g_liveStrings{0};
// These two only rise and nothing here resets them, so judging a single step means comparing the
// values before and after it.
std::atomic<long> g_releasedLocked{0};
std::atomic<long> g_unbalancedUnlocks{0};
}  // namespace

namespace platform {
void ObjectCreated() { g_liveObjects.fetch_add(1); }
void ObjectDestroyed() { g_liveObjects.fetch_sub(1); }
void StringCreated() { g_liveStrings.fetch_add(1); }
void StringDestroyed() { g_liveStrings.fetch_sub(1); }
void BufferReleasedLocked() { g_releasedLocked.fetch_add(1); }
void UnbalancedUnlock() { g_unbalancedUnlocks.fetch_add(1); }
}  // namespace platform

long PlatformLiveObjectCount() { return g_liveObjects.load(); }
long PlatformLiveStringCount() { return g_liveStrings.load(); }
long PlatformBuffersReleasedLocked() { return g_releasedLocked.load(); }
long PlatformUnbalancedUnlocks() { return g_unbalancedUnlocks.load(); }
