// What lies before the frames: an optional ID3v2 tag, the "fLaC" marker and the
// metadata blocks. Reading it takes STREAMINFO, notes where the SEEKTABLE is, takes a
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK tag from the VORBIS_COMMENT, skips the other blocks
// and checks every length against what follows. It never fails on bad metadata: what
// cannot be trusted goes to the observer as a warning and is left to the frame search.
#pragma once

#include <cstdint>

#include "frame_decoder.h"
#include "read_window.h"
#include "stream_info.h"

enum : uint32_t {
    METADATA_STREAMINFO = 0,
    METADATA_PADDING = 1,
    METADATA_APPLICATION = 2,
    METADATA_SEEKTABLE = 3,
    METADATA_VORBIS_COMMENT = 4,
    METADATA_CUESHEET = 5,
    METADATA_PICTURE = 6,
    METADATA_INVALID = 127,
};

constexpr uint32_t SEEK_POINT_BYTES = 18;

// What the reader could not trust, for the layers above to tell in their own words.
enum : uint32_t {
    // The input ends inside its ID3v2 tag.
    WARNING_ID3_CUT,
    // The input ends inside a metadata block header.
    WARNING_METADATA_CUT,
    // The first metadata block header has the invalid type 127.
    WARNING_FIRST_BLOCK_INVALID,
    // A block header of type 127 follows a block of blockType, whose length must be wrong.
    WARNING_BLOCK_INVALID_AFTER,
    // A block of blockType claims `claimed` bytes, but only `present` follow.
    WARNING_BLOCK_PAST_END,
    // A STREAMINFO block of `claimed` bytes, ignored.
    WARNING_STREAMINFO_SIZE,
    // A second STREAMINFO block, ignored.
    WARNING_STREAMINFO_AGAIN,
    // STREAMINFO is not the first metadata block (it is still used).
    WARNING_STREAMINFO_NOT_FIRST,
};

struct ContainerWarning {
    uint32_t code;
    uint32_t blockType;
    uint64_t claimed;
    uint64_t present;
};

// Told of each metadata block taken and of each warning, in stream order.
struct ContainerObserver {
    virtual void MetadataBlock(uint32_t type, uint32_t length) = 0;
    virtual void Warning(const ContainerWarning& warning) = 0;

  protected:
    ~ContainerObserver() = default;
};

struct ContainerLayout {
    uint64_t id3Bytes = 0;
    bool hasMarker = false;
    bool hasStreamInfo = false;
    StreamInfo streamInfo;
    // Where the frame search begins: behind the metadata, or where it stopped being
    // trustworthy.
    uint64_t frameSearchStart = 0;
    // The last metadata block was reached with every length right: the first frame
    // header should stand at frameSearchStart.
    bool metadataComplete = false;
    // The first SEEKTABLE: where its points begin and how many there are (0: none).
    uint64_t seekTableOffset = 0;
    uint32_t seekPoints = 0;
    // From the first VORBIS_COMMENT's WAVEFORMATEXTENSIBLE_CHANNEL_MASK tag.
    bool hasChannelMask = false;
    uint32_t channelMask = 0;
};

// What the layout's STREAMINFO gives frames whose header defers their rate or depth to
// it, as the engine takes them (FrameDecoderSetStreamInfo): {0, 0} without STREAMINFO or
// with a depth outside 4..32 bits.
StreamDefaults LayoutStreamDefaults(const ContainerLayout& layout);

// Reads from the start of the stream. Returns CONTAINER_OK or CONTAINER_READ_ERROR;
// observer may be null.
int ReadContainerLayout(ReadWindow* window, ContainerLayout* layout, ContainerObserver* observer);
