#include "pcm_native_writer.h"

namespace {

template <uint32_t BYTES>
void StoreNative(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint32_t shift,
                 uint8_t* out) {
    const uint32_t channels = decoder->frameHeader.channels;
    for (uint32_t j = first; j < first + count; ++j) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const uint32_t value = static_cast<uint32_t>(decoder->channelSamples[ch][j]) << shift;
            for (uint32_t b = 0; b < BYTES; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
            out += BYTES;
        }
    }
}

// shift moves each value up within its container; below 8 bits for every depth.
void StoreShifted(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint32_t shift,
                  uint8_t* out) {
    switch (NativeBytesPerSample(decoder->frameHeader.bitsPerSample)) {
        case 1: StoreNative<1>(decoder, first, count, shift, out); break;
        case 2: StoreNative<2>(decoder, first, count, shift, out); break;
        case 3: StoreNative<3>(decoder, first, count, shift, out); break;
        default: StoreNative<4>(decoder, first, count, shift, out); break;
    }
}

}  // namespace

void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    StoreShifted(decoder, first, count, 0, out);
}

void StoreLeftJustifiedSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count,
                                    uint8_t* out) {
    const uint32_t bits = decoder->frameHeader.bitsPerSample;
    // The header reader admits 4..32 bits only; no shift keeps any other value defined.
    const uint32_t shift =
        bits >= 1 && bits <= MAX_BITS_PER_SAMPLE ? 8 * NativeBytesPerSample(bits) - bits : 0;
    StoreShifted(decoder, first, count, shift, out);
}
