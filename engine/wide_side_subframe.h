// The 33-bit side channel of a 32-bit stereo frame: its subframe's samples do not fit
// the 32-bit channel buffers, so they are read into the decoder's 64-bit side buffer
// and restored there in 64-bit arithmetic. Residuals stay 32-bit, as the format has them.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// The subframe behind its header: type (SUBFRAME_*, anything else is bad data) and
// predictor order from the header's type code, width the channel's 33 bits less its
// wasted bits (already in the channel's record). The samples go to decoder->sideSamples.
int DecodeWideSideSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t type,
                           uint32_t order, uint32_t width);

// Restorations in 64 bits, each writing output[0 .. count-1] from the order samples
// before output[0]. They return how many samples they restored: they stop at the first
// one that does not fit width bits, which only bad data gives.
uint32_t ReconstructFixed64(const int32_t* residual, uint32_t count, uint32_t order, uint32_t width,
                            int64_t* output);
uint32_t ReconstructLpc64(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                          uint32_t order, int32_t shift, uint32_t width, int64_t* output);
