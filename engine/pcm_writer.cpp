#include "pcm_writer.h"

#include <cstdint>

#include "pcm_native_writer.h"

namespace {

// The 16-bit value of a sample of the given depth: depths below 16 are shifted up,
// depths above are shifted down arithmetically (truncated towards minus infinity).
template <uint32_t UP, uint32_t DOWN>
void StoreS16(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    const uint32_t channels = decoder->frameHeader.channels;
    for (uint32_t j = first; j < first + count; ++j) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const int32_t sample = decoder->channelSamples[ch][j];
            const uint32_t value = (static_cast<uint32_t>(sample >> DOWN)) << UP;
            out[0] = static_cast<uint8_t>(value);
            out[1] = static_cast<uint8_t>(value >> 8);
            out += 2;
        }
    }
}

void StoreS16SampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    switch (decoder->frameHeader.bitsPerSample) {
        case 8:
            StoreS16<8, 0>(decoder, first, count, out);
            break;
        case 12:
            StoreS16<4, 0>(decoder, first, count, out);
            break;
        case 20:
            StoreS16<0, 4>(decoder, first, count, out);
            break;
        case 24:
            StoreS16<0, 8>(decoder, first, count, out);
            break;
        default:
            StoreS16<0, 0>(decoder, first, count, out);
            break;
    }
}

}  // namespace

int WritePendingPcm(FrameDecoder* decoder, PcmWindow* output) {
    const FrameHeader& header = decoder->frameHeader;
    const bool native = decoder->pcmFormat == PCM_FORMAT_NATIVE;
    const uint32_t bytesPerSample = native ? NativeBytesPerSample(header.bitsPerSample) : 2;
    const uint32_t frameBytes = bytesPerSample * header.channels;
    const uint32_t pending = decoder->pendingSamples;
    const uint32_t first = header.blockSize - pending;
    const uint64_t needed = static_cast<uint64_t>(pending) * frameBytes;
    const uint32_t free = output->capacity - output->written;

    const bool fits = free > needed;
    const uint32_t count = fits ? pending : free / frameBytes;
    uint8_t* out = output->base + output->written;
    if (native) {
        StoreNativeSampleFrames(decoder, first, count, out);
    } else {
        StoreS16SampleFrames(decoder, first, count, out);
    }
    output->written += count * frameBytes;
    decoder->pendingSamples = pending - count;
    decoder->pendingOutput = decoder->pendingSamples != 0 ? 1 : 0;
    return fits ? DECODE_OK : DECODE_OUTPUT_FULL;
}
