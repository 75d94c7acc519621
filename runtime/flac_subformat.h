// {666C6163-767A-494D-B478-F29D25DC9037}: the component's identifier of FLAC frames, the
// one for all its layers: the media subtype of the source's stream and the decoder's
// input, and the SubFormat of the WAVEFORMATEXTENSIBLE that describes such a stream.
#pragma once

#include "platform_api.h"

constexpr GUID FLAC_SUBFORMAT = {
    0x666C6163, 0x767A, 0x494D, {0xB4, 0x78, 0xF2, 0x9D, 0x25, 0xDC, 0x90, 0x37}};
