// Subframes (CONSTANT, VERBATIM, FIXED, LPC); their residual is in residual.h.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

int DecodeSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample);
int DecodeConstantSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);
int DecodeVerbatimSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);
int DecodeFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                        uint32_t order);
int DecodeLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order);
