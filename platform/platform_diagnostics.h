// What the Linux platform records for tests to read: the last originated error, counts
// that show whether objects and strings are released and buffers unlocked, and whether
// the work queue has finished what it was given.
#pragma once

#include "base_types.h"
#include "hresult.h"

struct PlatformOriginatedError {
    long count;            // errors originated since the last clear
    HRESULT error;         // the last one (S_OK when none)
    UINT32 messageLength;  // characters of its message, 0 without one
    WCHAR message[513];    // its message, zero-terminated (truncated to 512)
};

// The last error originated by RoOriginateError/RoOriginateErrorW in this process.
PlatformOriginatedError PlatformLastOriginatedError();
void PlatformClearOriginatedError();

// Media Foundation objects and free-threaded marshalers alive now.
long PlatformLiveObjectCount();
// HSTRINGs alive now.
long PlatformLiveStringCount();
// Memory buffers destroyed while still locked, and Unlock calls without a Lock,
// since the process started.
long PlatformBuffersReleasedLocked();
long PlatformUnbalancedUnlocks();

// Waits until every work item and callback invocation queued so far has returned (and
// whatever those queued in turn); false when that takes longer than the timeout.
bool PlatformWorkQueueWaitIdle(DWORD milliseconds);
