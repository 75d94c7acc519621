#include "frame_footer.h"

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
