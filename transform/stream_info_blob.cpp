/*
 * Turns a host's blob into four decoder fields by first settling where the 34 STREAMINFO bytes
 * start, then unpacking them. Size checks come before the header and field reads, because the
 * helpers take bare pointers and check no length.
 */
#include "stream_info_blob.h"

namespace {

constexpr uint32_t BLOCK_HEADER_BYTES = 4;
constexpr uint32_t MARKER_BYTES = 4;
constexpr uint32_t STREAM_INFO_TYPE = 0;

// At most 4 bytes fit; with more, the earliest would be shifted out.
uint32_t BigEndian(const uint8_t* bytes, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// A metadata block header (RFC 9639): last-block flag (1), type (7), length (24).
bool IsStreamInfoHeader(const uint8_t* header) {
    // The mask drops the last-block flag, so first bytes 0x00 and 0x80 both pass.
    return (header[0] & 0x7Fu) == STREAM_INFO_TYPE && BigEndian(header + 1, 3) == STREAM_INFO_BYTES;
}

// STREAMINFO (RFC 9639): minimum and maximum block size (16 each), minimum and maximum
// frame size (24 each, 0 unknown), sample rate (20), channels - 1 (3), bits per sample
// - 1 (5), total samples (36), MD5 (128).
bool ParseStreamInfo(const uint8_t* bytes, StreamInfoFields* info) {
    // For example, 0x0AC442F0 gives 44100 Hz, 2 channels and 16 bits; the lowest 4 bits belong to
    // total samples.
    const uint32_t packed = BigEndian(bytes + 10, 4);
    const uint32_t bits = ((packed >> 4) & 0x1Fu) + 1;
    // Five bits plus one cannot exceed 32, so only the lower limit needs a test.
    if (bits < 4) return false;
    info->maxFrameBytes = BigEndian(bytes + 7, 3);
    info->sampleRate = packed >> 12;
    info->channels = ((packed >> 9) & 0x7u) + 1;
    info->bitsPerSample = bits;
    return true;
}

}  // namespace

bool ReadStreamInfoBlob(const uint8_t* data, uint32_t size, StreamInfoFields* info) {
    *info = StreamInfoFields{0, 0, 0, 0};
    if (!data) return false;
    const uint8_t* block = nullptr;
    const bool marked =
        size >= MARKER_BYTES && data[0] == 'f' && data[1] == 'L' && data[2] == 'a' && data[3] == 'C';
    // A marked blob never falls through to the bare layout, even at exactly 34 bytes.
    if (marked) {
        if (size >= MARKER_BYTES + BLOCK_HEADER_BYTES + STREAM_INFO_BYTES &&
            IsStreamInfoHeader(data + MARKER_BYTES))
            block = data + MARKER_BYTES + BLOCK_HEADER_BYTES;
    } else if (size >= BLOCK_HEADER_BYTES + STREAM_INFO_BYTES && IsStreamInfoHeader(data)) {
        block = data + BLOCK_HEADER_BYTES;
    } else if (size == STREAM_INFO_BYTES) {
        block = data;
    }
    if (!block || !ParseStreamInfo(block, info)) {
        *info = StreamInfoFields{0, 0, 0, 0};
        return false;
    }
    return true;
}
