// A frame header as the container sees it: where it stands, what the engine's header
// reader makes of it, the stream sample it starts at, and whether it fits the stream.
#pragma once

#include <cstdint>

#include "frame_decoder.h"
#include "frame_header.h"

struct ContainerFrame {
    // Of its first sync byte.
    uint64_t offset = 0;
    // Its first sample as the stream numbers them (the first frame of a stream that
    // begins mid-way does not start at 0).
    uint64_t sample = 0;
    uint32_t headerBytes = 0;
    FrameHeader header = {};
};

enum : uint32_t {
    BLOCKING_FIXED = 0,
    BLOCKING_VARIABLE = 1,
    BLOCKING_ANY = 2,
};

// What the number of a header with the blocking bit clear counts.
enum : uint32_t {
    NUMBERING_FRAMES = 0,
    // Old variable-blocking streams (STREAMINFO's minimum and maximum block sizes
    // differ, the blocking bit is clear) put sample numbers in the frame-number field.
    NUMBERING_SAMPLES = 1,
};

// What a stream fixes about its frames; 0 (or BLOCKING_ANY) leaves a field open.
struct FrameRules {
    uint32_t blocking = BLOCKING_ANY;
    uint32_t numbering = NUMBERING_FRAMES;
    // Fixed blocking: the samples of every frame but the last; the first sample of
    // frame number n is n times this.
    uint32_t blockSize = 0;
    // The largest block any frame may have.
    uint32_t maxBlockSize = 65536;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    // What headers that defer their rate or depth to STREAMINFO take (as
    // FrameDecoderSetStreamInfo gives them to the engine); 0 where it is not known, and
    // such headers are not frames.
    StreamDefaults streamDefaults = {0, 0};
    // The first sample of the stream's first frame, and how many samples follow from
    // there (0: unknown).
    uint64_t firstSample = 0;
    uint64_t totalSamples = 0;
};

// The bytes ReadFrameHeaderAt looks at: the longest header and one byte behind it.
constexpr uint32_t FRAME_HEADER_LOOK_BYTES = FRAME_HEADER_MAX_BYTES + 1;

enum : int {
    HEADER_OK = 0,
    HEADER_INVALID = 1,
    // The bytes end inside the header: look again with more.
    HEADER_CUT = 2,
};

// The sync code: 0xFF, then 0xF8 (fixed blocking) or 0xF9 (variable blocking).
inline bool IsFrameSync(const uint8_t* bytes) { return bytes[0] == 0xFF && (bytes[1] & 0xFE) == 0xF8; }

// Reads the header at bytes[0] with the engine's reader (sync code, codes, number,
// CRC-8). available counts the bytes from there; streamEnds says that no more follow.
// A rate or depth that defers to STREAMINFO takes stream's (null: nothing known).
int ReadFrameHeaderAt(const uint8_t* bytes, uint32_t available, bool streamEnds,
                      const StreamDefaults* stream, FrameHeader* header, uint32_t* headerBytes);

// The first sample a header claims, as the stream numbers them.
uint64_t FrameFirstSample(const FrameRules& rules, const FrameHeader& header);

// True when the header agrees with the stream: blocking bit, channels, depth and rate
// where the rules fix them (a header that defers one to STREAMINFO agrees), a block no
// larger than the stream allows, and a first sample within the stream.
bool FrameFitsRules(const FrameRules& rules, const FrameHeader& header, uint64_t sample);

// The most bytes a frame of the block size and channel count can take: every sample
// stored in 40 bits (wider than any verbatim or escaped residual), 512 bytes of
// subframe overhead per channel, header and footer.
uint32_t FrameBytesBound(uint32_t channels, uint32_t blockSize);

// The CRC-16 of the FLAC frame (polynomial 0x8005, initial value 0) continued over
// count bytes. Over a whole frame, footer included, it comes out 0.
uint32_t FrameCrc16(uint32_t crc, const uint8_t* bytes, uint32_t count);
