// STREAMINFO as a host hands it to the decoder in the input type's MF_MT_USER_DATA.
// Portable and freestanding: no allocation, no C runtime.
#pragma once

#include <cstdint>

// The STREAMINFO fields the decoder uses; 0 where the stream does not say.
struct StreamInfoFields {
    uint32_t maxFrameBytes;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
};

// The bytes of a STREAMINFO block.
constexpr uint32_t STREAM_INFO_BYTES = 34;

// Reads STREAMINFO from a blob in any of three layouts: the 34 bytes alone; the block
// with its 4-byte metadata block header (type 0, length 34), 38 bytes or more; or "fLaC"
// and the metadata blocks, STREAMINFO first. False when the blob holds none of them or
// its depth lies outside 4..32 bits; *info is then all zeros.
bool ReadStreamInfoBlob(const uint8_t* data, uint32_t size, StreamInfoFields* info);
