#include "frame_footer.h"

// The frame footer (RFC 9639): zero padding to the byte boundary, then CRC-16 (16 bits)
// of every frame byte before it, the header's included.
int ReadFrameFooter(BitReader* reader, bool* matches) {
    BitReaderAlignToByte(reader);
    // Only real bytes may form the footer: the reader's zero bits past the window
    // would otherwise be checked as a CRC-16.
    if (reader->atEnd || BitReaderBitsConsumed(reader) + 16u > 8u * reader->windowLength) {
        return DECODE_NEED_DATA;
    }
    const uint32_t crc = BitReaderCrc16(reader);
    const uint32_t footer = BitReaderReadBits(reader, 16);
    *matches = crc == footer;
    return DECODE_OK;
}
