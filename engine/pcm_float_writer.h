// Samples as 32-bit IEEE floats: each value divided by 2^(bits - 1), so that a frame of
// any depth spans -1.0 up to just below 1.0. Little-endian, channels interleaved.
#pragma once

#include <cstdint>

#include "frame_decoder.h"

constexpr uint32_t FLOAT_BYTES_PER_SAMPLE = 4;

// Stores sample frames first .. first + count - 1 of the current frame at out as floats.
void StoreFloatSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out);
