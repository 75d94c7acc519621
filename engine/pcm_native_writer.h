// Samples at the frame's own depth: little-endian two's complement in (bits + 7) / 8
// bytes, channels interleaved (the layout a stream's MD5 signature is computed over).
#pragma once

#include "frame_decoder.h"

// Bytes per sample at the frame's own depth.
inline uint32_t NativeBytesPerSample(uint32_t bitsPerSample) { return (bitsPerSample + 7) / 8; }

// Stores sample frames first .. first + count - 1 of the current frame at out, at
// native depth (little-endian two's complement, channels interleaved).
void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out);
