// The scalar kernel set: portable C++, the reference of every other set.
#include "kernel_table.h"
#include "prediction.h"
#include "residual_reading.h"

namespace {

void LpcNarrow(const LpcChannel* channel, uint32_t count, uint32_t order) {
    ReconstructLpcNarrow(channel->residual, count, channel->coefficients, order, channel->shift,
                         channel->output);
}

// Two chains of one order gain nothing over two passes in scalar code.
void LpcNarrowPair(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
    LpcNarrow(a, count, order);
    LpcNarrow(b, count, order);
}

}  // namespace

// Folds the CRC-16 in as the values are decoded, so `run->crcFrontier` moves on together with the
// position.
void ReadResidualScalar(ResidualRun* run) { ReadResidualLoop<true>(run); }

uint32_t LpcWideScalar(const LpcChannel* channel, uint32_t count, uint32_t order) {
    return RestoreLpcWide(channel->residual, count, channel->coefficients, order, channel->shift,
                          channel->output);
}

// Runs the channels one after the other, so either may get further than the count returned.
uint32_t LpcWidePairScalar(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order) {
    const uint32_t restoredA = LpcWideScalar(a, count, order);
    const uint32_t restoredB = LpcWideScalar(b, count, order);
    // Both channels are restored up to the lower count: stops at 100 and 4096 give 100, and
    // RestoreLpcPair then redoes the second channel from there.
    return restoredA < restoredB ? restoredA : restoredB;
}

// A namespace-scope const has internal linkage by default; this declaration first makes the table
// visible to other files.
extern const KernelTable SCALAR_KERNELS;
// Filled by position, so the entries must keep the order of KernelTable's members.
const KernelTable SCALAR_KERNELS = {
    ReadResidualScalar, LpcNarrow,      LpcNarrowPair,     LpcWideScalar,      LpcWidePairScalar,
    UndoStereoScalar,   StoreS16Scalar, StoreNativeScalar, LastSyncPairScalar, Crc16Bytes,
};
