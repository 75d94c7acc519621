// Writing the decoded samples into the caller's PCM window: as many whole sample
// frames as fit, signed 16-bit here, at native depth (pcm_native_writer.h) or as floats
// (pcm_float_writer.h).
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// Writes the pending sample frames in the decoder's pcmFormat. Returns DECODE_OK when
// all were written and the window still has room, DECODE_OUTPUT_FULL when it is full
// (samples may stay pending). Only whole sample frames are written.
int WritePendingPcm(FrameDecoder* decoder, PcmWindow* output);

// The kernels' reference (KernelTable::storeS16): count sample frames of channelCount
// channels, each sample left-justified to 16 bits (shifted up, or down arithmetically).
void StoreS16Scalar(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                    uint32_t bitsPerSample, uint8_t* out);

// Bytes one sample of the given depth takes in a PCM_FORMAT_ format; 0 for an unknown format.
uint32_t PcmBytesPerSample(uint32_t format, uint32_t bitsPerSample);
