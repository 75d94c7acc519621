// The decoder's per-channel buffers: the samples of each channel and its residual.
// Internal to the engine (and its tests).
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// Makes the buffers of the first channels channels hold blockSize values each,
// allocating (zeroed) only when the present ones are too small. False when the sizes
// are out of range or memory runs out.
bool EnsureChannelBuffers(FrameDecoder* decoder, uint32_t blockSize, uint32_t channels);

// Releases the buffers of every channel.
void ReleaseChannelBuffers(FrameDecoder* decoder);
