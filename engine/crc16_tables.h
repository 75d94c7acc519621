// The tables of the frame CRC-16 (polynomial 0x8005, MSB first, initial value 0) and
// its step over eight bytes, for the bit reader and for the loops of the kernel sets.
// The step has internal linkage: kernel files built for other instruction sets include
// it too, and nothing compiled there may be shared with the rest of the engine.
#pragma once

#include <cstdint>
#include <cstring>

// The CRC of each single byte from a zero register.
extern const uint16_t Crc16Table[256];

// values[k][i]: the CRC of byte i followed by k + 1 zero bytes, so that the bytes of a
// group are looked up independently and the results XORed.
struct Crc16Slices {
    uint16_t values[7][256];
};
extern const Crc16Slices CRC16_SLICE_TABLE;

namespace {

// The CRC-16 register crc after the 8 bytes at p. Only the lookups of the first two
// bytes wait for crc; the other six go ahead of it.
inline uint32_t Crc16Fold8(uint32_t crc, const uint8_t* p) {
    uint32_t words[2];
    std::memcpy(words, p, sizeof words);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    words[0] = __builtin_bswap32(words[0]);
    words[1] = __builtin_bswap32(words[1]);
#endif
    const uint32_t high = words[0], low = words[1];
    const Crc16Slices& t = CRC16_SLICE_TABLE;
    const uint32_t ahead = t.values[4][(high >> 8) & 0xFFu] ^ t.values[3][high & 0xFFu] ^
                           t.values[2][low >> 24] ^ t.values[1][(low >> 16) & 0xFFu] ^
                           t.values[0][(low >> 8) & 0xFFu] ^ Crc16Table[low & 0xFFu];
    const uint32_t top = (high >> 16) ^ (crc & 0xFFFFu);
    return static_cast<uint32_t>(t.values[6][top >> 8]) ^ t.values[5][top & 0xFFu] ^ ahead;
}

}  // namespace
