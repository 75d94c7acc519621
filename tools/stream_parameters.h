// The channel count, rate and depth a decode follows: STREAMINFO's, unless it is
// missing or contradicts the first frame's header, whose values then hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flac_container.h"
#include "frame_decoder.h"

struct StreamParameters {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    // From STREAMINFO; 0 when unknown.
    uint64_t totalSamples = 0;
};

StreamParameters ResolveStreamParameters(const ContainerLayout& container, const FrameHeader& firstFrame,
                                         std::vector<std::string>& warnings);
