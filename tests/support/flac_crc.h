// The CRCs of FLAC frames as the test stream writer computes them, bit by bit: CRC-8 of
// the frame header and CRC-16 of the whole frame. Free of the rest of the writer (no
// MD5, no test framework), for the Windows harness too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flac_writer {

// CRC-8, polynomial 0x07, initial value 0.
uint8_t HeaderCrc8(const uint8_t* data, size_t size);
// CRC-16, polynomial 0x8005, initial value 0, most significant bit first; `initial` continues
// the CRC of the bytes before data.
uint16_t FrameCrc16(const uint8_t* data, size_t size, uint16_t initial = 0);

}  // namespace flac_writer
