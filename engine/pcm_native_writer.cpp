/*
 * Packs decoded samples into interleaved little-endian bytes at the frame's own depth. The two
 * public calls differ only in the shift they hand to StoreShifted, which runs the store kernel of
 * the decoder's selected set. StoreNativeScalar is the portable form of that kernel. The caller
 * must provide count * channels * bytes per sample at out.
 */
#include "pcm_native_writer.h"

#include "kernel_table.h"

namespace {

template <uint32_t BYTES>
void StoreNative(const int32_t* const* channels, uint32_t channelCount, uint32_t count, uint32_t shift,
                 uint8_t* out) {
    for (uint32_t j = 0; j < count; ++j) {
        for (uint32_t ch = 0; ch < channelCount; ++ch) {
            // Shifting as unsigned keeps negative samples defined: -1 shifted by 4 is 0xFFFFFFF0,
            // stored in 3 bytes as F0 FF FF.
            const uint32_t value = static_cast<uint32_t>(channels[ch][j]) << shift;
            for (uint32_t b = 0; b < BYTES; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
            out += BYTES;
        }
    }
}

// Sample frames first .. first + count - 1 of the current frame through the decoder's
// store kernel, each value shifted up by shift bits (below 8 for every depth).
void StoreShifted(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint32_t shift,
                  uint8_t* out) {
    const FrameHeader& header = decoder->frameHeader;
    const int32_t* channels[MAX_CHANNELS];
    // Kernels index from 0, so first is applied to the pointers here.
    for (uint32_t ch = 0; ch < header.channels; ++ch) channels[ch] = decoder->channelSamples[ch] + first;
    decoder->kernels->storeNative(channels, header.channels, count,
                                  NativeBytesPerSample(header.bitsPerSample), shift, out);
}

}  // namespace

void StoreNativeScalar(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                       uint32_t bytesPerSample, uint32_t shift, uint8_t* out) {
    switch (bytesPerSample) {
        case 1: StoreNative<1>(channels, channelCount, count, shift, out); break;
        case 2: StoreNative<2>(channels, channelCount, count, shift, out); break;
        case 3: StoreNative<3>(channels, channelCount, count, shift, out); break;
        // Also takes any width outside 1 to 3.
        default: StoreNative<4>(channels, channelCount, count, shift, out); break;
    }
}

void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    StoreShifted(decoder, first, count, 0, out);
}

void StoreLeftJustifiedSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count,
                                    uint8_t* out) {
    // For 12 bits the container is 2 bytes, so the shift is 16 - 12 = 4; whole-byte depths get 0.
    const uint32_t bits = decoder->frameHeader.bitsPerSample;
    // The header reader admits 4..32 bits only; no shift keeps any other value defined.
    const uint32_t shift =
        bits >= 1 && bits <= MAX_BITS_PER_SAMPLE ? 8 * NativeBytesPerSample(bits) - bits : 0;
    StoreShifted(decoder, first, count, shift, out);
}
