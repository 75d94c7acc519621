/*
 * Walks a comment block field by field through the read window until one comment parses as a
 * channel mask. FindChannelMaskTag keeps at no further than end, which the unsigned subtractions
 * here and in ReadField rely on. A malformed block and a missing tag both give CONTAINER_OK with
 * found false.
 */
#include "vorbis_comment.h"

#include "byte_order.h"

namespace {

constexpr char MASK_NAME[] = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=";
// sizeof counts the terminating NUL, which the comment text does not have: 34 bytes remain.
constexpr uint32_t MASK_NAME_BYTES = sizeof MASK_NAME - 1;
// The name, "0x" and eight digits.
constexpr uint32_t MASK_COMMENT_MAX_BYTES = MASK_NAME_BYTES + 10;

char Upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The mask of a whole comment, or false when the comment is something else.
bool ParseMaskComment(const uint8_t* comment, uint32_t length, uint32_t* mask) {
    // At least one digit must follow 0x and at most eight may, so lengths 37 to 44 pass and the
    // shifts below lose no digit.
    if (length < MASK_NAME_BYTES + 3 || length > MASK_COMMENT_MAX_BYTES) return false;
    for (uint32_t i = 0; i < MASK_NAME_BYTES; ++i) {
        if (Upper(comment[i]) != MASK_NAME[i]) return false;
    }
    const uint8_t* value = comment + MASK_NAME_BYTES;
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    uint32_t result = 0;
    for (uint32_t i = MASK_NAME_BYTES + 2; i < length; ++i) {
        const int digit = HexDigit(comment[i]);
        if (digit < 0) return false;
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    *mask = result;
    return true;
}

// The little-endian 32-bit field at at; false when the block ends first.
int ReadField(ReadWindow* window, uint64_t at, uint64_t end, uint32_t* value, bool* present) {
    *present = false;
    if (end - at < 4) return CONTAINER_OK;
    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    const int result = ReadWindowAt(window, at, 4, &bytes, &available);
    // A short read is not a failure: it returns CONTAINER_OK with present still false.
    if (result != CONTAINER_OK || available < 4) return result;
    *value = ReadLittleEndian32(bytes);
    *present = true;
    return CONTAINER_OK;
}

}  // namespace

// The block: vendor length (32, little-endian) and vendor string, comment count (32),
// then per comment its length (32) and NAME=value text.
int FindChannelMaskTag(ReadWindow* window, uint64_t offset, uint32_t length, bool* found,
                       uint32_t* mask) {
    *found = false;
    const uint64_t end = offset + length;
    uint64_t at = offset;
    uint32_t field = 0;
    bool present = false;
    int result = ReadField(window, at, end, &field, &present);
    // present means four bytes were there, so end - at - 4 cannot wrap.
    if (result != CONTAINER_OK || !present || field > end - at - 4) return result;
    at += 4 + uint64_t{field};
    uint32_t count = 0;
    result = ReadField(window, at, end, &count, &present);
    if (result != CONTAINER_OK || !present) return result;
    at += 4;
    // Each round moves at by at least four bytes, so an oversized count stops at the block's end.
    for (uint32_t i = 0; i < count; ++i) {
        result = ReadField(window, at, end, &field, &present);
        if (result != CONTAINER_OK || !present || field > end - at - 4) return result;
        at += 4;
        // The text is read only when its length fits; other comments are stepped over by length
        // alone.
        if (field >= MASK_NAME_BYTES && field <= MASK_COMMENT_MAX_BYTES) {
            const uint8_t* comment = nullptr;
            uint32_t available = 0;
            result = ReadWindowAt(window, at, field, &comment, &available);
            if (result != CONTAINER_OK) return result;
            // A value that does not parse leaves mask untouched, and the search goes on.
            if (available >= field && ParseMaskComment(comment, field, mask)) {
                *found = true;
                return CONTAINER_OK;
            }
        }
        at += field;
    }
    return CONTAINER_OK;
}
