// What a decoded stream looks like, and the sink its PCM bytes go to.
#pragma once

#include <cstddef>
#include <cstdint>

struct PcmLayout {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    // The true depth of the samples.
    uint32_t bitsPerSample = 0;
    // Bytes each sample takes in the PCM stream: 2, or (bits + 7) / 8 at native depth.
    uint32_t containerBytes = 2;

    uint32_t FrameBytes() const { return channels * containerBytes; }
};

// The layout of the decoder's output for a stream: 16-bit, or native depth.
PcmLayout MakePcmLayout(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample,
                        bool nativeDepth);

// Receives decoded PCM in the decoder's layout (little-endian, interleaved).
class PcmSink {
  public:
    virtual ~PcmSink() = default;
    virtual void Write(const uint8_t* data, std::size_t size) = 0;
};
