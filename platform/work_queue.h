// The work queue, for the platform's own units: invocations put without fault injection.
#pragma once

#include "platform_internal.h"

namespace platform {

// Invokes the callback of one of the platform's results on a worker thread, holding a
// reference to the result until the callback has returned; E_INVALIDARG for a result
// without a callback or a foreign one.
HRESULT InvokeOnWorkQueue(IMFAsyncResult* result);

}  // namespace platform
