// The end of a frame: the CRC-16 footer, the stereo decorrelation, and writing the
// decoded samples into the caller's PCM window.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// Skips to the byte boundary and reads the 16-bit footer. Returns DECODE_NEED_DATA
// when fewer than 16 bits of real input remain (the zero bits past the window are
// never taken for a footer); otherwise 0, with *matches telling whether the footer
// equals the CRC-16 of the frame up to the boundary.
int ReadFrameFooter(BitReader* reader, bool* matches);

// Turns the side channel of a stereo assignment back into left or right, in place.
void UndoDecorrelation(FrameDecoder* decoder);

// Sets every sample of the frame to 0 (a frame whose CRC-16 does not match).
void SilenceFrame(FrameDecoder* decoder);

// Writes the pending sample frames in the decoder's pcmFormat. Returns 0 when all were
// written and the window still has room, DECODE_OUTPUT_FULL when it is full (samples
// may stay pending). Only whole sample frames are written.
int WritePendingPcm(FrameDecoder* decoder, PcmWindow* output);

// Bytes per sample at the frame's own depth.
inline uint32_t NativeBytesPerSample(uint32_t bitsPerSample) { return (bitsPerSample + 7) / 8; }

// Stores sample frames first .. first + count - 1 of the current frame at out, at
// native depth (little-endian two's complement, channels interleaved).
void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out);
