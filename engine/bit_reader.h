// Big-endian, word-wise bit reader over a window of compressed bytes, with the
// running frame CRC-16. One reader serves every frame of a decode call.
//
// The reader loads the window as 32-bit words: a first load of 1 to 4 bytes brings
// the position to a 4-byte-aligned address, then whole aligned words follow, with
// one word of look-ahead in nextWord. The last 1 to 3 bytes of a window whose end is
// not word-aligned are packed once into tailWord. Past the data the reader delivers
// zero bits and raises atEnd; it never touches a byte outside the window.
//
// The hot reads are inline so that the subframe decoder can call them (or work on
// currentWord / bitsLeft / nextWord directly and call BitReaderRefill) without a call.
#pragma once

#include <cstdint>
#include <cstring>

#include "crc16_tables.h"
#include "frame_decoder.h"

struct BitReader {
    uint32_t currentWord;    // its unread bits are its low bitsLeft bits, most significant first
    uint32_t nextWord;       // the following word, fetched ahead
    uint32_t tailWord;       // the window's last 1 to 3 bytes when its end is not word-aligned
    uint32_t crc16;          // the CRC-16 register
    uint32_t crcFoldedBits;  // top bits of currentWord already in crc16 (or before the seed)
    int16_t bitsLeft;        // 1..32 while data lasts, 0 at the end, -1 after a read past it
    uint16_t atEnd;          // end of data; callers test it directly
    // Offset from windowStart of the next word to fetch. Near the end it runs a few
    // bytes past the window length; kept as an offset so no pointer leaves the window.
    uint32_t nextOffset;
    uint32_t windowLength;
    const uint8_t* windowStart;
    const uint8_t* windowEnd;
};

// The longest window a reader takes: its length in bits, and the few words of
// look-ahead past it, must fit in 32 bits.
constexpr uint32_t BIT_READER_MAX_LENGTH = 0x1FFFFF00u;

// The CRC-16 of the frame (crc16_tables.h).

// 0, or -1 for a null reader or pointer, a zero length or one above
// BIT_READER_MAX_LENGTH (the record is then left untouched).
int BitReaderInit(BitReader* reader, const uint8_t* data, uint32_t length);

// Moves to the next word after a read of n bits that used up currentWord exactly or
// needed bits beyond it; bitsLeft still holds its value from before that read.
void BitReaderRefill(BitReader* reader, uint32_t n);

void BitReaderAlignToByte(BitReader* reader);
uint32_t BitReaderCrc16(BitReader* reader);
void BitReaderSeedCrc16(BitReader* reader, uint16_t value);

// One CRC-16 byte step.
inline uint32_t Crc16Step(uint32_t crc, uint32_t byte) {
    return ((crc & 0xFFu) << 8) ^ Crc16Table[((crc >> 8) ^ byte) & 0xFFu];
}

// The big-endian 32-bit word at p (4 readable bytes).
inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
#if defined(__GNUC__) || defined(__clang__)
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
#else
    word = ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
#endif
    return word;
}

// The CRC-16 register crc after the count bytes at data.
uint32_t Crc16Bytes(uint32_t crc, const uint8_t* data, uint32_t count);

// The window offset of the first byte the reader's CRC-16 does not hold yet, for a
// reader past the window's first word.
inline uint32_t BitReaderCrcFrontier(const BitReader* reader) {
    return reader->nextOffset - 8 + reader->crcFoldedBits / 8;
}

// Moves the reader forward to bit `position` of its window as reads of the bits in
// between would have left it: for a caller that has read them from the window's bytes
// itself, and has taken the CRC-16 on to crc over the bytes before window offset
// crcFrontier (not past the word that holds position). The reader must be past the
// window's first word, not at its end, and the word holding `position` and the one after
// it must lie whole in the window. lazyWordEnd: the last of those bits was taken by
// BitReaderReadBit, which does not move to the next word at a word's end.
// crc16 takes the CRC-16 on over the bytes passed (the decoder's kernel).
void BitReaderSkipTo(BitReader* reader, uint32_t position, bool lazyWordEnd, uint32_t crc,
                     uint32_t crcFrontier, Crc16Function crc16);

