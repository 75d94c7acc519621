// Stereo decorrelation: left/side, right/side and mid/side back to left and right.
#pragma once

#include "frame_decoder.h"

// Turns the side channel of a stereo assignment back into left or right, in place.
void UndoDecorrelation(FrameDecoder* decoder);
