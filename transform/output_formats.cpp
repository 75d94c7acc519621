/*
 * Derives the output formats for a stream shape, writes them as media types and recognises them in
 * types proposed from outside. A shape and a kind go through FormatOf into an OutputFormat, and
 * both CreateOutputType and TypeHasFormat work from that struct, so a field added to it must be
 * handled in both as well as in SameFormat. The functions keep no state between calls.
 */
#include "output_formats.h"

#include "channel_masks.h"
#include "com_ptr.h"
#include "frame_decoder.h"
#include "type_attributes.h"

namespace {

constexpr uint32_t PCM16_BITS = 16;
constexpr uint32_t FLOAT_BITS = 32;
constexpr UINT32 PLAIN_WAVE_FORMAT_BYTES = sizeof(WAVEFORMATEX);
constexpr UINT32 EXTENSIBLE_WAVE_FORMAT_BYTES = sizeof(WAVEFORMATEXTENSIBLE);

// The container of native-depth samples: 3 bytes up to 24 bits, else 4.
uint32_t NativeContainerBits(uint32_t bitsPerSample) { return bitsPerSample <= 24 ? 24 : 32; }

// Native output would add nothing to 16-bit PCM at 16 bits or less. An unknown depth of 0 fails
// the same test, so native is not offered then either.
bool IsOffered(OutputKind kind, const StreamShape& shape) {
    return kind != OUTPUT_NATIVE || shape.bitsPerSample > PCM16_BITS;
}

const GUID& SubtypeOf(OutputKind kind) {
    return kind == OUTPUT_FLOAT ? MFAudioFormat_Float : MFAudioFormat_PCM;
}

// A type whose format a plain WAVEFORMATEX says completely.
bool IsPlain(const OutputFormat& format) { return format.channels <= 2 && format.kind != OUTPUT_NATIVE; }

}  // namespace

OfferedKinds OffersFor(const StreamShape& shape, OutputKind preferred) {
    OfferedKinds offers{{OUTPUT_PCM16, OUTPUT_PCM16, OUTPUT_PCM16}, 0};
    // The range check lets a caller pass OUTPUT_KIND_COUNT for no preference. A preferred kind the
    // shape rules out is dropped: native for a 16-bit stream leaves 16-bit PCM and float, with a
    // count of 2.
    if (preferred < OUTPUT_KIND_COUNT && IsOffered(preferred, shape))
        offers.kinds[offers.count++] = preferred;
    for (uint32_t k = 0; k < OUTPUT_KIND_COUNT; ++k) {
        const OutputKind kind = static_cast<OutputKind>(k);
        // Skipping the preferred kind keeps it from appearing twice: float preferred on a 24-bit
        // stream gives float, 16-bit PCM, native.
        if (kind != preferred && IsOffered(kind, shape)) offers.kinds[offers.count++] = kind;
    }
    return offers;
}

OutputFormat FormatOf(OutputKind kind, const StreamShape& shape) {
    OutputFormat format{};
    format.kind = kind;
    format.channels = shape.channels;
    format.sampleRate = shape.sampleRate;
    switch (kind) {
        case OUTPUT_NATIVE:
            format.containerBits = NativeContainerBits(shape.bitsPerSample);
            format.validBits = shape.bitsPerSample;
            format.sourceBits = shape.bitsPerSample;
            break;
        case OUTPUT_FLOAT:
            format.containerBits = format.validBits = FLOAT_BITS;
            format.sourceBits = shape.bitsPerSample;
            break;
        // sourceBits stays 0 from the initialisation, which marks 16-bit output as taking every
        // depth.
        default: format.containerBits = format.validBits = PCM16_BITS; break;
    }
    // The container's bits count here, not the valid ones: 20-bit stereo at 48000 Hz in native
    // form has 2 * 24 / 8 = 6 bytes a block and 288000 bytes a second.
    format.blockAlign = shape.channels * format.containerBits / 8;
    format.bytesPerSecond = shape.sampleRate * format.blockAlign;
    if (shape.channels > 2)
        format.channelMask =
            shape.channelMask != 0 ? shape.channelMask : DefaultChannelMask(shape.channels);
    return format;
}

bool SameFormat(const OutputFormat& a, const OutputFormat& b) {
    return a.kind == b.kind && a.channels == b.channels && a.sampleRate == b.sampleRate &&
           a.containerBits == b.containerBits && a.validBits == b.validBits &&
           a.blockAlign == b.blockAlign && a.bytesPerSecond == b.bytesPerSecond &&
           a.channelMask == b.channelMask && a.sourceBits == b.sourceBits;
}

