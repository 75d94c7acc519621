/*
 * Reads a byte window as a big-endian bit stream, one 32-bit word at a time, and keeps a CRC-16 of
 * the bytes passed. The unread bits are the low bitsLeft bits of currentWord; nextWord follows it
 * and ends at nextOffset. BitReaderRefill folds the used word into the CRC and moves on, while
 * BitReaderCrc16 folds the consumed part of the current word early, with crcFoldedBits marking
 * what is done.
 */
#include "bit_reader.h"

#include "frame_decoder.h"
#include "kernel_table.h"

namespace {

// Byte 1 shifts up to 0x8000 in seven steps, and the eighth brings in the polynomial, giving
// 0x8005.
constexpr uint16_t Crc16Entry(uint32_t byte) {
    uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x8005u) : (crc << 1);
    }
    return static_cast<uint16_t>(crc & 0xFFFFu);
}

struct Crc16Entries {
    uint16_t values[256];
};

constexpr Crc16Entries MakeCrc16Table() {
    Crc16Entries table{};
    for (uint32_t i = 0; i < 256; ++i) table.values[i] = Crc16Entry(i);
    return table;
}

constexpr Crc16Entries CRC16_ENTRIES = MakeCrc16Table();
static_assert(CRC16_ENTRIES.values[1] == 0x8005, "CRC-16 polynomial");

// values[k][i] is the CRC of byte i followed by k + 1 zero bytes: each step pushes one more zero
// byte through the byte table. Lookups for several bytes can then be combined with XOR.
constexpr Crc16Slices MakeCrc16Slices() {
    Crc16Slices slices{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = CRC16_ENTRIES.values[i];
        for (int k = 0; k < 15; ++k) {
            crc = ((crc & 0xFFu) << 8) ^ CRC16_ENTRIES.values[crc >> 8];
            slices.values[k][i] = static_cast<uint16_t>(crc);
        }
    }
    return slices;
}

// The bytes at p packed from bit 31 down, zero below (count 0 to 4).
uint32_t PackHigh(const uint8_t* p, uint32_t count) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < count; ++i) word |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
    return word;
}

// The bytes at p as a big-endian number in the low 8 * count bits (count 1 to 4).
uint32_t PackLow(const uint8_t* p, uint32_t count) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < count; ++i) word = (word << 8) | p[i];
    return word;
}

// Folds the bytes of word below its top crcFoldedBits bits into the CRC.
void FoldWord(BitReader* reader, uint32_t word) {
    uint32_t crc = reader->crc16;
    switch (reader->crcFoldedBits) {
        case 0: {
            // The register overlaps the word's first two bytes. The first byte has three after it
            // and so uses values[2]; the last has none and uses the plain table.
            const uint32_t x = word ^ (crc << 16);  // crc is 16 bits
            crc = static_cast<uint32_t>(CRC16_SLICE_TABLE.values[2][x >> 24]) ^
                  CRC16_SLICE_TABLE.values[1][(x >> 16) & 0xFFu] ^
                  CRC16_SLICE_TABLE.values[0][(x >> 8) & 0xFFu] ^ Crc16Table[x & 0xFFu];
            break;
        }
        // Bytes already folded are skipped: with 16 bits done, only the low two bytes go in.
        case 8: crc = Crc16Step(crc, (word >> 16) & 0xFFu); [[fallthrough]];
        case 16: crc = Crc16Step(crc, (word >> 8) & 0xFFu); [[fallthrough]];
        case 24: crc = Crc16Step(crc, word & 0xFFu); break;
        default: break;
    }
    reader->crc16 = crc;
    reader->crcFoldedBits = 0;
}

}  // namespace

extern const uint16_t Crc16Table[256];
const uint16_t Crc16Table[256] = {
#define KV_ROW(i)                                                                              \
    CRC16_ENTRIES.values[i], CRC16_ENTRIES.values[i + 1], CRC16_ENTRIES.values[i + 2],         \
        CRC16_ENTRIES.values[i + 3], CRC16_ENTRIES.values[i + 4], CRC16_ENTRIES.values[i + 5], \
        CRC16_ENTRIES.values[i + 6], CRC16_ENTRIES.values[i + 7]
    KV_ROW(0),   KV_ROW(8),   KV_ROW(16),  KV_ROW(24),  KV_ROW(32),  KV_ROW(40),  KV_ROW(48),
    KV_ROW(56),  KV_ROW(64),  KV_ROW(72),  KV_ROW(80),  KV_ROW(88),  KV_ROW(96),  KV_ROW(104),
    KV_ROW(112), KV_ROW(120), KV_ROW(128), KV_ROW(136), KV_ROW(144), KV_ROW(152), KV_ROW(160),
    KV_ROW(168), KV_ROW(176), KV_ROW(184), KV_ROW(192), KV_ROW(200), KV_ROW(208), KV_ROW(216),
    KV_ROW(224), KV_ROW(232), KV_ROW(240), KV_ROW(248),
#undef KV_ROW
};

