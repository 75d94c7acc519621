// The stream's length in samples: STREAMINFO's count when it gives one; otherwise, on a
// stream that can seek, from the last frame near its end (that frame's first sample
// plus its block size, counted from the stream's first sample).
#pragma once

#include <cstdint>

#include "container_seek.h"
#include "container_stream.h"

// Returns CONTAINER_OK with *samples (and *fromFrames when the frames told it),
// CONTAINER_CANNOT_SEEK when STREAMINFO does not tell and the stream cannot seek,
// CONTAINER_NOT_FOUND when no last frame can be confirmed, or CONTAINER_READ_ERROR.
// The last frame is looked for in the last B + R bytes (B and R as in
// container_seek.h), with at most ContainerSeekReadCap(stream) reads.
int ContainerDuration(ContainerStream* stream, uint64_t* samples, bool* fromFrames);
