// Whether a frame fits the shape of the caller's output, and making a damaged frame
// take that shape. Internal to the engine (and its tests).
#pragma once

#include "frame_decoder.h"

inline bool FitsOutputShape(const FrameShape& shape, const FrameHeader& header) {
    return (shape.channels == 0 || shape.channels == header.channels) &&
           (shape.sampleRate == 0 || shape.sampleRate == header.sampleRate) &&
           (shape.bitsPerSample == 0 || shape.bitsPerSample == header.bitsPerSample);
}

// Gives the header the shape's values where the shape has one; the block size stays.
inline void TakeOutputShape(const FrameShape& shape, FrameHeader* header) {
    if (shape.channels != 0) header->channels = shape.channels;
    if (shape.sampleRate != 0) header->sampleRate = shape.sampleRate;
    if (shape.bitsPerSample != 0) header->bitsPerSample = shape.bitsPerSample;
}
