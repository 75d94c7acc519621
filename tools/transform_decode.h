// The transform fed the stream's bytes directly, as a pipeline without our media source
// would: the FLAC input type made from the stream's shape and STREAMINFO, then one input
// sample per piece of the stream (the first one timed 0), into the TransformStreaming.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "input_wave_format.h"
#include "pcm_format.h"
#include "platform_api.h"
#include "transform_streaming.h"

// layout: the 16-bit output the stream should give (channels and rate of the input type);
// streamInfo: STREAMINFO for the input type's MF_MT_USER_DATA (empty: none).
TransformTimeline RunTransformDecode(IMFTransform* transform, ByteSource& source, uint32_t chunkBytes,
                                     const PcmLayout& layout, PcmSink& sink,
                                     std::vector<std::string>& warnings,
                                     const std::vector<uint8_t>& streamInfo = {});
