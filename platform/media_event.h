// The platform's media event, for its own units: made without fault injection.
#pragma once

#include "platform_internal.h"

namespace platform {

HRESULT CreateMediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                         const PROPVARIANT* value, IMFMediaEvent** event);

}  // namespace platform
