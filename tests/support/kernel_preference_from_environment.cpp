// The engine's kernel-choice seam for tests: KV_KERNEL_SET=scalar|sse2|sse41|avx2 makes
// every decoder a test program creates take that set (or the most capable available
// one below it); without the variable they take the most capable set, as in the product.
// CI runs the engine and transform tests once more with KV_KERNEL_SET=scalar.
#include <cstdlib>
#include <cstring>

#include "frame_decoder.h"
#include "kernel_preference.h"

uint32_t EngineKernelPreference() {
    const char* wanted = std::getenv("KV_KERNEL_SET");
    for (uint32_t set = 0; wanted != nullptr && set < KERNEL_SET_COUNT; ++set) {
        if (std::strcmp(wanted, FrameDecoderKernelSetName(set)) == 0) return set;
    }
    return KERNEL_SET_COUNT - 1;
}
