// The wave format a host puts in the input media type it offers the decoder: 16-bit
// extensible audio whose SubFormat names the stream's coding (FLAC for real input).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform_api.h"

// {666C6163-767A-494D-B478-F29D25DC9037}: the SubFormat that names FLAC input.
constexpr GUID FLAC_INPUT_SUBFORMAT = {
    0x666C6163, 0x767A, 0x494D, {0xB4, 0x78, 0xF2, 0x9D, 0x25, 0xDC, 0x90, 0x37}};

inline WAVEFORMATEXTENSIBLE InputWaveFormat(uint32_t channels, uint32_t sampleRate,
                                            const GUID& subFormat, DWORD channelMask = 0) {
    WAVEFORMATEXTENSIBLE format;
    std::memset(&format, 0, sizeof format);
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = static_cast<WORD>(channels);
    format.Format.nSamplesPerSec = sampleRate;
    format.Format.wBitsPerSample = 16;
    format.Format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.Format.nAvgBytesPerSec = sampleRate * channels * 2;
    format.Format.cbSize = sizeof format - sizeof format.Format;
    format.Samples.wValidBitsPerSample = 16;
    format.dwChannelMask = channelMask;
    format.SubFormat = subFormat;
    return format;
}
