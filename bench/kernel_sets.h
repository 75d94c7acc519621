// The engine's kernel sets that the benchmarks measure: each a name and how a decoder
// is switched to it. Every engine benchmark runs once per entry, named after it.
//
// The transform makes its decoder itself, so the transform path always runs the
// transform's own choice (the most capable set); only the engine's benchmarks iterate
// over the sets.
#pragma once

#include "frame_decoder.h"

namespace bench {

struct KernelSet {
    const char* name;
    // Switches a fresh decoder to the set; false when this machine cannot run it.
    bool (*select)(FrameDecoder* decoder);
};

template <uint32_t Set>
bool Select(FrameDecoder* decoder) {
    return FrameDecoderSelectKernels(decoder, Set) == DECODE_OK;
}

inline const KernelSet KERNEL_SETS[] = {
    {"scalar", Select<KERNEL_SET_SCALAR>},
    {"sse2", Select<KERNEL_SET_SSE2>},
    {"sse41", Select<KERNEL_SET_SSE41>},
    {"avx2", Select<KERNEL_SET_AVX2>},
};

}  // namespace bench
