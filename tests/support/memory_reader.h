// The container's reader over bytes in memory, for tests and fuzzing: seekable, or
// forward-only like a pipe (a read further back than the container promises to look
// fails and is noted), counting the reads and their sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container_reader.h"

class MemoryReader : public ContainerReader {
  public:
    MemoryReader(const uint8_t* data, uint64_t size, bool seekable = true)
        : data_(data), size_(size), seekable_(seekable) {}

    int ReadAt(uint64_t offset, uint8_t* destination, uint32_t size, uint32_t* got) override {
        ++reads;
        largestRead = std::max(largestRead, size);
        *got = 0;
        if (!seekable_ && offset + CONTAINER_LOOKBACK_BYTES < furthest_) {
            readBehind = true;
            return CONTAINER_READ_ERROR;
        }
        if (offset < size_) {
            *got = static_cast<uint32_t>(std::min<uint64_t>(size, size_ - offset));
            std::memcpy(destination, data_ + offset, *got);
        }
        bytesRead += *got;
        furthest_ = std::max(furthest_, offset + *got);
        if (offset + size >= size_) reachedEnd_ = true;
        return CONTAINER_OK;
    }
    bool Size(uint64_t* size) override {
        *size = size_;
        return seekable_ || reachedEnd_;
    }
    bool Seekable() override { return seekable_; }

    uint32_t reads = 0;
    uint32_t largestRead = 0;
    uint64_t bytesRead = 0;
    // A forward-only read went further back than CONTAINER_LOOKBACK_BYTES.
    bool readBehind = false;

  private:
    const uint8_t* data_;
    uint64_t size_;
    bool seekable_;
    uint64_t furthest_ = 0;
    bool reachedEnd_ = false;
};
