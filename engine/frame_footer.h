// The end of a frame: the CRC-16 footer.
#pragma once

#include "bit_reader.h"
#include "frame_decoder.h"

// Skips to the byte boundary and reads the 16-bit footer. Returns DECODE_NEED_DATA
// when fewer than 16 bits of real input remain (the zero bits past the window are
// never taken for a footer); otherwise DECODE_OK, with *matches telling whether the
// footer equals the CRC-16 of the frame up to the boundary.
int ReadFrameFooter(BitReader* reader, bool* matches);