// The low n bits set (n from 0 to 32).
inline uint32_t LowBitMask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// The next n bits (0 to 32) as an unsigned value, the first bit read most significant.
inline uint32_t BitReaderReadBits(BitReader* reader, uint32_t n) {
    const int32_t left = reader->bitsLeft;
    if (left < 0 || n == 0) return 0;
    const uint32_t have = static_cast<uint32_t>(left);
    if (n < have) {
        reader->bitsLeft = static_cast<int16_t>(left - static_cast<int32_t>(n));
        return (reader->currentWord >> (have - n)) & LowBitMask(n);
    }
    uint32_t value;
    if (n == have) {
        value = reader->currentWord & LowBitMask(n);
    } else if (have == 0) {
        value = reader->nextWord >> (32 - n);
    } else {
        const uint32_t rest = n - have;  // 1..31
        value = ((reader->currentWord & LowBitMask(have)) << rest) | (reader->nextWord >> (32 - rest));
    }
    BitReaderRefill(reader, n);
    return value;
}

// The next n bits (0 to 32) as a two's-complement number.
inline int32_t BitReaderReadSigned(BitReader* reader, uint32_t n) {
    if (n == 0) return 0;
    const uint32_t bits = BitReaderReadBits(reader, n);
    if (n >= 32) return static_cast<int32_t>(bits);
    const uint32_t sign = 1u << (n - 1);
    // (bits ^ sign) - sign sign-extends in unsigned arithmetic; the conversion is defined.
    return static_cast<int32_t>((bits ^ sign) - sign);
}

// The next n bits (0 to 64) as a two's-complement number: samples of the 33-bit side
// channel of 32-bit stereo.
inline int64_t BitReaderReadSigned64(BitReader* reader, uint32_t n) {
    if (n <= 32) return BitReaderReadSigned(reader, n);
    const uint64_t high = BitReaderReadBits(reader, n - 32);
    const uint64_t bits = (high << 32) | BitReaderReadBits(reader, 32);
    const uint64_t sign = uint64_t{1} << (n - 1);
    return static_cast<int64_t>((bits ^ sign) - sign);
}

// The next bit; refills only when the bit is needed.
inline uint32_t BitReaderReadBit(BitReader* reader) {
    const int32_t left = reader->bitsLeft;
    if (left > 0) {
        reader->bitsLeft = static_cast<int16_t>(left - 1);
        return (reader->currentWord >> (left - 1)) & 1u;
    }
    if (left < 0) return 0;
    const uint32_t bit = reader->nextWord >> 31;
    BitReaderRefill(reader, 1);
    return bit;
}

// Counts the zero bits before the next one bit (which is consumed). Returns
// DECODE_OK, or DECODE_NEED_DATA when the end of the data stops the count. A word is
// scanned at a time; the result equals reading bit by bit with an end test before each
// bit.
int BitReaderReadUnaryWide(BitReader* reader, uint32_t* count);

inline int BitReaderReadUnary(BitReader* reader, uint32_t* count) {
    const int32_t left = reader->bitsLeft;
    if (!reader->atEnd && left > 0) {
        const uint32_t bits = reader->currentWord << (32 - left);  // unread bits at the top
        if (bits != 0) {
            const uint32_t zeros = static_cast<uint32_t>(__builtin_clz(bits));
            reader->bitsLeft = static_cast<int16_t>(left - static_cast<int32_t>(zeros) - 1);
            *count = zeros;
            return DECODE_OK;
        }
    }
    return BitReaderReadUnaryWide(reader, count);
}

// Bits consumed since windowStart, at most the window's bits. Raises atEnd when the
// position has reached the end of the window.
inline uint32_t BitReaderBitsConsumed(BitReader* reader) {
    const uint32_t consumed =
        8u * reader->nextOffset - 32u - static_cast<uint32_t>(static_cast<int32_t>(reader->bitsLeft));
    const uint32_t total = 8u * reader->windowLength;
    if (consumed < total) return consumed;
    reader->atEnd = 1;
    return total;
}

// Bits of the window not yet consumed (raising atEnd at the window's end).
inline uint64_t BitReaderBitsLeft(BitReader* reader) {
    return 8ull * reader->windowLength - BitReaderBitsConsumed(reader);
}

// True when no real input is left: atEnd is set or the position has reached the end
// of the window. The zero bits delivered past the data never count as input.
inline bool BitReaderExhausted(BitReader* reader) {
    return reader->atEnd || BitReaderBitsConsumed(reader) == 8u * reader->windowLength;
}
