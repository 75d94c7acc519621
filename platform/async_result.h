// The platform's asynchronous result, for its own units: made without fault injection,
// and read back by the work queue, which invokes its callback.
#pragma once

#include "platform_internal.h"

namespace platform {

// clang-format off
DEFINE_GUID(IID_PlatformAsyncResult, 0x5E2D9A41, 0x7C38, 0x4B6F, 0x8A, 0x13, 0x2F, 0x90, 0xC4, 0x6D, 0x01, 0xB7);
// clang-format on

HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result);

// The callback of one of the platform's results (no reference); null for a result made
// without one and for foreign results.
IMFAsyncCallback* CallbackOf(IMFAsyncResult* result);

}  // namespace platform
