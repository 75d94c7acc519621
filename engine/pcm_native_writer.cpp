#include "pcm_native_writer.h"

namespace {

template <uint32_t BYTES>
void StoreNative(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    const uint32_t channels = decoder->frameHeader.channels;
    for (uint32_t j = first; j < first + count; ++j) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const uint32_t value = static_cast<uint32_t>(decoder->channelSamples[ch][j]);
            for (uint32_t b = 0; b < BYTES; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
            out += BYTES;
        }
    }
}

}  // namespace

void StoreNativeSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    switch (NativeBytesPerSample(decoder->frameHeader.bitsPerSample)) {
        case 1:
            StoreNative<1>(decoder, first, count, out);
            break;
        case 2:
            StoreNative<2>(decoder, first, count, out);
            break;
        case 3:
            StoreNative<3>(decoder, first, count, out);
            break;
        default:
            StoreNative<4>(decoder, first, count, out);
            break;
    }
}
