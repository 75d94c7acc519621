// The tables of the frame CRC-16 (polynomial 0x8005, MSB first, initial value 0):
// declarations only, for the bit reader and for the loops of the kernel sets.
#pragma once

#include <cstdint>

// The CRC of each single byte from a zero register.
extern const uint16_t Crc16Table[256];

// values[k][i]: the CRC of byte i followed by k + 1 zero bytes, so that the bytes of a
// group are looked up independently and the results XORed.
struct Crc16Slices {
    uint16_t values[7][256];
};
extern const Crc16Slices CRC16_SLICE_TABLE;
