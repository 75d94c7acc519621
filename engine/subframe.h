// Subframes (CONSTANT, VERBATIM, FIXED, LPC); their residual is in residual.h.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// The widest channel: the side channel of a 32-bit stereo pair, decoded into the side
// buffer in 64 bits (wide_side_subframe.h).
constexpr uint32_t WIDE_SIDE_WIDTH = MAX_BITS_PER_SAMPLE + 1;

// One subframe of a channel whose samples are bitsPerSample wide (1 to 33).
int DecodeSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample);
int DecodeConstantSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);
int DecodeVerbatimSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);
int DecodeFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                        uint32_t order);
int DecodeLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order);

// FIXED and LPC subframes up to the restoration: the record, the warm-up samples into
// warmup (order of them, width bits each), the LPC predictor, and the residual into the
// channel's residual buffer. Sample is int32_t, or int64_t for the 33-bit side channel.
template <typename Sample>
int ReadFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order, Sample* warmup);
template <typename Sample>
int ReadLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                    uint32_t order, Sample* warmup);
