#include "frame_header.h"

namespace {

struct Crc8Entries {
    uint8_t values[256];
};

constexpr Crc8Entries MakeCrc8Table() {
    Crc8Entries table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80u) ? ((crc << 1) ^ 0x07u) : (crc << 1);
        table.values[i] = static_cast<uint8_t>(crc & 0xFFu);
    }
    return table;
}

constexpr Crc8Entries CRC8_TABLE = MakeCrc8Table();
static_assert(CRC8_TABLE.values[1] == 0x07, "CRC-8 polynomial");

uint32_t ReaderPosition(BitReader* reader) { return BitReaderBitsConsumed(reader) / 8; }

// Reads one header byte into bytes; false when the input is exhausted first.
bool ReadHeaderByte(BitReader* reader, uint8_t* bytes, uint32_t* count, uint32_t* byte) {
    if (BitReaderExhausted(reader)) return false;
    *byte = BitReaderReadBits(reader, 8);
    bytes[(*count)++] = static_cast<uint8_t>(*byte);
    return true;
}

// The coded number of the format: a first byte whose leading ones give the number of
// continuation bytes, each carrying 6 bits. maxContinuation is 5 for frame numbers and
// 6 for sample numbers. The layout (UTF-8-like, 1 to 7 bytes):
//   first byte (8): 0xxxxxxx (7 value bits, no continuation), or 110xxxxx, 1110xxxx,
//     11110xxx, 111110xx, 1111110x, 11111110 (5 to 0 value bits) for 1 to 6
//     continuation bytes;
//   continuation bytes (8 each): 10xxxxxx (6 value bits), most significant first.
int ReadCodedNumber(BitReader* reader, uint8_t* bytes, uint32_t* count, uint32_t maxContinuation,
                    uint64_t* value, bool* valid) {
    uint32_t first;
    if (!ReadHeaderByte(reader, bytes, count, &first)) return DECODE_NEED_DATA;
    *valid = true;
    if ((first & 0x80u) == 0) {
        *value = first;
        return DECODE_OK;
    }
    // Bit 6 is not tested: a first byte 10xxxxxx is read by its bits 5 to 1 like any other.
    uint32_t continuation = 0;
    uint64_t result = 0;
    for (uint32_t form = 1; form <= 6; ++form) {
        const uint32_t bit = 6 - form;  // bits 5, 4, 3, 2, 1, then 0
        if ((first & (1u << bit)) == 0) {
            continuation = form;
            result = first & ((1u << bit) - 1u);
            break;
        }
    }
    if (continuation == 0 || continuation > maxContinuation) {
        *valid = false;
        return DECODE_OK;
    }
    for (uint32_t i = 0; i < continuation; ++i) {
        uint32_t next;
        if (!ReadHeaderByte(reader, bytes, count, &next)) return DECODE_NEED_DATA;
        if ((next & 0xC0u) != 0x80u) {
            *valid = false;
            return DECODE_OK;
        }
        result = (result << 6) | (next & 0x3Fu);
    }
    *value = result;
    return DECODE_OK;
}

// Block sizes of codes 1 to 15; 0 is reserved, 6 and 7 are read after the number.
constexpr uint32_t BLOCK_SIZE_OF_CODE[16] = {0,   192, 576,  1152, 2304, 4608, 0,     0,
                                             256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
constexpr uint32_t BLOCK_SIZE_CODE_8_BIT = 6;
constexpr uint32_t BLOCK_SIZE_CODE_16_BIT = 7;

// Sample rates of codes 1 to 11; 0 takes STREAMINFO's, 15 is invalid, 12 to 14 are
// read after the block size.
constexpr uint32_t SAMPLE_RATE_OF_CODE[16] = {0,     88200, 176400, 192000, 8000, 16000, 22050, 24000,
                                              32000, 44100, 48000,  96000,  0,    0,     0,     0};
constexpr uint32_t SAMPLE_RATE_CODE_KHZ = 12;
constexpr uint32_t SAMPLE_RATE_CODE_HZ = 13;
constexpr uint32_t SAMPLE_RATE_CODE_10HZ = 14;
constexpr uint32_t SAMPLE_RATE_CODE_STREAM = 0;
constexpr uint32_t SAMPLE_RATE_CODE_INVALID = 15;

// Bits per sample of codes 1 to 7; 0 takes STREAMINFO's, 3 is reserved.
constexpr uint32_t BITS_PER_SAMPLE_OF_CODE[8] = {0, 8, 12, 0, 16, 20, 24, 32};
constexpr uint32_t SAMPLE_SIZE_CODE_STREAM = 0;

// Reads a big-endian field of 1 or 2 bytes; false when the input runs out.
bool ReadHeaderField(BitReader* reader, uint8_t* bytes, uint32_t* count, uint32_t width,
                     uint32_t* field) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t byte;
        if (!ReadHeaderByte(reader, bytes, count, &byte)) return false;
        value = (value << 8) | byte;
    }
    *field = value;
    return true;
}

}  // namespace

