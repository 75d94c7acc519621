// The STREAMINFO metadata block: the stream's block and frame size limits, rate,
// channels, depth, sample count and MD5. One record serves the container, the tools
// and the test stream writer.
#pragma once

#include <cstdint>

constexpr uint32_t STREAMINFO_BYTES = 34;

struct StreamInfo {
    // The block as read, for a decoder that takes STREAMINFO whole.
    uint8_t bytes[STREAMINFO_BYTES] = {};
    uint32_t minBlockSize = 0;
    uint32_t maxBlockSize = 0;
    uint32_t minFrameSize = 0;
    uint32_t maxFrameSize = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    // 0 when unknown.
    uint64_t totalSamples = 0;
    uint8_t md5[16] = {};
};

// Parses the 34 bytes of a STREAMINFO block.
void ParseStreamInfo(const uint8_t* bytes, StreamInfo* info);

// False when the encoder left the MD5 all zeros.
bool StreamInfoHasMd5(const StreamInfo& info);
