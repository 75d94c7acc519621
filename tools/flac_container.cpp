/*
 * Reads past ID3v2 tags, the marker and the metadata blocks to the place where the search for
 * frames should begin, noting what it finds on the way. ReadContainer runs the steps in stream
 * order and collects the results in one ContainerLayout. The source's position is the second
 * result: bytes that turn out not to belong to the container are put back with Unread before
 * returning. Damaged metadata ends the reading early with a warning in the layout, not with an
 * exception.
 */
#include "flac_container.h"

#include <algorithm>

namespace {

constexpr uint32_t kTypeStreamInfo = 0;
constexpr uint32_t kTypeInvalid = 127;
// Blocks up to this size are kept while the next header is read, so that a wrong
// length can be recovered from by searching frames from the block's content on.
constexpr uint32_t kKeptBlockBytes = 1u << 20;
constexpr std::size_t kId3HeaderBytes = 10;

// The first byte is the most significant: 00 10 00 gives 4096. A count above 4 would shift the
// leading bytes out of the result.
uint32_t ReadBigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The total size of an ID3v2 tag starting at header, or 0 when it is not one.
uint64_t Id3TagBytes(const uint8_t* header) {
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    if (header[3] == 0xFF || header[4] == 0xFF) return 0;
    uint32_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80) return 0;  // sizes are 7 bits per byte
        size = (size << 7) | header[i];
    }
    // The stored size leaves out the header and the optional footer, ten bytes each. Size bytes 00
    // 00 02 01 mean 2 * 128 + 1 = 257, so the whole tag is 267 bytes, or 277 with a footer.
    bool hasFooter = (header[5] & 0x10) != 0;
    return kId3HeaderBytes + size + (hasFooter ? kId3HeaderBytes : 0);
}

// Loops because tags can follow one another. The ten bytes that turn out not to be a tag header,
// or fewer at the end of the input, are put back for the marker check.
void SkipId3Tags(ByteSource& source, ContainerLayout& layout) {
    for (;;) {
        uint8_t header[kId3HeaderBytes];
        std::size_t got = source.Read(header, sizeof header);
        uint64_t tag = got == sizeof header ? Id3TagBytes(header) : 0;
        if (tag == 0) {
            source.Unread(header, got);
            return;
        }
        uint64_t skipped = source.Skip(tag - kId3HeaderBytes);
        layout.id3Bytes += kId3HeaderBytes + skipped;
        if (skipped < tag - kId3HeaderBytes) {
            layout.warnings.push_back("the input ends inside its ID3v2 tag");
            return;
        }
    }
}

}  // namespace

bool StreamInfo::HasMd5() const {
    return std::any_of(md5.begin(), md5.end(), [](uint8_t byte) { return byte != 0; });
}

// The caller must supply all 34 bytes; no length is checked here.
StreamInfo ParseStreamInfo(const uint8_t* bytes) {
    StreamInfo info;
    std::copy(bytes, bytes + STREAMINFO_BYTES, info.bytes.begin());
    info.minBlockSize = ReadBigEndian(bytes, 2);
    info.maxBlockSize = ReadBigEndian(bytes + 2, 2);
    info.minFrameSize = ReadBigEndian(bytes + 4, 3);
    info.maxFrameSize = ReadBigEndian(bytes + 7, 3);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples.
    uint32_t packed = ReadBigEndian(bytes + 10, 4);
    // Bytes 0A C4 42 F0 unpack to 0xAC44 = 44100 Hz, 1 + 1 = 2 channels and 15 + 1 = 16 bits; the
    // low four bits are the top of the total.
    info.sampleRate = packed >> 12;
    info.channels = ((packed >> 9) & 7) + 1;
    info.bitsPerSample = ((packed >> 4) & 31) + 1;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    info.totalSamples = (static_cast<uint64_t>(packed & 15) << 32) | ReadBigEndian(bytes + 14, 4);
    std::copy(bytes + 18, bytes + 34, info.md5.begin());
    return info;
}

