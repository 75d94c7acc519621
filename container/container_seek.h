// Seeking: the frame that holds a sample position, found through the SEEKTABLE when
// there is one (the point at or before the position, its header verified, then a scan
// forward or a bisection between it and the next verified point) and otherwise by
// bisection over the bytes on confirmed frame headers.
//
// The bound: a seek makes at most ContainerSeekReadCap(stream) reads, each of at most
// CONTAINER_READ_BYTES, that is (L + 4) x (F + 2) + T + 2 where L = ceil(log2(S / R)),
// F = ceil(B / R), T = ceil(log2(P + 1)), for R = CONTAINER_READ_BYTES, S the bytes from
// the first frame to the end, B the size bound of the stream's largest frame
// (FrameBytesBound) and P the seek points. The bisection halves the byte range each
// round, a round searches at most B + R bytes for a confirmed header, and the scan at
// the end covers at most R bytes and a frame. A seek that reaches the cap gives the
// nearest frame before the position that it has confirmed.
#pragma once

#include <cstdint>

#include "container_stream.h"

// Finds the frame that holds position (a sample counted from the start of the stream).
// Returns CONTAINER_OK with *frame a confirmed frame that starts at or before position
// (it holds it unless the stream is damaged there or the cap was reached: the caller
// decodes from it and discards up to position); CONTAINER_PAST_END when position is at
// or after the end; CONTAINER_NOT_FOUND when no frame at or before position can be
// confirmed; CONTAINER_CANNOT_SEEK on a stream that cannot seek; CONTAINER_READ_ERROR.
int ContainerSeek(ContainerStream* stream, uint64_t position, ContainerFrame* frame);

// The most reads one ContainerSeek of this stream makes.
uint32_t ContainerSeekReadCap(const ContainerStream* stream);
