// The platform's media type: an attribute store with the media-type queries.
#pragma once

#include "attributes_object.h"

namespace platform {

// A new media type without fault injection, for the platform's own use.
HRESULT CreateMediaType(IMFMediaType** type);

}  // namespace platform
