// The VORBIS_COMMENT block, read for one tag: WAVEFORMATEXTENSIBLE_CHANNEL_MASK, the
// speaker layout of a stream whose channels are not in the default order.
#pragma once

#include <cstdint>

#include "read_window.h"

// Looks through the comments of the block whose content is the length bytes at offset
// for WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x... (the name in any case, 1 to 8 hexadecimal
// digits). A malformed block ends the search without complaint. Returns CONTAINER_OK or
// the window's failure.
int FindChannelMaskTag(ReadWindow* window, uint64_t offset, uint32_t length, bool* found,
                       uint32_t* mask);
