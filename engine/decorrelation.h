// Stereo decorrelation: left/side, right/side and mid/side back to left and right.
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// Turns the side channel of a stereo assignment back into left or right, in place; at
// 32 bits from the 64-bit side buffer into the channel's own buffer.
void UndoDecorrelation(FrameDecoder* decoder);

// The kernels' reference (KernelTable::undoStereo): channels of up to 31 bits, whose
// side channel fits 32 bits, in arithmetic that wraps.
void UndoStereoScalar(int32_t* ch0, int32_t* ch1, uint32_t count, uint32_t assignment);
