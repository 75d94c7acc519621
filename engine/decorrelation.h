// Stereo decorrelation: left/side, right/side and mid/side back to left and right.
#pragma once

#include "frame_decoder.h"

// Turns the side channel of a stereo assignment back into left or right, in place; at
// 32 bits from the 64-bit side buffer into the channel's own buffer.
void UndoDecorrelation(FrameDecoder* decoder);
