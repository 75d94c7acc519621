#include "pcm_float_writer.h"

#include <cstring>

namespace {

// 2^-(bits - 1): a power of two, so the product rounds only where the sample itself does
// not fit a float's 24-bit significand (depths above 24 bits).
float FloatScale(uint32_t bitsPerSample) {
    // The header reader admits 4..32 bits only; 1.0 keeps any other value defined.
    if (bitsPerSample < 1 || bitsPerSample > MAX_BITS_PER_SAMPLE) return 1.0f;
    return 1.0f / static_cast<float>(uint32_t{1} << (bitsPerSample - 1));
}

}  // namespace

void StoreFloatSampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    const uint32_t channels = decoder->frameHeader.channels;
    const float scale = FloatScale(decoder->frameHeader.bitsPerSample);
    for (uint32_t j = first; j < first + count; ++j) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float value = static_cast<float>(decoder->channelSamples[ch][j]) * scale;
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            for (uint32_t b = 0; b < FLOAT_BYTES_PER_SAMPLE; ++b)
                out[b] = static_cast<uint8_t>(bits >> (8 * b));
            out += FLOAT_BYTES_PER_SAMPLE;
        }
    }
}
