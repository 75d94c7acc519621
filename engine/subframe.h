// Subframes (CONSTANT, VERBATIM, FIXED, LPC) and the partitioned Rice residual.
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

int DecodeResidual(FrameDecoder* decoder, BitReader* reader, uint32_t predictorOrder,
                   uint32_t partitionOrder, RicePartitionStore* store, int32_t* residual,
                   bool partitionedRice2);
int DecodeRiceValues(BitReader* reader, int32_t* output, uint32_t count, uint32_t parameter);

void RicePartitionStoreInit(RicePartitionStore* store);
bool RicePartitionStoreReserve(RicePartitionStore* store, uint32_t order);
void RicePartitionStoreRelease(RicePartitionStore* store);
