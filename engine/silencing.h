// Silencing a damaged frame.
#pragma once

#include "frame_decoder.h"

// Makes the frame (one whose CRC-16 does not match) silence of its block size in the
// output's shape: its header, which may be what was damaged, takes the channel count,
// rate and depth of decoder->outputShape where that has them, and every sample is 0.
// False when the channel buffers for the shape cannot be made.
bool SilenceFrame(FrameDecoder* decoder);
