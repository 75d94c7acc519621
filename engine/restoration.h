// Restoring the channels of a frame once all its subframes are read: the warm-up
// samples go in front, FIXED and LPC predictions are added to the residuals (through
// the decoder's kernel set), and the wasted bits are shifted back in. A frame that is
// cut short or damaged is never restored.
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// Every channel of the frame; two LPC channels of one arithmetic go through the kernel
// set's two-channel loops together.
void RestoreFrame(FrameDecoder* decoder);

// One channel whose subframe was read at bitsPerSample bits (1 to 33; the 33-bit side
// channel was restored as it was read, and nothing is left to do for it).
void RestoreChannel(FrameDecoder* decoder, uint32_t channel, uint32_t bitsPerSample);
