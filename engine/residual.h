// The partitioned Rice residual of FIXED and LPC subframes, and the growing
// per-channel storage of its partition parameters.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

int DecodeResidual(FrameDecoder* decoder, BitReader* reader, uint32_t predictorOrder,
                   uint32_t partitionOrder, RicePartitionStore* store, int32_t* residual,
                   bool partitionedRice2);
int DecodeRiceValues(BitReader* reader, int32_t* output, uint32_t count, uint32_t parameter);

void RicePartitionStoreInit(RicePartitionStore* store);
bool RicePartitionStoreReserve(RicePartitionStore* store, uint32_t order);
void RicePartitionStoreRelease(RicePartitionStore* store);
