// Samples at the frame's own depth in (bits + 7) / 8 little-endian bytes, channels
// interleaved: right-justified (the layout a stream's MD5 signature is computed over),
// or left-justified (the layout of PCM whose valid bits are fewer than its container's).
#pragma once

#include "frame_decoder.h"

// Bytes per sample at the frame's own depth.
inline uint32_t NativeBytesPerSample(uint32_t bitsPerSample) { return (bitsPerSample + 7) / 8; }

// Stores sample frames first .. first + count - 1 of the current frame at out, at
// native depth (little-endian two's complement, channels interleaved).
void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out);

// The same, each value shifted up to the top bits of its container (a 20-bit sample
// fills the upper 20 bits of 3 bytes, the lower 4 bits zero).
void StoreLeftJustifiedSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count,
                                    uint8_t* out);
