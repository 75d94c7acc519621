// The decoder's per-channel buffers: the samples of each channel and its residual.
// Internal to the engine (and its tests).
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// Makes the buffers of the first channels channels hold blockSize values each,
// allocating (zeroed) only when the present ones are too small. False when the sizes
// are out of range or memory runs out.
bool EnsureChannelBuffers(FrameDecoder* decoder, uint32_t blockSize, uint32_t channels);

// Makes the 64-bit side buffer hold blockSize values, allocating (zeroed) only when the
// present one is too small. False when memory runs out.
bool EnsureSideBuffer(FrameDecoder* decoder, uint32_t blockSize);

// Releases the buffers of every channel and the side buffer.
void ReleaseChannelBuffers(FrameDecoder* decoder);
