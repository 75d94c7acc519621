// Finding frames through the read window: the next header that fits the stream, the
// confirmation of a header by the next frame's (or, for the last frame, by its CRC-16),
// and the first confirmed frame in a byte range. A sync code with a good CRC-8 does
// occur inside audio data; only a confirmed header is taken for a frame.
#pragma once

#include <cstdint>

#include "container_frame.h"
#include "read_window.h"

// First samples a search accepts, first to last inclusive.
struct SampleRange {
    uint64_t first;
    uint64_t last;
};

constexpr SampleRange ANY_SAMPLE = {0, UINT64_MAX};

// How many candidate headers FindConfirmedFrame tries before it gives up.
constexpr uint32_t CONFIRM_CANDIDATES = 16;

// The first header at an offset in [from, limit) that fits the rules with a first
// sample in wanted. Returns CONTAINER_OK, CONTAINER_NOT_FOUND, or the window's failure.
int FindFrameHeader(ReadWindow* window, const FrameRules& rules, uint64_t from, uint64_t limit,
                    SampleRange wanted, ContainerFrame* found);

// Confirms a header: the next frame's header (the following first sample, where the
// frame's CRC-16 comes out 0 if there is such a place) within the frame's size bound,
// in *next with *hasNext set; or, when no more frames follow, a CRC-16 over the frame
// to the end of the stream that comes out 0. Returns CONTAINER_OK, CONTAINER_NOT_FOUND
// (not confirmed), or the window's failure.
int ConfirmFrame(ReadWindow* window, const FrameRules& rules, const ContainerFrame& frame,
                 ContainerFrame* next, bool* hasNext);

// The first confirmed frame at an offset in [from, limit) with a first sample in wanted,
// trying at most CONFIRM_CANDIDATES headers.
int FindConfirmedFrame(ReadWindow* window, const FrameRules& rules, uint64_t from, uint64_t limit,
                       SampleRange wanted, ContainerFrame* frame, ContainerFrame* next, bool* hasNext);

// Whether a frame that starts at `from` may end somewhere in [first, last]: *zero is set
// when the CRC-16 from `from` comes out 0 at the end of a byte in that range.
int CrcComesOutZero(ReadWindow* window, uint64_t from, uint64_t first, uint64_t last, bool* zero);

// The CRC-16 of the stream's bytes from to to (FrameCrc16 from 0).
int StreamCrc16(ReadWindow* window, uint64_t from, uint64_t to, uint32_t* crc);
