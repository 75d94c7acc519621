// Media types made with the platform's own functions, as a pipeline makes them.
#pragma once

#include "platform_api.h"

#include <cstdint>
#include <vector>

#include "com_ptr.h"

// A type initialised from a wave format (MFCreateMediaType + MFInitMediaTypeFromWaveFormatEx).
com_ptr<IMFMediaType> TypeFromWaveFormat(const WAVEFORMATEX& format, UINT32 size);

// The wave format a FLAC input type is made from: extensible, with the given SubFormat.
WAVEFORMATEXTENSIBLE ExtensibleFormat(UINT32 channels, UINT32 rate, const GUID& subFormat);

// The FLAC input type of a stream, with its STREAMINFO in MF_MT_USER_DATA (if any).
com_ptr<IMFMediaType> FlacInputType(UINT32 channels, UINT32 rate,
                                    const std::vector<uint8_t>& streamInfo = {});

// The 34 bytes of a STREAMINFO block for a stream of this shape (block sizes 4096, the
// other fields unknown).
std::vector<uint8_t> StreamInfoOf(UINT32 channels, UINT32 rate, UINT32 bits);

// An input type of Windows 10's FLAC subtype, MFAudioFormat_FLAC, as a source builds it:
// the major type, the subtype, the counts and STREAMINFO, attribute by attribute.
com_ptr<IMFMediaType> StandardFlacInputType(UINT32 channels, UINT32 rate,
                                            const std::vector<uint8_t>& streamInfo);

// Sets the FLAC input type and the offered output type; S_OK or the first failure.
HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate,
                      const std::vector<uint8_t>& streamInfo = {});
