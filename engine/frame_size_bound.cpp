// The largest frame the format allows for a frame header: what a caller that gathers
// a frame's bytes before decoding it must be ready to hold.
#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"
#include "frame_header.h"

namespace {

// The subframe header; a wasted-bits count of k bits saves k bits on every sample.
constexpr uint64_t SUBFRAME_HEADER_BITS = 8;
constexpr uint64_t FOOTER_BYTES = 2;  // CRC-16

}  // namespace

// Every channel VERBATIM at its width (the side channel of a stereo pair one bit wider),
// behind the header, padded to a byte, and the CRC-16.
uint32_t FrameDecoderLargestFrame(const FrameDecoder* decoder, const uint8_t* data, uint32_t size) {
    if (!decoder || !data || size < 2) return 0;
    // Only a sync code at the first byte counts: nothing else is searched.
    if (data[0] != 0xFFu || (data[1] & 0xFEu) != 0xF8u) return 0;
    BitReader reader;
    if (BitReaderInit(&reader, data, size < BIT_READER_MAX_LENGTH ? size : BIT_READER_MAX_LENGTH) != 0)
        return 0;
    uint32_t position = 0, secondSyncByte = 0;
    if (FindSyncCode(&reader, &position, &secondSyncByte) != DECODE_OK || position != 0) return 0;
    FrameHeader header;
    if (ReadFrameHeader(&reader, secondSyncByte, &decoder->streamDefaults, &header) != DECODE_OK)
        return 0;
    const uint64_t headerBytes = BitReaderBitsConsumed(&reader) / 8;
    const bool stereoSide = header.channelAssignment != CHANNEL_ASSIGNMENT_INDEPENDENT;
    const uint64_t sampleBits = uint64_t{header.bitsPerSample} * header.channels + (stereoSide ? 1 : 0);
    const uint64_t subframeBits = SUBFRAME_HEADER_BITS * header.channels + sampleBits * header.blockSize;
    const uint64_t bytes = headerBytes + (subframeBits + 7) / 8 + FOOTER_BYTES;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