int BitReaderInit(BitReader* reader, const uint8_t* data, uint32_t length) {
    if (!reader || !data || length == 0 || length > BIT_READER_MAX_LENGTH) return -1;
    reader->windowStart = data;
    reader->windowEnd = data + length;
    reader->windowLength = length;
    reader->crc16 = 0;
    reader->crcFoldedBits = 0;
    reader->atEnd = 0;
    reader->tailWord = 0;
    if (length >= 8) {
        // Bring the position to a 4-byte-aligned address with the first load.
        const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data) & 3u);
        const uint32_t first = 4 - misalignment;
        // The missing top bytes are zero and leave a CRC of 0 unchanged, so FoldWord can take this
        // short word whole. An address one past a boundary loads 3 bytes here, and data + 3 is
        // aligned.
        reader->currentWord = PackLow(data, first);
        reader->bitsLeft = static_cast<int16_t>(8 * first);
        reader->nextWord = LoadBigEndian32(data + first);
        reader->nextOffset = first + 4;
        // Bytes after the last whole word: length 10 at an aligned address leaves (10 - 4 - 4) & 3
        // = 2.
        const uint32_t tail = (length - first - 4) & 3u;
        if (tail != 0) reader->tailWord = PackHigh(data + length - tail, tail);
    } else if (length > 4) {
        reader->currentWord = LoadBigEndian32(data);
        reader->bitsLeft = 32;
        reader->nextWord = PackHigh(data + 4, length - 4);
        reader->nextOffset = 8;
    } else {
        reader->currentWord = PackLow(data, length);
        reader->bitsLeft = static_cast<int16_t>(8 * length);
        reader->nextWord = 0;
        // nextWord already is the zero word past the data, so this offset makes the first refill
        // report the end.
        reader->nextOffset = length + 4;
    }
    return 0;
}

// Moves to the next word while consuming n bits, which must use up the current one. With 5 bits
// left and n = 12, 7 come from the new word, leaving 5 + 32 - 12 = 25.
void BitReaderRefill(BitReader* reader, uint32_t n) {
    FoldWord(reader, reader->currentWord);
    reader->currentWord = reader->nextWord;
    if (reader->atEnd) {
        // A further refill after the end is marked by a negative count.
        reader->bitsLeft = -1;
        reader->nextWord = 0;
        return;
    }
    const uint32_t offset = reader->nextOffset;
    const uint32_t length = reader->windowLength;
    if (offset + 4 <= length) {
        reader->nextWord = LoadBigEndian32(reader->windowStart + offset);
    } else if (offset < length) {
        // For 10 aligned bytes, successive refills take the tail at offset 8, zeros at 12, and set
        // atEnd at 16.
        reader->nextWord = reader->tailWord;
    } else if (offset < length + 4) {
        reader->nextWord = 0;
    } else {
        // The zero word past the data is used up: the end is reached.
        reader->nextWord = 0;
        reader->bitsLeft = 0;
        reader->atEnd = 1;
        return;
    }
    reader->nextOffset = offset + 4;
    reader->bitsLeft = static_cast<int16_t>(reader->bitsLeft + 32 - static_cast<int32_t>(n));
}

int BitReaderReadUnaryWide(BitReader* reader, uint32_t* count) {
    uint32_t zeros = 0;
    for (;;) {
        if (reader->atEnd) {
            *count = zeros;
            return DECODE_NEED_DATA;
        }
        const int32_t left = reader->bitsLeft;
        if (left > 0) {
            // Brings the unread bits to the top and drops the used ones. The zero test must come
            // before __builtin_clz, which is undefined for 0. Unread bits 000101 give run 3 and
            // leave 2 bits.
            const uint32_t bits = reader->currentWord << (32 - left);
            if (bits != 0) {
                const uint32_t run = static_cast<uint32_t>(__builtin_clz(bits));
                reader->bitsLeft = static_cast<int16_t>(left - static_cast<int32_t>(run) - 1);
                *count = zeros + run;
                return DECODE_OK;
            }
            zeros += static_cast<uint32_t>(left);
            reader->bitsLeft = 0;
        }
        // The word is used up: move to the next one with all its bits unread.
        BitReaderRefill(reader, 0);
    }
}

