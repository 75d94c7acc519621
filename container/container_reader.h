// The container layer reads a FLAC stream through this small interface: a read at an
// offset, the size when it is known, and whether the stream can seek. The layers above
// adapt files, pipes and byte streams to it. No exceptions cross it: every answer is a
// result code.
#pragma once

#include <cstdint>

// Result codes of the container layer.
enum : int {
    CONTAINER_OK = 0,
    // No frame where one was looked for.
    CONTAINER_NOT_FOUND = 1,
    // A position at or after the end of the stream.
    CONTAINER_PAST_END = 2,
    // The reader cannot seek (or cannot tell the stream's size): the caller decodes
    // from the start and discards up to the position.
    CONTAINER_CANNOT_SEEK = 3,
    // The reader failed; what it said is the adapter's business.
    CONTAINER_READ_ERROR = 4,
    // A null or inconsistent argument.
    CONTAINER_INVALID = 5,
};

// The most bytes the container asks of one read.
constexpr uint32_t CONTAINER_READ_BYTES = 65536;

// How far behind the furthest byte it has read the container may read again on a
// reader that cannot seek: a forward-only adapter keeps at least this much behind.
constexpr uint32_t CONTAINER_LOOKBACK_BYTES = 4u << 20;

struct ContainerReader {
    // Reads up to size bytes at offset into destination and sets *got to the number
    // read, fewer than size only at the end of the stream (0 at or past it). Returns
    // CONTAINER_OK or CONTAINER_READ_ERROR.
    virtual int ReadAt(uint64_t offset, uint8_t* destination, uint32_t size, uint32_t* got) = 0;
    // The stream's size in bytes, when known (a forward-only reader knows it once it has
    // reached the end).
    virtual bool Size(uint64_t* size) = 0;
    // True when reads may go to any offset in any order. Otherwise the container reads
    // at growing offsets and never more than CONTAINER_LOOKBACK_BYTES behind the
    // furthest byte it has read.
    virtual bool Seekable() = 0;

  protected:
    // Readers are owned and destroyed as what they are, never through this interface.
    ~ContainerReader() = default;
};
