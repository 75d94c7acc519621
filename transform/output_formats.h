// The output formats the transform offers for a stream: 16-bit PCM, PCM at the stream's
// depth and 32-bit float; their media types, and which of them a proposed type is.
#pragma once

#include <cstdint>

#include "platform_api.h"

// What the decoded stream holds: its channel count and rate, its depth (0 while not
// known: an input type without STREAMINFO), and the channel mask its input type carries
// (0: none, FLAC's order for the channel count).
struct StreamShape {
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channelMask;
};

enum OutputKind : uint32_t {
    // Signed 16-bit PCM, every depth left-justified to 16 bits (lower bits dropped).
    OUTPUT_PCM16 = 0,
    // PCM at the stream's depth (above 16 bits): 17 to 24 bits in 3 bytes, 25 to 32 in 4,
    // left-justified, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE the depth.
    OUTPUT_NATIVE = 1,
    // 32-bit float, each sample divided by 2^(depth - 1).
    OUTPUT_FLOAT = 2,
    OUTPUT_KIND_COUNT = 3,
};

// One output format: a kind of output for a stream shape, with its wave format's fields.
struct OutputFormat {
    OutputKind kind;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t containerBits;
    uint32_t validBits;
    uint32_t blockAlign;
    uint32_t bytesPerSecond;
    // The channel mask its type carries; 0 for 1 and 2 channels, whose types carry none.
    uint32_t channelMask;
    // The depth the samples must have: the stream's for native and float output (0 while
    // not known: any), 0 for 16-bit output, which takes every depth.
    uint32_t sourceBits;
};

// The kinds offered for a shape in the order of the offers: the preferred kind first
// (when offered), then 16-bit PCM, native depth (only above 16 bits), float.
struct OfferedKinds {
    OutputKind kinds[OUTPUT_KIND_COUNT];
    uint32_t count;
};
OfferedKinds OffersFor(const StreamShape& shape, OutputKind preferred);

OutputFormat FormatOf(OutputKind kind, const StreamShape& shape);

// Every field equal: frames of one format's shape fit the other's output.
bool SameFormat(const OutputFormat& a, const OutputFormat& b);

// The media type of a format: made from its wave format with MFInitMediaTypeFromWaveFormatEx
// (plain WAVEFORMATEX for 16-bit PCM and float on 1 or 2 channels, WAVEFORMATEXTENSIBLE
// otherwise), and MF_MT_ALL_SAMPLES_INDEPENDENT.
HRESULT CreateOutputType(const OutputFormat& format, IMFMediaType** type);

// Whether a proposed type describes the format: major type, subtype, channels, rate,
// bits, block alignment and byte rate present and equal; valid bits and channel mask
// equal where present and otherwise equal to their defaults (the container's bits, FLAC's
// order; so is a mask of 0). Other attributes do not matter. Failures to read the type
// are returned.
HRESULT TypeHasFormat(IMFMediaType* type, const OutputFormat& format, bool* matches);

// The engine's PCM_FORMAT_ value for a kind of output.
uint32_t EnginePcmFormat(OutputKind kind);
