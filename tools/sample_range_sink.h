// Keeps a range of the decoded samples: drops the first `skip` sample frames it is
// given, passes the next `keep` (all that follow for UNLIMITED) and drops the rest.
#pragma once

#include <cstdint>

#include "pcm_format.h"

class SampleRangeSink : public PcmSink {
  public:
    static constexpr uint64_t UNLIMITED = UINT64_MAX;

    SampleRangeSink(PcmSink& next, uint32_t frameBytes, uint64_t skip, uint64_t keep)
        : next_(next),
          skipBytes_(skip * frameBytes),
          keepBytes_(keep == UNLIMITED ? UNLIMITED : keep * frameBytes) {}

    void Write(const uint8_t* data, std::size_t size) override {
        if (skipBytes_ != 0) {
            const std::size_t dropped = size < skipBytes_ ? size : static_cast<std::size_t>(skipBytes_);
            skipBytes_ -= dropped;
            data += dropped;
            size -= dropped;
        }
        if (keepBytes_ != UNLIMITED && size > keepBytes_ - passedBytes_) {
            size = static_cast<std::size_t>(keepBytes_ - passedBytes_);
        }
        if (size == 0) return;
        passedBytes_ += size;
        next_.Write(data, size);
    }

    // True once every sample asked for has passed.
    bool Done() const { return keepBytes_ != UNLIMITED && passedBytes_ == keepBytes_; }

  private:
    PcmSink& next_;
    uint64_t skipBytes_;
    uint64_t keepBytes_;
    uint64_t passedBytes_ = 0;
};