std::string MetadataBlockTypeName(uint32_t type) {
    static constexpr const char* kNames[] = {"STREAMINFO",     "PADDING",  "APPLICATION", "SEEKTABLE",
                                             "VORBIS_COMMENT", "CUESHEET", "PICTURE"};
    if (type < sizeof kNames / sizeof kNames[0]) return kNames[type];
    if (type == kTypeInvalid) return "invalid (127)";
    return "reserved (" + std::to_string(type) + ")";
}

ContainerLayout ReadContainer(ByteSource& source) {
    ContainerLayout layout;
    SkipId3Tags(source, layout);

    uint8_t marker[4];
    std::size_t got = source.Read(marker, sizeof marker);
    if (got < sizeof marker || marker[0] != 'f' || marker[1] != 'L' || marker[2] != 'a' ||
        marker[3] != 'C') {
        source.Unread(marker, got);
        return layout;
    }
    layout.hasMarker = true;

    // The content of the previous block, while it is small enough to keep: when the
    // next header shows that its length was wrong, the frame search starts there.
    std::vector<uint8_t> previous;
    bool previousKept = false;
    for (;;) {
        uint8_t header[4];
        got = source.Read(header, sizeof header);
        if (got < sizeof header) {
            layout.warnings.push_back("the input ends inside the metadata");
            source.Unread(header, got);
            return layout;
        }
        uint32_t type = header[0] & 0x7F;
        bool last = (header[0] & 0x80) != 0;
        uint32_t length = ReadBigEndian(header + 1, 3);
        // A FLAC frame starts with the byte 0xFF, whose low seven bits are also 127, so this is
        // what a header read from the middle of the frames looks like.
        if (type == kTypeInvalid) {
            layout.warnings.push_back(
                layout.blocks.empty()
                    ? std::string("the first metadata block header is invalid; searching for frames")
                    : "a metadata block of the invalid type 127 follows " +
                          MetadataBlockTypeName(layout.blocks.back().type) +
                          ", whose length must be wrong; searching for frames");
            // Put back in reverse order, header first, so that the previous block's content is
            // read again ahead of it. If that block was too large to keep, the search starts at
            // this header.
            source.Unread(header, sizeof header);
            if (previousKept) source.Unread(previous.data(), previous.size());
            return layout;
        }

        // Emptied even when the block is skipped, so the Unread for a short block below then puts
        // back nothing.
        previous.clear();
        previousKept = length <= kKeptBlockBytes;
        uint64_t present = 0;
        if (previousKept) {
            previous.resize(length);
            present = source.Read(previous.data(), length);
            previous.resize(static_cast<std::size_t>(present));
        } else {
            present = source.Skip(length);
        }
        if (present < length) {
            layout.warnings.push_back("metadata block " + MetadataBlockTypeName(type) + " claims " +
                                      std::to_string(length) + " bytes but only " +
                                      std::to_string(present) + " follow");
            // The claimed length ran past the end of the input and may have swallowed frames; the
            // kept content goes back so that they can be found.
            source.Unread(previous.data(), previous.size());
            return layout;
        }
        layout.blocks.push_back({type, length});

        if (type == kTypeStreamInfo) {
            // Guards ParseStreamInfo, which reads 34 bytes unchecked. A block of that size is
            // below the keeping limit, so previous holds it whole.
            if (length != STREAMINFO_BYTES) {
                layout.warnings.push_back("STREAMINFO of " + std::to_string(length) + " bytes ignored");
            } else if (layout.streamInfo) {
                layout.warnings.push_back("a second STREAMINFO block ignored");
            } else {
                layout.streamInfo = ParseStreamInfo(previous.data());
                // This block is already in the list, so a size of 1 means it came first.
                if (layout.blocks.size() != 1)
                    layout.warnings.push_back("STREAMINFO is not the first metadata block");
            }
        }
        if (last) return layout;
    }
}
