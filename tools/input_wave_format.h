// The input media type a host offers the decoder: a 16-bit extensible wave format whose
// SubFormat names the stream's coding (FLAC for real input), and the stream's STREAMINFO
// in MF_MT_USER_DATA.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform_api.h"

#include "flac_subformat.h"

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

// Makes `type` the input type of a stream: the wave format, and STREAMINFO in
// MF_MT_USER_DATA, where the decoder finds the rate and depth of frames that defer to it
// and the largest frame (the depth in the wave format says nothing: hosts write 16
// there whatever the stream holds). streamInfo may be the 34 bytes of the block, the
// block with its 4-byte header, or "fLaC" and the metadata blocks, STREAMINFO first;
// null or 0 bytes leave MF_MT_USER_DATA unset.
inline HRESULT InitInputMediaType(IMFMediaType* type, const WAVEFORMATEXTENSIBLE& format,
                                  const uint8_t* streamInfo, uint32_t streamInfoBytes) {
    HRESULT hr = MFInitMediaTypeFromWaveFormatEx(type, &format.Format, sizeof format);
    if (SUCCEEDED(hr) && streamInfo != nullptr && streamInfoBytes != 0)
        hr = type->SetBlob(MF_MT_USER_DATA, streamInfo, streamInfoBytes);
    return hr;
}
