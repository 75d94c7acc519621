// Drives an IMFTransform as a media pipeline does: the FLAC input type, the offered
// output type, begin-streaming, one input sample per piece of the stream (offered
// again after ProcessOutput while the transform is not accepting), ProcessOutput into
// fresh 262,144-byte samples until it needs more input, and a drain at the end. Where
// the stream changes format (MF_E_TRANSFORM_STREAM_CHANGE) the first offer is set again
// and the output goes on in the new format, with a warning. Output times and durations
// are checked for continuity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "input_wave_format.h"
#include "pcm_format.h"
#include "platform_api.h"

constexpr uint32_t TRANSFORM_OUTPUT_SAMPLE_BYTES = 262144;

struct TransformTimeline {
    uint64_t outputSamples = 0;
    uint64_t outputBytes = 0;
    int64_t firstTime = 0;
    int64_t durationSum = 0;
    // Output samples whose time is not the previous time plus the previous duration.
    uint64_t discontinuities = 0;
    // The duration of the output at the byte rates of its output types, in 100 ns.
    double exactDuration = 0;
    uint64_t formatChanges = 0;
};

// layout: the 16-bit output the stream should give (channels and rate of the input type);
// streamInfo: STREAMINFO for the input type's MF_MT_USER_DATA (empty: none).
TransformTimeline RunTransformDecode(IMFTransform* transform, ByteSource& source, uint32_t chunkBytes,
                                     const PcmLayout& layout, PcmSink& sink,
                                     std::vector<std::string>& warnings,
                                     const std::vector<uint8_t>& streamInfo = {});
