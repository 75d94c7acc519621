// The tables of the frame CRC-16 (polynomial 0x8005, MSB first, initial value 0) and
// its steps over eight and sixteen bytes, for the bit reader and for the loops of the
// kernel sets.
// The steps have internal linkage: kernel files built for other instruction sets include
// it too, and nothing compiled there may be shared with the rest of the engine.
#pragma once

#include <cstdint>
#include <cstring>

// The CRC of each single byte from a zero register.
extern const uint16_t Crc16Table[256];

// values[k][i]: the CRC of byte i followed by k + 1 zero bytes, so that the bytes of a
// group (8 or 16) are looked up independently and the results XORed.
struct Crc16Slices {
    uint16_t values[15][256];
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

// The same over the 16 bytes at p, for long runs of bytes: the chain through crc is as
// long as for 8 bytes, so twice the bytes go by per step.
inline uint32_t Crc16Fold16(uint32_t crc, const uint8_t* p) {
    uint32_t w[4];
    std::memcpy(w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (uint32_t& word : w) word = __builtin_bswap32(word);
#endif
    const Crc16Slices& t = CRC16_SLICE_TABLE;
    // Byte j of the 16 goes through values[14 - j], the last through Crc16Table.
    const uint32_t ahead =
        t.values[12][(w[0] >> 8) & 0xFFu] ^ t.values[11][w[0] & 0xFFu] ^ t.values[10][w[1] >> 24] ^
        t.values[9][(w[1] >> 16) & 0xFFu] ^ t.values[8][(w[1] >> 8) & 0xFFu] ^
        t.values[7][w[1] & 0xFFu] ^ t.values[6][w[2] >> 24] ^ t.values[5][(w[2] >> 16) & 0xFFu] ^
        t.values[4][(w[2] >> 8) & 0xFFu] ^ t.values[3][w[2] & 0xFFu] ^ t.values[2][w[3] >> 24] ^
        t.values[1][(w[3] >> 16) & 0xFFu] ^ t.values[0][(w[3] >> 8) & 0xFFu] ^ Crc16Table[w[3] & 0xFFu];
    const uint32_t top = (w[0] >> 16) ^ (crc & 0xFFFFu);
    return static_cast<uint32_t>(t.values[14][top >> 8]) ^ t.values[13][top & 0xFFu] ^ ahead;
}

}  // namespace
