// The search for the last frame start in a window: where a caller that gathers input
// can cut it so that the frames before the cut decode whole and the frame behind it is
// not parsed before its bytes have arrived.
#include <cstdint>
#include <cstring>

#include "frame_decoder.h"
#include "kernel_table.h"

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

uint32_t LastSyncPairScalar(const uint8_t* data, uint32_t from, uint32_t end) {
    // Backwards from the end, eight candidates at a time while none of their first bytes
    // is 0xFF, then byte by byte.
    const int64_t first = from;
    for (int64_t at = int64_t{end} - 1; at >= first; --at) {
        while (at - 7 >= first) {
            uint64_t word;
            std::memcpy(&word, data + at - 7, sizeof word);  // the first bytes at - 7 .. at
            if (HasFFByte(word)) break;
            at -= 8;
        }
        if (at < first) break;
        if (SyncPairAt(data, static_cast<uint32_t>(at))) return static_cast<uint32_t>(at);
    }
    return end;
}

// Each sync pair, found by the kernel set's search, is tested with the frame header
// reader (CRC-8 included); a pair that fails sends the search further back.
uint32_t FrameDecoderLastFrameStart(const FrameDecoder* decoder, const uint8_t* data, uint32_t size,
                                    uint32_t from) {
    if (!decoder || !data || size < 2 || from > size - 2) return size;
    // A candidate's pair must end in the window: first bytes from .. size - 2.
    for (uint32_t end = size - 1; end > from;) {
        const uint32_t at = decoder->kernels->lastSyncPair(data, from, end);
        if (at == end) break;
        if (FrameDecoderLargestFrame(decoder, data + at, size - at) != 0) return at;
        end = at;
    }
    return size;
}
