// The engine's kernel sets that the benchmarks measure: each a name and how a decoder
// is switched to it. Every engine benchmark runs once per entry, named after it.
//
// The transform makes its decoder itself, with the set the kernel-choice seam prefers:
// the transform benchmark links a seam it steers (chosen_kernel_preference.h), so that
// its rows run the transform on each set too.
#pragma once

#include "frame_decoder.h"

namespace bench {

struct KernelSet {
    const char* name;
    uint32_t set;  // KERNEL_SET_*

    // Switches a fresh decoder to the set; false when this machine cannot run it.
    bool Select(FrameDecoder* decoder) const {
        return FrameDecoderSelectKernels(decoder, set) == DECODE_OK;
    }
};

inline const KernelSet KERNEL_SETS[] = {
    {"scalar", KERNEL_SET_SCALAR},
    {"sse2", KERNEL_SET_SSE2},
    {"sse41", KERNEL_SET_SSE41},
    {"avx2", KERNEL_SET_AVX2},
};

}  // namespace bench
