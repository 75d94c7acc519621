// The engine's kernel sets that the benchmarks measure: each a name and how a decoder
// is switched to it. Every engine benchmark runs once per entry, named after it.
//
// Today the engine has one set, its default, so the list has one entry. When the
// engine offers a choice, each further set is one more line, for example
//     {"avx2", [](FrameDecoder* d) { return FrameDecoderSelectKernels(d, ...) == DECODE_OK; }},
// The transform makes its decoder itself, so the transform path always runs the
// transform's own choice; only the engine's benchmarks iterate over the sets.
#pragma once

#include "frame_decoder.h"

namespace bench {

struct KernelSet {
    const char* name;
    // Switches a fresh decoder to the set; false when this machine cannot run it.
    bool (*select)(FrameDecoder* decoder);
};

inline const KernelSet KERNEL_SETS[] = {
    {"default", [](FrameDecoder*) { return true; }},
};

}  // namespace bench
