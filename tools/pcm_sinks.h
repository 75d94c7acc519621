// Small PcmSink adapters: counting, digesting, and passing bytes to two sinks.
#pragma once

#include "md5.h"
#include "pcm_format.h"

// With a null next this is a pure counter that drops the bytes.
class CountingSink : public PcmSink {
  public:
    explicit CountingSink(PcmSink* next) : next_(next) {}
    void Write(const uint8_t* data, std::size_t size) override {
        // Counted before forwarding, so a block that next_ throws on is still in the total.
        bytes_ += size;
        if (next_ != nullptr) next_->Write(data, size);
    }
    uint64_t Bytes() const { return bytes_; }

  private:
    PcmSink* next_;
    uint64_t bytes_ = 0;
};

class Md5Sink : public PcmSink {
  public:
    void Write(const uint8_t* data, std::size_t size) override { md5_.Update(data, size); }
    Md5Digest Finish() { return md5_.Finish(); }

  private:
    Md5 md5_;
};

// Holds both sinks by reference without owning them, so they must outlive it.
class TeeSink : public PcmSink {
  public:
    TeeSink(PcmSink& first, PcmSink& second) : first_(first), second_(second) {}
    void Write(const uint8_t* data, std::size_t size) override {
        // The order is fixed: when first_ throws, second_ does not get the block.
        first_.Write(data, size);
        second_.Write(data, size);
    }

  private:
    PcmSink& first_;
    PcmSink& second_;
};
