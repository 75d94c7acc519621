// The check of a benchmark's output: the MD5 and length of what one untimed decode of
// a stream wrote, against the manifest's reference for 16-bit or native-depth output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "md5.h"
#include "pcm_format.h"
#include "testbench_manifest.h"

namespace bench {

// Takes the output as the sink of the untimed decode.
class OutputDigest : public PcmSink {
  public:
    void Write(const uint8_t* data, std::size_t size) override {
        md5_.Update(data, size);
        bytes_ += size;
    }
    // Ends the digest. Empty when the output is the stream's 16-bit (or, with native,
    // native-depth) output; otherwise what differs.
    std::string Mismatch(const testbench::Entry& entry, bool native);

  private:
    Md5 md5_;
    uint64_t bytes_ = 0;
};

// The sink of the timed decodes: the output is written and not looked at.
class DiscardOutput : public PcmSink {
  public:
    void Write(const uint8_t*, std::size_t) override {}
};

}  // namespace bench
