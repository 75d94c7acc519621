/*
 * Derives a sample layout: at native depth 20 bits take (20 + 7) / 8 = 3 bytes, otherwise 16 bits
 * take 2.
 */
#include "pcm_format.h"

PcmLayout MakePcmLayout(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                        bool nativeDepth) {
    PcmLayout layout;
    layout.sampleRate = sampleRate;
    layout.channels = channels;
    layout.bitsPerSample = nativeDepth ? bitsPerSample : 16;
    layout.containerBytes = nativeDepth ? (bitsPerSample + 7) / 8 : 2;
    return layout;
}
