/*
 * Computes the two FLAC checksums one bit at a time, without lookup tables.
 */
#include "flac_crc.h"

namespace flac_writer {

uint8_t HeaderCrc8(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return static_cast<uint8_t>(crc);
}

uint16_t FrameCrc16(const uint8_t* data, size_t size, uint16_t initial) {
    uint32_t crc = initial;
    for (size_t i = 0; i < size; ++i) {
        // The byte enters at the top of the 16-bit register, so that its most significant bit is
        // reduced first.
        crc ^= uint32_t{data[i]} << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

}  // namespace flac_writer
