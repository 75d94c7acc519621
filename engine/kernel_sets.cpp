// Choosing a decoder's kernel set: the sets this build has, their names, and the
// selection calls.
#include "kernel_preference.h"
#include "kernel_table.h"

namespace {

constexpr const char* KERNEL_SET_NAMES[KERNEL_SET_COUNT] = {"scalar", "sse2", "sse41", "avx2"};

}  // namespace

const KernelTable* KernelTableOf(uint32_t set) {
    switch (set) {
        case KERNEL_SET_SCALAR: return &SCALAR_KERNELS;
#if defined(__i386__) || defined(__x86_64__)
        case KERNEL_SET_SSE2: return &SSE2_KERNELS;
        case KERNEL_SET_SSE41: return &SSE41_KERNELS;
        case KERNEL_SET_AVX2: return &AVX2_KERNELS;
#endif
        default: return nullptr;
    }
}

Crc16Function FrameDecoderCrc16Function(uint32_t set) {
    return FrameDecoderKernelSetAvailable(set) ? KernelTableOf(set)->crc16Bytes : Crc16Bytes;
}

bool FrameDecoderKernelSetAvailable(uint32_t set) {
    return KernelTableOf(set) != nullptr && CpuRunsKernelSet(set);
}

const char* FrameDecoderKernelSetName(uint32_t set) {
    return set < KERNEL_SET_COUNT ? KERNEL_SET_NAMES[set] : "unknown";
}

uint32_t FrameDecoderDefaultKernelSet() {
    // The preferred set, or the most capable one below it that is available; the scalar
    // set always is.
    uint32_t set = EngineKernelPreference();
    if (set >= KERNEL_SET_COUNT) set = KERNEL_SET_COUNT - 1;
    while (set > KERNEL_SET_SCALAR && !FrameDecoderKernelSetAvailable(set)) --set;
    return set;
}

int FrameDecoderSelectKernels(FrameDecoder* decoder, uint32_t set) {
    if (!decoder || !FrameDecoderKernelSetAvailable(set)) return DECODE_INVALID;
    decoder->kernelSet = set;
    decoder->kernels = KernelTableOf(set);
    return DECODE_OK;
}
