/*
 * Walks from the start of the stream over ID3v2 tags, the marker and the metadata blocks, and
 * settles where the search for frames begins. One offset moves forward through all of it, and
 * frameSearchStart is updated along the way, so that each early return with CONTAINER_OK leaves a
 * usable start. Damaged metadata ends the walk or is passed over with a warning, while a failed
 * read is returned to the caller. Block contents are read only after the whole block is known to
 * be present.
 */
#include "container_layout.h"

#include "byte_order.h"
#include "vorbis_comment.h"

namespace {

constexpr uint32_t ID3_HEADER_BYTES = 10;
// A block up to this size is gone back to when the next header shows that its length
// was wrong: the frame search starts at its content. (A forward-only reader keeps that
// much behind.)
constexpr uint32_t KEPT_BLOCK_BYTES = 1u << 20;

// The total size of an ID3v2 tag starting at header, or 0 when it is not one.
uint64_t Id3TagBytes(const uint8_t* header) {
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    if (header[3] == 0xFF || header[4] == 0xFF) return 0;
    uint32_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80) return 0;  // sizes are 7 bits per byte
        // The bytes 00 00 02 01 give 2 * 128 + 1 = 257.
        size = (size << 7) | header[i];
    }
    // The size field leaves out both the header and the optional footer, so each adds its ten
    // bytes here.
    const bool hasFooter = (header[5] & 0x10) != 0;
    return ID3_HEADER_BYTES + size + (hasFooter ? ID3_HEADER_BYTES : 0);
}

void Warn(ContainerObserver* observer, uint32_t code, uint32_t blockType = 0, uint64_t claimed = 0,
          uint64_t present = 0) {
    if (observer != nullptr) observer->Warning(ContainerWarning{code, blockType, claimed, present});
}

// Skips ID3v2 tags from the start; returns where they end.
int SkipId3Tags(ReadWindow* window, ContainerLayout* layout, ContainerObserver* observer, uint64_t* at) {
    // Loops because several tags may stand one behind the other; the first position without a tag
    // ends it.
    for (;;) {
        const uint8_t* header = nullptr;
        uint32_t available = 0;
        int result = ReadWindowAt(window, *at, ID3_HEADER_BYTES, &header, &available);
        if (result != CONTAINER_OK) return result;
        const uint64_t tag = available >= ID3_HEADER_BYTES ? Id3TagBytes(header) : 0;
        if (tag == 0) return CONTAINER_OK;
        uint64_t present = 0;
        result = ReadWindowPresent(window, *at + ID3_HEADER_BYTES, tag - ID3_HEADER_BYTES, &present);
        if (result != CONTAINER_OK) return result;
        // Counts what is there, not what the tag claims, so a cut tag leaves the position at the
        // end of the input.
        layout->id3Bytes += ID3_HEADER_BYTES + present;
        *at += ID3_HEADER_BYTES + present;
        if (present < tag - ID3_HEADER_BYTES) {
            Warn(observer, WARNING_ID3_CUT);
            return CONTAINER_OK;
        }
    }
}

int TakeStreamInfo(ReadWindow* window, uint64_t content, uint32_t length, uint32_t blocksTaken,
                   ContainerLayout* layout, ContainerObserver* observer) {
    // A block of the wrong size is not parsed, but the caller still steps over it by its length.
    if (length != STREAMINFO_BYTES) {
        Warn(observer, WARNING_STREAMINFO_SIZE, METADATA_STREAMINFO, length);
        return CONTAINER_OK;
    }
    if (layout->hasStreamInfo) {
        Warn(observer, WARNING_STREAMINFO_AGAIN, METADATA_STREAMINFO);
        return CONTAINER_OK;
    }
    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    const int result = ReadWindowAt(window, content, STREAMINFO_BYTES, &bytes, &available);
    if (result != CONTAINER_OK) return result;
    if (available < STREAMINFO_BYTES) return CONTAINER_READ_ERROR;  // its presence was checked
    ParseStreamInfo(bytes, &layout->streamInfo);
    layout->hasStreamInfo = true;
    // The count already includes this block, so 1 means it came first; behind a PADDING block it
    // would be 2.
    if (blocksTaken != 1) Warn(observer, WARNING_STREAMINFO_NOT_FIRST, METADATA_STREAMINFO);
    return CONTAINER_OK;
}

}  // namespace