HRESULT CreateOutputType(const OutputFormat& format, IMFMediaType** type) {
    com_ptr<IMFMediaType> created;
    HRESULT hr = MFCreateMediaType(created.put());
    if (FAILED(hr)) return hr;

    const bool plain = IsPlain(format);
    WAVEFORMATEXTENSIBLE wave{};
    // The first field of these subtype GUIDs is the wave format tag itself, 1 for PCM and 3 for
    // float.
    wave.Format.wFormatTag =
        static_cast<WORD>(plain ? SubtypeOf(format.kind).Data1 : WAVE_FORMAT_EXTENSIBLE);
    wave.Format.nChannels = static_cast<WORD>(format.channels);
    wave.Format.nSamplesPerSec = format.sampleRate;
    wave.Format.nAvgBytesPerSec = format.bytesPerSecond;
    wave.Format.nBlockAlign = static_cast<WORD>(format.blockAlign);
    wave.Format.wBitsPerSample = static_cast<WORD>(format.containerBits);
    // The extra size counts only the bytes behind the plain header, 40 - 18 = 22. It must agree
    // with the length passed to MFInitMediaTypeFromWaveFormatEx below.
    wave.Format.cbSize = plain ? 0 : EXTENSIBLE_WAVE_FORMAT_BYTES - PLAIN_WAVE_FORMAT_BYTES;
    wave.Samples.wValidBitsPerSample = static_cast<WORD>(format.validBits);
    // 1 and 2 channels: FLAC's order in the wave format, and no mask on the type.
    wave.dwChannelMask =
        format.channelMask != 0 ? format.channelMask : DefaultChannelMask(format.channels);
    wave.SubFormat = SubtypeOf(format.kind);

    hr = MFInitMediaTypeFromWaveFormatEx(created.get(), &wave.Format,
                                         plain ? PLAIN_WAVE_FORMAT_BYTES : EXTENSIBLE_WAVE_FORMAT_BYTES);
    if (SUCCEEDED(hr)) hr = created->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    // Native output on 1 or 2 channels needs the extensible form, whose mask would otherwise end
    // up on the type although the format carries none.
    if (SUCCEEDED(hr) && !plain && format.channelMask == 0)
        hr = created->DeleteItem(MF_MT_AUDIO_CHANNEL_MASK);
    if (FAILED(hr)) return hr;
    *type = created.detach();
    return S_OK;
}

// A mismatch is S_OK with *matches false; a failure code means only that the type could not be
// read.
HRESULT TypeHasFormat(IMFMediaType* type, const OutputFormat& format, bool* matches) {
    *matches = false;
    GUID major = GUID_NULL, subtype = GUID_NULL;
    HRESULT hr = type->GetGUID(MF_MT_MAJOR_TYPE, &major);
    if (SUCCEEDED(hr)) hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (IsAbsentAttribute(hr)) return S_OK;
    if (FAILED(hr)) return hr;
    if (!IsEqualGUID(major, MFMediaType_Audio) || !IsEqualGUID(subtype, SubtypeOf(format.kind)))
        return S_OK;

    // The same substitution as in CreateOutputType, so that a type made there is recognised here.
    const uint32_t mask =
        format.channelMask != 0 ? format.channelMask : DefaultChannelMask(format.channels);
    // An absent field reads as 0, which no format has, or as its default.
    const struct {
        const GUID* key;
        UINT32 absent;
        UINT32 expected;
    } fields[] = {
        {&MF_MT_AUDIO_NUM_CHANNELS, 0, format.channels},
        {&MF_MT_AUDIO_SAMPLES_PER_SECOND, 0, format.sampleRate},
        {&MF_MT_AUDIO_BITS_PER_SAMPLE, 0, format.containerBits},
        {&MF_MT_AUDIO_BLOCK_ALIGNMENT, 0, format.blockAlign},
        {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0, format.bytesPerSecond},
        {&MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, format.containerBits, format.validBits},
        {&MF_MT_AUDIO_CHANNEL_MASK, DefaultChannelMask(format.channels), mask},
    };
    for (const auto& field : fields) {
        UINT32 value = 0;
        hr = Uint32Or(type, *field.key, field.absent, &value);
        if (FAILED(hr)) return hr;
        // A mask of 0 names no positions: a converter's way of writing no mask.
        if (field.key == &MF_MT_AUDIO_CHANNEL_MASK && value == 0) value = field.absent;
        // The first difference settles the answer, so later fields are not read.
        if (value != field.expected) return S_OK;
    }
    *matches = true;
    return S_OK;
}

// The default covers OUTPUT_PCM16, so a new kind needs its own case here, as it does in FormatOf
// and SubtypeOf.
uint32_t EnginePcmFormat(OutputKind kind) {
    switch (kind) {
        case OUTPUT_NATIVE: return PCM_FORMAT_LEFT_JUSTIFIED;
        case OUTPUT_FLOAT: return PCM_FORMAT_FLOAT;
        default: return PCM_FORMAT_S16;
    }
}
