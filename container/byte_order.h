// Multi-byte fields of the container: big-endian in FLAC's own blocks, little-endian
// in VORBIS_COMMENT.
#pragma once

#include <cstdint>

// The count (1 to 4) bytes at bytes, most significant first.
inline uint32_t ReadBigEndian(const uint8_t* bytes, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

inline uint64_t ReadBigEndian64(const uint8_t* bytes) {
    return (static_cast<uint64_t>(ReadBigEndian(bytes, 4)) << 32) | ReadBigEndian(bytes + 4, 4);
}

inline uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
