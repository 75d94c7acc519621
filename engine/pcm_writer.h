// Writing the decoded samples into the caller's PCM window: as many whole sample
// frames as fit, signed 16-bit here, at native depth (pcm_native_writer.h) or as floats
// (pcm_float_writer.h).
#pragma once

#include "frame_decoder.h"

// Writes the pending sample frames in the decoder's pcmFormat. Returns DECODE_OK when
// all were written and the window still has room, DECODE_OUTPUT_FULL when it is full
// (samples may stay pending). Only whole sample frames are written.
int WritePendingPcm(FrameDecoder* decoder, PcmWindow* output);

// Bytes one sample of the given depth takes in a PCM_FORMAT_ format; 0 for an unknown format.
uint32_t PcmBytesPerSample(uint32_t format, uint32_t bitsPerSample);
