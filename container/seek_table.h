// The SEEKTABLE: points of (first sample, offset of the frame from the first frame
// header, samples in the frame), sorted by sample, placeholders (sample all ones) last.
#pragma once

#include <cstdint>

#include "container_layout.h"
#include "read_window.h"

constexpr uint64_t SEEK_POINT_PLACEHOLDER = UINT64_MAX;

struct SeekPoint {
    uint64_t sample = 0;
    uint64_t offset = 0;
    uint32_t samples = 0;
};

// The points around sample: the last one at or before it and the first one after it,
// placeholders skipped, found by bisection over the table (a few reads however long it
// is). Returns CONTAINER_OK or the window's failure.
int FindSeekPoints(ReadWindow* window, const ContainerLayout& layout, uint64_t sample, bool* hasBelow,
                   SeekPoint* below, bool* hasAbove, SeekPoint* above);
