// One media sample from a run of whole frames: the frames' bytes in one buffer, the
// time and duration of their samples on the source's clock, a clean point (every FLAC
// frame decodes on its own), the discontinuity mark and the request's token.
#pragma once

#include "platform_api.h"

#include "flac_frame_supplier.h"

HRESULT CreateFrameSample(const FlacFrameRun& run, uint32_t sampleRate, bool discontinuity,
                          IUnknown* token, IMFSample** sample);