uint32_t HeaderCrc8(const uint8_t* bytes, uint32_t count) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) crc = CRC8_TABLE.values[crc ^ bytes[i]];
    return crc;
}

// The start of a frame, on a byte boundary: sync code (15 bits, 0b111111111111100:
// the 14-bit code and the reserved 0 bit of older descriptions), blocking strategy (1).
// That is the byte 0xFF, then 0xF8 (fixed blocking) or 0xF9 (variable blocking).
int FindSyncCode(BitReader* reader, uint32_t* position, uint32_t* secondSyncByte) {
    for (;;) {
        if (BitReaderExhausted(reader)) {
            *position = ReaderPosition(reader);
            return DECODE_NEED_DATA;
        }
        uint32_t byte = BitReaderReadBits(reader, 8);
        // After 0xFF, another 0xFF becomes the new candidate first byte.
        while (byte == 0xFFu) {
            if (BitReaderExhausted(reader)) {
                *position = ReaderPosition(reader) - 1;  // keep the 0xFF
                return DECODE_NEED_DATA;
            }
            byte = BitReaderReadBits(reader, 8);
            if ((byte & 0xFEu) == 0xF8u) {
                *position = ReaderPosition(reader) - 2;
                *secondSyncByte = byte;
                BitReaderSeedCrc16(reader, static_cast<uint16_t>(Crc16Step(Crc16Step(0, 0xFFu), byte)));
                return DECODE_OK;
            }
        }
    }
}

int ReadCodedFrameNumber(BitReader* reader, uint8_t* bytes, uint32_t* count, uint32_t* value) {
    uint64_t number = 0;
    bool valid = false;
    const int result = ReadCodedNumber(reader, bytes, count, 5, &number, &valid);
    if (result != DECODE_OK) return result;
    *value = valid ? static_cast<uint32_t>(number) : INVALID_CODED_NUMBER;
    return DECODE_OK;
}

int ReadCodedSampleNumber(BitReader* reader, uint8_t* bytes, uint32_t* count, uint64_t* value) {
    uint64_t number = 0;
    bool valid = false;
    const int result = ReadCodedNumber(reader, bytes, count, 6, &number, &valid);
    if (result != DECODE_OK) return result;
    *value = valid ? number : INVALID_CODED_SAMPLE_NUMBER;
    return DECODE_OK;
}

