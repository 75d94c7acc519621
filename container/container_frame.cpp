/*
 * Turns bytes at a suspected frame start into a parsed header and judges whether it belongs to the
 * stream. The header from ReadFrameHeaderAt goes to FrameFirstSample, whose result FrameFitsRules
 * then checks together with the same header. The functions keep no state between calls, so a
 * caller can test candidates in any order.
 */
#include "container_frame.h"

#include "bit_reader.h"
#include "frame_header.h"

int ReadFrameHeaderAt(const uint8_t* bytes, uint32_t available, bool streamEnds,
                      const StreamDefaults* stream, FrameHeader* header, uint32_t* headerBytes) {
    const uint32_t length = available < FRAME_HEADER_LOOK_BYTES ? available : FRAME_HEADER_LOOK_BYTES;
    // More bytes can change the answer only if everything available was looked at and the stream
    // goes on.
    const bool cut = length == available && !streamEnds;
    if (length < 2) return cut ? HEADER_CUT : HEADER_INVALID;
    BitReader reader;
    if (BitReaderInit(&reader, bytes, length) != 0) return HEADER_INVALID;
    uint32_t position = 0;
    uint32_t secondSyncByte = 0;
    // The search may find a sync code further on, but the header has to start at bytes[0].
    if (FindSyncCode(&reader, &position, &secondSyncByte) != DECODE_OK || position != 0) {
        return HEADER_INVALID;
    }
    const int result = ReadFrameHeader(&reader, secondSyncByte, stream, header);
    // The longest header with a byte behind it fits in the bytes looked at, so running
    // out means the bytes (or the stream) end inside it.
    if (result == DECODE_NEED_DATA) return cut ? HEADER_CUT : HEADER_INVALID;
    if (result != DECODE_OK) return HEADER_INVALID;
    *headerBytes = BitReaderBitsConsumed(&reader) / 8;
    return HEADER_OK;
}

uint64_t FrameFirstSample(const FrameRules& rules, const FrameHeader& header) {
    if (header.numberType == FRAME_NUMBER_TYPE_SAMPLE_NUMBER || rules.numbering == NUMBERING_SAMPLES) {
        return header.number;
    }
    // The stream's block size goes first because the last frame may be shorter: frame 10 at 4096
    // samples starts at 40960, even if it holds only 1000.
    const uint64_t blockSize = rules.blockSize != 0 ? rules.blockSize : header.blockSize;
    return header.number * blockSize;  // at most 2^31 frames of 2^16 samples
}

bool FrameFitsRules(const FrameRules& rules, const FrameHeader& header, uint64_t sample) {
    const uint32_t blocking =
        header.numberType == FRAME_NUMBER_TYPE_SAMPLE_NUMBER ? BLOCKING_VARIABLE : BLOCKING_FIXED;
    if (rules.blocking != BLOCKING_ANY && rules.blocking != blocking) return false;
    if (rules.channels != 0 && header.channels != rules.channels) return false;
    if (rules.bitsPerSample != 0 && header.bitsPerSample != 0 &&
        header.bitsPerSample != rules.bitsPerSample)
        return false;
    if (rules.sampleRate != 0 && header.sampleRate != 0 && header.sampleRate != rules.sampleRate)
        return false;
    if (header.blockSize > rules.maxBlockSize) return false;
    // This has to come before the unsigned subtraction below, which would wrap for an earlier
    // sample.
    if (sample < rules.firstSample) return false;
    return rules.totalSamples == 0 || sample - rules.firstSample < rules.totalSamples;
}

uint32_t FrameBytesBound(uint32_t channels, uint32_t blockSize) {
    // Two channels of 4096 samples give 2 * (20480 + 512) + 32 = 42016 bytes.
    return channels * ((blockSize * 40 + 7) / 8 + 512) + 32;
}

// The engine's portable CRC-16 over bytes, sixteen at a time.
uint32_t FrameCrc16(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    return Crc16Bytes(crc & 0xFFFFu, bytes, count) & 0xFFFFu;
}
