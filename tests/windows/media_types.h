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

// Sets the FLAC input type and the offered output type; S_OK or the first failure.
HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate,
                      const std::vector<uint8_t>& streamInfo = {});