// The frame header (RFC 9639), fields most significant bit first:
//   sync code (15 bits; the 14-bit code and reserved 0 bit of older descriptions),
//   blocking strategy (1): both read by FindSyncCode, which hands over the second byte;
//   block size code (4), sample rate code (4),
//   channel assignment (4), sample size code (3), reserved (1, not examined),
//   coded number (UTF-8-like, 1-7 bytes: the frame number for fixed blocking, up to 6
//     bytes; the number of the first sample for variable blocking, up to 7 bytes),
//   optional block size (8/16: block size codes 6/7, the size minus 1),
//   optional sample rate (8/16: sample rate code 12, in kHz; 13, in Hz; 14, in tens of Hz),
//   CRC-8 (8) of every header byte before it, the sync code included.
int ReadFrameHeader(BitReader* reader, uint32_t secondSyncByte, const StreamDefaults* stream,
                    FrameHeader* header) {
    const StreamDefaults unknown = {0, 0};
    if (stream == nullptr) stream = &unknown;
    uint8_t bytes[FRAME_HEADER_MAX_BYTES];
    uint32_t count = 0;
    bytes[count++] = 0xFF;
    bytes[count++] = static_cast<uint8_t>(secondSyncByte);

    uint32_t sizesByte, layoutByte;
    if (!ReadHeaderByte(reader, bytes, &count, &sizesByte)) return DECODE_NEED_DATA;
    if (!ReadHeaderByte(reader, bytes, &count, &layoutByte)) return DECODE_NEED_DATA;

    const uint32_t blockSizeCode = sizesByte >> 4;
    const uint32_t sampleRateCode = sizesByte & 0x0Fu;
    const uint32_t channelCode = layoutByte >> 4;
    const uint32_t sampleSizeCode = (layoutByte >> 1) & 0x07u;  // bit 0 is not examined

    if (blockSizeCode == 0) return DECODE_BAD_FRAME;
    header->blockSize = BLOCK_SIZE_OF_CODE[blockSizeCode];
    if (sampleRateCode == SAMPLE_RATE_CODE_INVALID) return DECODE_BAD_FRAME;
    // Without STREAMINFO's rate, code 0 is rejected like a reserved code so that the
    // search moves past it.
    header->sampleRate = sampleRateCode == SAMPLE_RATE_CODE_STREAM ? stream->sampleRate
                                                                   : SAMPLE_RATE_OF_CODE[sampleRateCode];
    if (sampleRateCode == SAMPLE_RATE_CODE_STREAM && header->sampleRate == 0) return DECODE_BAD_FRAME;
    if (channelCode >= 11) return DECODE_BAD_FRAME;
    if (channelCode < 8) {
        header->channels = channelCode + 1;
        header->channelAssignment = CHANNEL_ASSIGNMENT_INDEPENDENT;
    } else {
        header->channels = 2;
        header->channelAssignment = channelCode - 7;  // 8, 9, 10: LEFT_SIDE, RIGHT_SIDE, MID_SIDE
    }
    // Code 0 without STREAMINFO's depth is rejected like the reserved code.
    header->bitsPerSample = sampleSizeCode == SAMPLE_SIZE_CODE_STREAM
                                ? stream->bitsPerSample
                                : BITS_PER_SAMPLE_OF_CODE[sampleSizeCode];
    if (header->bitsPerSample == 0) return DECODE_BAD_FRAME;

    if (secondSyncByte & 1u) {
        uint64_t number;
        if (ReadCodedSampleNumber(reader, bytes, &count, &number) != DECODE_OK) return DECODE_NEED_DATA;
        if (number == INVALID_CODED_SAMPLE_NUMBER) return DECODE_BAD_FRAME;
        header->numberType = FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
        header->number = number;
    } else {
        uint32_t number;
        if (ReadCodedFrameNumber(reader, bytes, &count, &number) != DECODE_OK) return DECODE_NEED_DATA;
        if (number == INVALID_CODED_NUMBER) return DECODE_BAD_FRAME;
        header->numberType = FRAME_NUMBER_TYPE_FRAME_NUMBER;
        header->number = number;
    }

    uint32_t field;
    if (blockSizeCode == BLOCK_SIZE_CODE_8_BIT || blockSizeCode == BLOCK_SIZE_CODE_16_BIT) {
        if (!ReadHeaderField(reader, bytes, &count, blockSizeCode == BLOCK_SIZE_CODE_8_BIT ? 1 : 2,
                             &field)) {
            return DECODE_NEED_DATA;
        }
        header->blockSize = field + 1;
    }
    if (sampleRateCode >= SAMPLE_RATE_CODE_KHZ) {
        if (!ReadHeaderField(reader, bytes, &count, sampleRateCode == SAMPLE_RATE_CODE_KHZ ? 1 : 2,
                             &field)) {
            return DECODE_NEED_DATA;
        }
        switch (sampleRateCode) {
            case SAMPLE_RATE_CODE_KHZ:
                header->sampleRate = field * 1000;
                break;
            case SAMPLE_RATE_CODE_HZ:
                header->sampleRate = field;
                break;
            case SAMPLE_RATE_CODE_10HZ:
                header->sampleRate = field * 10;
                break;
            default:
                break;
        }
    }

    if (BitReaderExhausted(reader)) return DECODE_NEED_DATA;
    const uint32_t crc8 = BitReaderReadBits(reader, 8);
    // A frame cannot end with its header.
    if (BitReaderExhausted(reader)) return DECODE_NEED_DATA;
    if (HeaderCrc8(bytes, count) != crc8) return DECODE_BAD_FRAME;
    return DECODE_OK;
}
