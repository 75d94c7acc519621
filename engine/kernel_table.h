// The kernel seam: the per-sample loops a decoder runs (LPC restoration, stereo
// decorrelation, PCM packing), as one table of pointers per kernel set. The scalar set
// is portable C++ and the reference; every other set gives bit-identical results on
// every input, overflow and out-of-range samples included. Each decoder holds the table
// of its set (FrameDecoderCreate picks the most capable one the CPU runs,
// FrameDecoderSelectKernels another); the tables are constant.
#pragma once

#include <cstdint>

#include "frame_decoder.h"

// One channel of an LPC restoration: output[0 .. count - 1] from the residual and the
// order samples before output[0]; the coefficients of the most recent sample first.
struct LpcChannel {
    const int32_t* residual;
    const int32_t* coefficients;  // order values (for a pair: zero past the channel's own order)
    int32_t shift;                // 0 to 31
    int32_t* output;
};

struct KernelTable {
    // LPC in 32-bit arithmetic that wraps (ReconstructLpcNarrow), orders 1 to 32.
    void (*lpcNarrow)(const LpcChannel* channel, uint32_t count, uint32_t order);
    // The same for two channels of one order and count at once.
    void (*lpcNarrowPair)(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order);
    // LPC in 64 bits (ReconstructLpcWide): returns how many samples it restored, stopping
    // at the first whose prediction, or prediction plus residual, leaves 32 bits; the
    // positions from there on are left to the caller.
    uint32_t (*lpcWide)(const LpcChannel* channel, uint32_t count, uint32_t order);
    // The same for two channels: samples 0 .. k - 1 of both are restored, where k is the
    // result; the positions from k on, in either channel, are left to the caller.
    uint32_t (*lpcWidePair)(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order);
    // Left/side, right/side or mid/side back to left and right, in 32 bits that wrap.
    void (*undoStereo)(int32_t* ch0, int32_t* ch1, uint32_t count, uint32_t assignment);
    // count sample frames of channelCount channels (samples from channels[ch][0]),
    // interleaved at out: 16-bit values of samples of bitsPerSample (4 to 32), or
    // bytesPerSample-byte values (1 to 4) each shifted up by shift bits (0 to 7).
    void (*storeS16)(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                     uint32_t bitsPerSample, uint8_t* out);
    void (*storeNative)(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                        uint32_t bytesPerSample, uint32_t shift, uint8_t* out);
};

// The table of a set, or null when this build has none for it (sets of other CPUs).
const KernelTable* KernelTableOf(uint32_t set);

// True when this CPU and operating system run the set's instructions (for AVX2 also
// that the OS saves the wide registers). A pure function of the processor.
bool CpuRunsKernelSet(uint32_t set);

// The scalar set's 64-bit LPC entries, which the SSE2 set shares.
uint32_t LpcWideScalar(const LpcChannel* channel, uint32_t count, uint32_t order);
uint32_t LpcWidePairScalar(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order);

// The tables of the sets; those of the x86 sets exist in x86 builds only.
extern const KernelTable SCALAR_KERNELS;
extern const KernelTable SSE2_KERNELS;
extern const KernelTable SSE41_KERNELS;
extern const KernelTable AVX2_KERNELS;
