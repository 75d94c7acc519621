// Finding a frame's sync code and reading its header with the CRC-8.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// What the coded-number readers deliver for an invalid coding.
constexpr uint32_t INVALID_CODED_NUMBER = 0xFFFFFFFFu;
constexpr uint64_t INVALID_CODED_SAMPLE_NUMBER = 0xFFFFFFFFFFFFFFFFull;

// At most 15 header bytes precede the CRC-8.
constexpr uint32_t FRAME_HEADER_MAX_BYTES = 16;

// Searches for the next sync code (0xFF then 0xF8 or 0xF9) from the reader's byte
// position. Returns DECODE_OK when found: *position is the reader offset of the first
// sync byte, both sync bytes are read, *secondSyncByte holds the second, and the
// reader's CRC-16 is seeded with the CRC of the two. Returns DECODE_NEED_DATA when the
// input runs out: *position is where a later search must resume (every examined byte
// except a last 0xFF, which may begin a sync code).
int FindSyncCode(BitReader* reader, uint32_t* position, uint32_t* secondSyncByte);

// Reads the rest of the header behind the sync code into *header and tests its CRC-8.
// A sample-rate or sample-size code that defers to STREAMINFO takes the value from
// *stream (null: nothing known). Returns DECODE_OK, DECODE_NEED_DATA when the input runs
// out within the header (or ends right after it), or DECODE_BAD_FRAME for a header this
// decoder cannot use.
int ReadFrameHeader(BitReader* reader, uint32_t secondSyncByte, const StreamDefaults* stream,
                    FrameHeader* header);

// The variable-length frame number (up to 6 bytes, 31 bits) and sample number (up to
// 7 bytes, 36 bits). Each byte read is appended to bytes[*count]. Return DECODE_OK
// with the value or the INVALID_ value, or DECODE_NEED_DATA when the input runs out.
int ReadCodedFrameNumber(BitReader* reader, uint8_t* bytes, uint32_t* count, uint32_t* value);
int ReadCodedSampleNumber(BitReader* reader, uint8_t* bytes, uint32_t* count, uint64_t* value);

// CRC-8 of the header bytes (polynomial 0x07, initial value 0).
uint32_t HeaderCrc8(const uint8_t* bytes, uint32_t count);