int ReadContainerLayout(ReadWindow* window, ContainerLayout* layout, ContainerObserver* observer) {
    *layout = ContainerLayout{};
    uint64_t at = 0;
    int result = SkipId3Tags(window, layout, observer, &at);
    if (result != CONTAINER_OK) return result;

    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    result = ReadWindowAt(window, at, 4, &bytes, &available);
    if (result != CONTAINER_OK) return result;
    // Set before the marker is checked, so that a stream without one is searched for frames right
    // behind its tags.
    layout->frameSearchStart = at;
    if (available < 4 || bytes[0] != 'f' || bytes[1] != 'L' || bytes[2] != 'a' || bytes[3] != 'C') {
        return CONTAINER_OK;
    }
    layout->hasMarker = true;
    at += 4;

    uint32_t blocksTaken = 0;
    uint32_t previousType = 0;
    bool previousKept = false;
    uint64_t previousContent = 0;
    for (;;) {
        // If this block header turns out to be cut, the search starts at the header itself.
        layout->frameSearchStart = at;
        result = ReadWindowAt(window, at, 4, &bytes, &available);
        if (result != CONTAINER_OK) return result;
        if (available < 4) {
            Warn(observer, WARNING_METADATA_CUT);
            return CONTAINER_OK;
        }
        const uint32_t type = bytes[0] & 0x7F;
        const bool last = (bytes[0] & 0x80) != 0;
        const uint32_t length = ReadBigEndian(bytes + 1, 3);
        if (type == METADATA_INVALID) {
            if (blocksTaken == 0) {
                Warn(observer, WARNING_FIRST_BLOCK_INVALID);
            } else {
                Warn(observer, WARNING_BLOCK_INVALID_AFTER, previousType);
            }
            // The previous length led to an impossible header, so frames may lie inside what was
            // taken for that block's content. A block above KEPT_BLOCK_BYTES is not gone back to,
            // and the search then starts at this header.
            if (previousKept) layout->frameSearchStart = previousContent;
            return CONTAINER_OK;
        }

        const uint64_t content = at + 4;
        const bool kept = length <= KEPT_BLOCK_BYTES;
        uint64_t present = 0;
        result = ReadWindowPresent(window, content, length, &present);
        if (result != CONTAINER_OK) return result;
        if (present < length) {
            Warn(observer, WARNING_BLOCK_PAST_END, type, length, present);
            // A small block is searched from its content, since its length may be wrong and frames
            // may stand there. For a larger one the search starts where the present bytes end.
            layout->frameSearchStart = kept ? content : content + present;
            return CONTAINER_OK;
        }
        ++blocksTaken;
        // Reported before the content is looked at, so the observer also hears of a STREAMINFO
        // block that is then ignored.
        if (observer != nullptr) observer->MetadataBlock(type, length);

        if (type == METADATA_STREAMINFO) {
            result = TakeStreamInfo(window, content, length, blocksTaken, layout, observer);
        } else if (type == METADATA_SEEKTABLE && layout->seekTableOffset == 0) {
            // Zero can mean that no table was seen, because content lies behind the marker and a
            // block header and is at least 8.
            layout->seekTableOffset = content;
            // The division drops an incomplete point at the end: 40 bytes give 2 points.
            layout->seekPoints = length / SEEK_POINT_BYTES;
        } else if (type == METADATA_VORBIS_COMMENT && !layout->hasChannelMask) {
            result = FindChannelMaskTag(window, content, length, &layout->hasChannelMask,
                                        &layout->channelMask);
        }
        if (result != CONTAINER_OK) return result;

        // Remembered for the next round, where a header of type 127 puts this block's length in
        // doubt.
        previousType = type;
        previousKept = kept;
        previousContent = content;
        at = content + length;
        if (last) {
            layout->frameSearchStart = at;
            layout->metadataComplete = true;
            return CONTAINER_OK;
        }
    }
}

StreamDefaults LayoutStreamDefaults(const ContainerLayout& layout) {
    const StreamInfo& info = layout.streamInfo;
    // A depth out of range discards the sample rate as well, so the two values are given together
    // or not at all.
    if (!layout.hasStreamInfo || info.bitsPerSample < MIN_BITS_PER_SAMPLE ||
        info.bitsPerSample > MAX_BITS_PER_SAMPLE)
        return StreamDefaults{0, 0};
    return StreamDefaults{info.sampleRate, info.bitsPerSample};
}
