// Reads arbitrary bytes as a FLAC stream through the container layer: the metadata and
// the first frame on a reader that can seek and on one that reads forward only, the
// duration, seeks to positions drawn from the input, and the tool's damage tracker
// following the frames as a decode would. Checks that nothing the container reports
// lies outside the input, that the forward-only reader gets the same answers without
// reading further back than promised, that every seek stays within its read bound and
// gives a frame at or before its position (or a clear answer that there is none), and
// that the damage counts are consistent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "container_seek.h"
#include "damage_tracker.h"
#include "fuzz_entry.h"
#include "memory_reader.h"
#include "stream_duration.h"

namespace {

struct BlockCheck : ContainerObserver {
    void MetadataBlock(uint32_t type, uint32_t length) override {
        Check(type < METADATA_INVALID, "no block of the invalid type is taken");
        bytes += 4 + uint64_t{length};
        ++blocks;
    }
    void Warning(const ContainerWarning& warning) override {
        Check(warning.code <= WARNING_STREAMINFO_NOT_FIRST, "a known warning");
    }
    uint64_t bytes = 0;
    uint32_t blocks = 0;
};

// A small deterministic generator seeded from the input, for positions and chunk sizes.
struct Draw {
    uint64_t state;
    uint64_t Next() {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    }
};

uint64_t Hash(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash | 1;
}

void CheckFrameAt(const uint8_t* data, size_t size, const FrameRules& rules, const ContainerFrame& frame,
                  const char* what) {
    Check(frame.offset + 2 <= size, what);
    FrameHeader header{};
    uint32_t headerBytes = 0;
    const uint64_t available = size - frame.offset;
    Check(ReadFrameHeaderAt(data + frame.offset, static_cast<uint32_t>(available), true,
                            &rules.streamDefaults, &header, &headerBytes) == HEADER_OK &&
              header.number == frame.header.number && header.blockSize == frame.header.blockSize,
          what);
}

}  // namespace

KV_FUZZ_ENTRY(FuzzContainerOne) {
    MemoryReader reader(data, size, true);
    auto stream = std::make_unique<ContainerStream>();
    BlockCheck blocks;
    const int opened = ContainerOpen(stream.get(), &reader, &blocks);
    Check(opened == CONTAINER_OK || opened == CONTAINER_NOT_FOUND, "open: a frame or none", opened);
    const ContainerLayout& layout = stream->layout;
    Check(layout.id3Bytes <= size && layout.frameSearchStart <= size,
          "the layout lies within the input");
    if (layout.hasMarker) {
        Check(layout.id3Bytes + 4 + blocks.bytes <= size, "the blocks taken lie within the input");
    } else {
        Check(blocks.blocks == 0 && !layout.hasStreamInfo, "no metadata without the marker");
    }
    if (layout.hasStreamInfo) {
        Check(layout.streamInfo.channels >= 1 && layout.streamInfo.channels <= 8, "STREAMINFO channels");
        Check(layout.streamInfo.bitsPerSample >= 1 && layout.streamInfo.bitsPerSample <= 32,
              "STREAMINFO depth");
        // The raw bytes kept for the component's input type are the block the fields came from.
        StreamInfo again;
        ParseStreamInfo(layout.streamInfo.bytes, &again);
        Check(again.sampleRate == layout.streamInfo.sampleRate &&
                  again.totalSamples == layout.streamInfo.totalSamples &&
                  again.bitsPerSample == layout.streamInfo.bitsPerSample,
              "STREAMINFO's bytes are the block read");
    }
    if (layout.seekPoints != 0) {
        Check(layout.seekTableOffset + uint64_t{layout.seekPoints} * SEEK_POINT_BYTES <= size,
              "seek points");
    }

    // The same answers through a reader that reads forward only.
    MemoryReader pipe(data, size, false);
    auto piped = std::make_unique<ContainerStream>();
    Check(ContainerOpen(piped.get(), &pipe, nullptr) == opened, "forward-only open agrees");
    Check(!pipe.readBehind, "forward-only reads never go back further than promised");
    Check(piped->layout.frameSearchStart == layout.frameSearchStart, "forward-only layout agrees");
    if (opened != CONTAINER_OK) return 0;
    Check(piped->firstFrame.offset == stream->firstFrame.offset, "forward-only first frame agrees");

    const ContainerFrame& first = stream->firstFrame;
    Check(first.offset >= layout.frameSearchStart, "the first frame follows the metadata");
    CheckFrameAt(data, size, stream->rules, first, "the first frame is a header of the input");
    Check(first.header.channels >= 1 && first.header.channels <= 8, "first frame channels");
    Check(first.header.blockSize >= 1 && first.header.blockSize <= 65536, "first frame block size");
    // A header that defers its depth to STREAMINFO takes it from there, as the engine does.
    Check(first.header.bitsPerSample >= MIN_BITS_PER_SAMPLE &&
              first.header.bitsPerSample <= MAX_BITS_PER_SAMPLE,
          "first frame depth");

    uint64_t duration = 0;
    bool fromFrames = false;
    const uint32_t cap = ContainerSeekReadCap(stream.get());
    reader.reads = 0;
    const int measured = ContainerDuration(stream.get(), &duration, &fromFrames);
    Check(measured == CONTAINER_OK || measured == CONTAINER_NOT_FOUND, "duration: found or not",
          measured);
    Check(reader.reads <= cap, "the duration stays within the read bound");

    Draw draw{Hash(data, size)};
    const uint64_t span = (measured == CONTAINER_OK && duration != 0 ? duration : 1u << 20) * 2;
    ContainerFrame frame;
    Check(ContainerSeek(piped.get(), span / 3, &frame) == CONTAINER_CANNOT_SEEK,
          "no seeking forward-only");
    for (int i = 0; i < 6; ++i) {
        const uint64_t position = i == 0 ? 0 : draw.Next() % span;
        reader.reads = 0;
        reader.largestRead = 0;
        const int result = ContainerSeek(stream.get(), position, &frame);
        Check(reader.reads <= cap, "a seek stays within its read bound");
        Check(reader.largestRead <= CONTAINER_READ_BYTES, "reads of at most CONTAINER_READ_BYTES");
        Check(result == CONTAINER_OK || result == CONTAINER_PAST_END || result == CONTAINER_NOT_FOUND,
              "seek: a frame, past the end, or none", result);
        if (result != CONTAINER_OK) continue;
        Check(frame.sample >= stream->rules.firstSample, "the frame lies within the stream");
        Check(ContainerFramePosition(stream.get(), frame) <= position,
              "a frame at or before the position");
        CheckFrameAt(data, size, stream->rules, frame, "a seek gives a header of the input");
    }

    // The damage tracker, fed as a decode is fed: in pieces from the first frame on.
    DamageTracker tracker(stream->rules, first, 0, UINT64_MAX);
    for (uint64_t at = first.offset; at < size;) {
        const uint64_t piece = 1 + draw.Next() % 4096;
        const uint64_t count = piece < size - at ? piece : size - at;
        tracker.Feed(data + at, static_cast<size_t>(count));
        at += count;
    }
    tracker.Finish(true);
    const DamageReport& report = tracker.Report();
    Check(report.Any() == (report.firstPosition != UINT64_MAX), "a first position exactly when damaged");
    Check(report.skippedBytes <= size - first.offset, "no more bytes skipped than fed");
    return 0;
}
