// Where the decode of a range of samples begins: the frame that holds its first sample
// (found by seeking where the input can seek, else the stream's first frame) and how
// many decoded samples are dropped before the range.
#pragma once

#include <cstdint>

#include "container_frame.h"
#include "opened_stream.h"

struct RangePlan {
    // The frame the input is read from.
    ContainerFrame frame;
    // Samples decoded and dropped before the range, and kept after them (UINT64_MAX:
    // to the end).
    uint64_t discard = 0;
    uint64_t keep = UINT64_MAX;
    // The range starts at or after the end of the stream: nothing is decoded.
    bool pastEnd = false;
};

// The plan for count samples from start (stream positions; count UINT64_MAX: to the end).
// The stream must have frames.
RangePlan PlanRange(OpenedStream& stream, uint64_t start, uint64_t count);
