// Silencing a damaged frame.
#pragma once

#include "frame_decoder.h"

// Sets every sample of the frame to 0 (a frame whose CRC-16 does not match).
void SilenceFrame(FrameDecoder* decoder);
