#include "pcm_writer.h"

#include <cstdint>
#include <utility>

#include "kernel_table.h"
#include "pcm_float_writer.h"
#include "pcm_native_writer.h"

namespace {

// The 16-bit value of a sample of the given depth: depths below 16 are shifted up,
// depths above are shifted down arithmetically (truncated towards minus infinity).
template <uint32_t UP, uint32_t DOWN>
void StoreS16(const int32_t* const* channels, uint32_t channelCount, uint32_t count, uint8_t* out) {
    for (uint32_t j = 0; j < count; ++j) {
        for (uint32_t ch = 0; ch < channelCount; ++ch) {
            const int32_t sample = channels[ch][j];
            const uint32_t value = (static_cast<uint32_t>(sample >> DOWN)) << UP;
            out[0] = static_cast<uint8_t>(value);
            out[1] = static_cast<uint8_t>(value >> 8);
            out += 2;
        }
    }
}

using StoreS16Loop = void (*)(const int32_t* const*, uint32_t, uint32_t, uint8_t*);

// A loop of its own for every depth 0 to 32, with its shifts as constants: each sample
// is left-justified to 16 bits (entries below 4 bits are never used).
struct StoreS16Loops {
    StoreS16Loop loops[MAX_BITS_PER_SAMPLE + 1];
};

template <uint32_t... Depths>
constexpr StoreS16Loops MakeStoreS16Loops(std::integer_sequence<uint32_t, Depths...>) {
    StoreS16Loops table{};
    ((table.loops[Depths] = StoreS16<(Depths < 16 ? 16 - Depths : 0), (Depths > 16 ? Depths - 16 : 0)>),
     ...);
    return table;
}

constexpr StoreS16Loops STORE_S16_LOOPS =
    MakeStoreS16Loops(std::make_integer_sequence<uint32_t, MAX_BITS_PER_SAMPLE + 1>{});

void StoreS16SampleFrames(const FrameDecoder* decoder, uint32_t first, uint32_t count, uint8_t* out) {
    const FrameHeader& header = decoder->frameHeader;
    const int32_t* channels[MAX_CHANNELS];
    for (uint32_t ch = 0; ch < header.channels; ++ch) channels[ch] = decoder->channelSamples[ch] + first;
    decoder->kernels->storeS16(channels, header.channels, count, header.bitsPerSample, out);
}

uint32_t S16BytesPerSample(uint32_t) { return 2; }
uint32_t FloatBytesPerSample(uint32_t) { return FLOAT_BYTES_PER_SAMPLE; }

using StoreLoop = void (*)(const FrameDecoder*, uint32_t, uint32_t, uint8_t*);

// How each PCM_FORMAT_ value sizes and stores its samples, in the order of the values.
struct PcmFormatWriter {
    uint32_t (*bytesPerSample)(uint32_t bitsPerSample);
    StoreLoop store;
};

constexpr PcmFormatWriter PCM_FORMAT_WRITERS[PCM_FORMAT_COUNT] = {
    {S16BytesPerSample, StoreS16SampleFrames},
    {NativeBytesPerSample, StoreNativeSampleFrames},
    {NativeBytesPerSample, StoreLeftJustifiedSampleFrames},
    {FloatBytesPerSample, StoreFloatSampleFrames},
};

}  // namespace

void StoreS16Scalar(const int32_t* const* channels, uint32_t channelCount, uint32_t count,
                    uint32_t bitsPerSample, uint8_t* out) {
    // The header reader admits no other depth; 16 keeps the write defined regardless.
    const uint32_t bits = bitsPerSample <= MAX_BITS_PER_SAMPLE ? bitsPerSample : 16;
    STORE_S16_LOOPS.loops[bits](channels, channelCount, count, out);
}

uint32_t PcmBytesPerSample(uint32_t format, uint32_t bitsPerSample) {
    return format < PCM_FORMAT_COUNT ? PCM_FORMAT_WRITERS[format].bytesPerSample(bitsPerSample) : 0;
}

int WritePendingPcm(FrameDecoder* decoder, PcmWindow* output) {
    const FrameHeader& header = decoder->frameHeader;
    // FrameDecoderSetPcmFormat admits only the formats of the table.
    const PcmFormatWriter& writer = PCM_FORMAT_WRITERS[decoder->pcmFormat];
    const uint32_t frameBytes = writer.bytesPerSample(header.bitsPerSample) * header.channels;
    const uint32_t pending = decoder->pendingSamples;
    const uint32_t first = header.blockSize - pending;
    const uint64_t needed = static_cast<uint64_t>(pending) * frameBytes;
    const uint32_t free = output->capacity - output->written;

    const bool fits = free > needed;
    const uint32_t count = fits ? pending : free / frameBytes;
    uint8_t* out = output->base + output->written;
    writer.store(decoder, first, count, out);
    output->written += count * frameBytes;
    decoder->pendingSamples = pending - count;
    decoder->pendingOutput = decoder->pendingSamples != 0 ? 1 : 0;
    return fits ? DECODE_OK : DECODE_OUTPUT_FULL;
}