void BitReaderAlignToByte(BitReader* reader) {
    const int32_t left = reader->bitsLeft;
    if (left <= 0) return;
    // Words end on byte boundaries, so the remainder is the unread part of a started byte: 13 left
    // skips 5. When skip equals left, the word is used up and the refill leaves 32 bits.
    const int32_t skip = left % 8;
    if (skip == 0) return;
    if (skip < left) {
        reader->bitsLeft = static_cast<int16_t>(left - skip);
    } else {
        BitReaderRefill(reader, static_cast<uint32_t>(skip));
    }
}

uint32_t BitReaderCrc16(BitReader* reader) {
    const int32_t left = reader->bitsLeft;
    // At the end currentWord is the zero word past the data, not input.
    if (reader->atEnd || left >= 32 || left < 0) return reader->crc16;
    const uint32_t consumedBits = 32u - static_cast<uint32_t>(left);
    uint32_t crc = reader->crc16;
    // A byte only partly read is folded whole; crcFoldedBits keeps FoldWord and later calls from
    // folding it again.
    while (reader->crcFoldedBits < consumedBits) {
        crc = Crc16Step(crc, (reader->currentWord >> (24 - reader->crcFoldedBits)) & 0xFFu);
        reader->crcFoldedBits += 8;
    }
    reader->crc16 = crc;
    return crc;
}

void BitReaderSeedCrc16(BitReader* reader, uint16_t value) {
    reader->crc16 = value;
    // Bytes consumed so far count as covered by value. The position must be on a byte boundary, as
    // FoldWord has no case for other bit counts.
    reader->crcFoldedBits = static_cast<uint32_t>(32 - static_cast<int32_t>(reader->bitsLeft));
}

extern const Crc16Slices CRC16_SLICE_TABLE;
const Crc16Slices CRC16_SLICE_TABLE = MakeCrc16Slices();

uint32_t Crc16Bytes(uint32_t crc, const uint8_t* data, uint32_t count) {
    for (; count >= 16; data += 16, count -= 16) crc = Crc16Fold16(crc, data);
    if (count >= 8) {
        crc = Crc16Fold8(crc, data);
        data += 8;
        count -= 8;
    }
    for (uint32_t i = 0; i < count; ++i) crc = Crc16Step(crc, data[i]);
    return crc;
}

void BitReaderSkipTo(BitReader* reader, uint32_t position, bool lazyWordEnd, uint32_t crc,
                     uint32_t crcFrontier, Crc16Function crc16) {
    const uint32_t currentEnd = reader->nextOffset - 4;  // window offset where currentWord ends
    // The word that holds the last bit read when the reader does not move past a word's
    // end before the next read, else the one that holds the next bit.
    const uint32_t held = lazyWordEnd && position > 0 ? position - 1 : position;
    // The reader stays in its current word, so its CRC state holds and crc and crcFrontier are not
    // used. With currentEnd 8, position 64 stays here with 0 bits left if lazyWordEnd is set, and
    // otherwise goes on to the next word.
    if (held < 8 * currentEnd) {
        reader->bitsLeft = static_cast<int16_t>(8 * currentEnd - position);
        return;
    }
    // Words begin at 4-byte-aligned addresses, as the first load of BitReaderInit made them.
    const uintptr_t address = reinterpret_cast<uintptr_t>(reader->windowStart) + held / 8;
    // With the window one byte past a boundary, byte 9 has address remainder 2, so its word starts
    // at 7.
    const uint32_t start = held / 8 - static_cast<uint32_t>(address & 3u);
    // crc must cover the bytes before crcFrontier, which must not lie beyond start, as the
    // difference is unsigned.
    reader->crc16 = crc16(crc, reader->windowStart + crcFrontier, start - crcFrontier);
    reader->crcFoldedBits = 0;
    reader->currentWord = LoadBigEndian32(reader->windowStart + start);
    // Both words are loaded whole, without tailWord, so start + 8 must not pass the window's end.
    reader->nextWord = LoadBigEndian32(reader->windowStart + start + 4);
    reader->nextOffset = start + 8;
    reader->bitsLeft = static_cast<int16_t>(8 * (start + 4) - position);
}
