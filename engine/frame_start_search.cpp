// The search for the last frame start in a window: where a caller that gathers input
// can cut it so that the frames before the cut decode whole and the frame behind it is
// not parsed before its bytes have arrived.
#include <cstdint>
#include <cstring>

#include "frame_decoder.h"

namespace {

// A sync code's first byte is 0xFF; the second is 0xF8 or 0xF9.
inline bool SyncPairAt(const uint8_t* data, uint32_t at) {
    return data[at] == 0xFFu && (data[at + 1] & 0xFEu) == 0xF8u;
}

// True when one of the eight bytes of word is 0xFF (the zero-byte test on its complement).
inline bool HasFFByte(uint64_t word) {
    const uint64_t inverted = ~word;
    return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

}  // namespace

// Backwards from the end, eight bytes at a time until a word holds a 0xFF, then byte by
// byte; each sync pair is tested with the frame header reader (CRC-8 included).
uint32_t FrameDecoderLastFrameStart(const FrameDecoder* decoder, const uint8_t* data, uint32_t size,
                                    uint32_t from) {
    if (!decoder || !data || size < 2 || from > size - 2) return size;
    // at is a candidate's first byte: from .. size - 2, so that its pair ends in the window.
    const int64_t first = from;
    for (int64_t at = int64_t{size} - 2; at >= first; --at) {
        // Eight candidates at a time while none of their first bytes is 0xFF.
        while (at - 7 >= first) {
            uint64_t word;
            std::memcpy(&word, data + at - 7, sizeof word);  // the first bytes at - 7 .. at
            if (HasFFByte(word)) break;
            at -= 8;
        }
        if (at < first) break;
        const uint32_t offset = static_cast<uint32_t>(at);
        if (SyncPairAt(data, offset) &&
            FrameDecoderLargestFrame(decoder, data + offset, size - offset) != 0)
            return offset;
    }
    return size;
}
