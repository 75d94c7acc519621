// Creates a CKestrelvine transform and hands out its IMFTransform face with the
// caller's only reference.
#pragma once

#include "platform_api.h"

// E_POINTER for a null out pointer, E_OUTOFMEMORY when the object cannot be made.
HRESULT CreateKestrelvineTransform(IMFTransform** transform);
