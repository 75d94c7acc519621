// The SSE2 kernel set (the floor of 32-bit Windows 8): the 32-bit LPC restoration in
// blocks of four samples, stereo decorrelation and 16-bit PCM packing. SSE2 has no
// signed 32 x 32 -> 64-bit multiply: the 64-bit restoration is the scalar set's.
#if defined(__i386__) || defined(__x86_64__)
#include "kernel_table.h"
#include "sse2_vectors.h"
#include "x86_kernel_loops.h"

extern const KernelTable SSE2_KERNELS;
const KernelTable SSE2_KERNELS = {
    ReadResidualScalar,
    NarrowKernels<Sse2Narrow>::Lpc,
    NarrowKernels<Sse2Narrow>::LpcPair,
    LpcWideScalar,
    LpcWidePairScalar,
    UndoStereoLoop<Sse2Narrow>,
    StoreS16Loop<Sse2Narrow>,
    StoreNativeLoop<Sse2Narrow>,
    LastSyncPairLoop<Sse2Narrow>,
    Crc16Bytes,
};

#endif
