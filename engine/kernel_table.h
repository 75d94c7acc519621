// The kernel seam: the per-sample loops a decoder runs (the residual's fast path, LPC
// restoration, stereo decorrelation, PCM packing, the search for frame starts), as one
// table of pointers per kernel set. The scalar set
// is portable C++ and the reference; every other set gives bit-identical results on
// every input, overflow and out-of-range samples included. Each decoder holds the table
// of its set (FrameDecoderCreate picks the most capable one the CPU runs,
// FrameDecoderSelectKernels another); the tables are constant.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// One channel of an LPC restoration: output[0 .. count - 1] from the residual and the
// order samples before output[0]; the coefficients of the most recent sample first.
struct LpcChannel {
    const int32_t* residual;
    const int32_t* coefficients;  // order values (for a pair: zero past the channel's own order)
    int32_t shift;                // 0 to 31
    int32_t* output;
};

// A residual read straight from the window's bytes (KernelTable::readResidual), and
// how far it got: from the progress fields on, as many partitions and values as the
// fast path takes, short of the window's last bytes and of codes longer than its cache.
struct ResidualRun {
    const uint8_t* window;
    uint32_t windowLength;
    uint32_t parameterBits, escapeCode;  // of the coding method
    uint32_t partitions, partitionSize, predictorOrder;
    uint32_t* parameters;  // the partition store's entries, filled as they are read
    uint32_t* rawBits;
    // Moved on by the reading: the bit offset in the window of the next bit, and the
    // CRC-16 register over the window's bytes before crcFrontier.
    uint32_t position;
    uint32_t crc, crcFrontier;
    uint32_t partition, done;  // the partition in progress and its values decoded
    bool parameterRead;        // its parameter (and escape width) in the store
    int32_t* out;              // where its values go
    bool endsWithBit;          // the last code read was a parameter-0 code
};

struct KernelTable {
    // The fast path of the partitioned Rice residual.
    void (*readResidual)(ResidualRun* run);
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
    // The last offset in from .. end - 1 where a sync code's two bytes begin (0xFF, then
    // 0xF8 or 0xF9; data[end] is readable), or end when there is none.
    uint32_t (*lastSyncPair)(const uint8_t* data, uint32_t from, uint32_t end);
    // The frame CRC-16 register crc after the count bytes at data (Crc16Bytes).
    uint32_t (*crc16Bytes)(uint32_t crc, const uint8_t* data, uint32_t count);
};

// The table of a set, or null when this build has none for it (sets of other CPUs).
const KernelTable* KernelTableOf(uint32_t set);

// True when this CPU and operating system run the set's instructions (for AVX2 also
// that the OS saves the wide registers). A pure function of the processor.
bool CpuRunsKernelSet(uint32_t set);

// The scalar set's entries that other sets share, and the reference loops of the
// scalar set (decorrelation.cpp, pcm_writer.cpp, pcm_native_writer.cpp,
// frame_start_search.cpp, bit_reader.cpp; its CRC-16 is Crc16Bytes, bit_reader.h).
void ReadResidualScalar(ResidualRun* run);
void UndoStereoScalar(int32_t* ch0, int32_t* ch1, uint32_t count, uint32_t assignment);
void StoreS16Scalar(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                    uint32_t bitsPerSample, uint8_t* out);
void StoreNativeScalar(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                       uint32_t bytesPerSample, uint32_t shift, uint8_t* out);
uint32_t LastSyncPairScalar(const uint8_t* data, uint32_t from, uint32_t end);
uint32_t LpcWideScalar(const LpcChannel* channel, uint32_t count, uint32_t order);
uint32_t LpcWidePairScalar(const LpcChannel* a, const LpcChannel* b, uint32_t count, uint32_t order);

// The tables of the sets; those of the x86 sets exist in x86 builds only.
extern const KernelTable SCALAR_KERNELS;
extern const KernelTable SSE2_KERNELS;
extern const KernelTable SSE41_KERNELS;
extern const KernelTable AVX2_KERNELS;
