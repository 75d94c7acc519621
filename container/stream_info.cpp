/*
 * Unpacks big-endian STREAMINFO bytes into a StreamInfo record, keeping a raw copy beside the
 * parsed fields.
 */
#include "stream_info.h"

#include "byte_order.h"

void ParseStreamInfo(const uint8_t* bytes, StreamInfo* info) {
    for (uint32_t i = 0; i < STREAMINFO_BYTES; ++i) info->bytes[i] = bytes[i];
    info->minBlockSize = ReadBigEndian(bytes, 2);
    info->maxBlockSize = ReadBigEndian(bytes + 2, 2);
    info->minFrameSize = ReadBigEndian(bytes + 4, 3);
    info->maxFrameSize = ReadBigEndian(bytes + 7, 3);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples.
    const uint32_t packed = ReadBigEndian(bytes + 10, 4);
    // For example, packed 0x0AC442F0 gives 44100 Hz, 2 channels and 16 bits.
    info->sampleRate = packed >> 12;
    info->channels = ((packed >> 9) & 7) + 1;
    info->bitsPerSample = ((packed >> 4) & 31) + 1;
    // The count's top four bits are widened before the shift, since shifting a 32-bit value by 32
    // is undefined.
    info->totalSamples = (static_cast<uint64_t>(packed & 15) << 32) | ReadBigEndian(bytes + 14, 4);
    for (uint32_t i = 0; i < 16; ++i) info->md5[i] = bytes[18 + i];
}

bool StreamInfoHasMd5(const StreamInfo& info) {
    for (uint8_t byte : info.md5) {
        if (byte != 0) return true;
    }
    return false;
}
