// The container around FLAC frames: an optional ID3v2 tag, the "fLaC" marker and
// the metadata blocks. Reading it leaves the source at the first byte after the
// metadata (or, for a stream without the marker, at its first byte).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "md5.h"

constexpr uint32_t STREAMINFO_BYTES = 34;

struct StreamInfo {
    // The block as read, for a decoder that takes STREAMINFO whole.
    std::array<uint8_t, STREAMINFO_BYTES> bytes{};
    uint32_t minBlockSize = 0;
    uint32_t maxBlockSize = 0;
    uint32_t minFrameSize = 0;
    uint32_t maxFrameSize = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    // 0 when unknown.
    uint64_t totalSamples = 0;
    Md5Digest md5{};

    // False when the encoder left the MD5 all zeros.
    bool HasMd5() const;
};

struct MetadataBlockSeen {
    uint32_t type = 0;
    uint32_t length = 0;
};

struct ContainerLayout {
    uint64_t id3Bytes = 0;
    bool hasMarker = false;
    std::optional<StreamInfo> streamInfo;
    std::vector<MetadataBlockSeen> blocks;
    std::vector<std::string> warnings;
};

// Reads the container. Never fails on bad metadata: what cannot be trusted is
// reported in warnings and left to the frame search.
ContainerLayout ReadContainer(ByteSource& source);

// Parses the 34 bytes of a STREAMINFO block.
StreamInfo ParseStreamInfo(const uint8_t* bytes);

// "STREAMINFO", "PADDING", ... or "reserved (N)".
std::string MetadataBlockTypeName(uint32_t type);
