// RIFF/WAVE output. 16-bit PCM uses the plain PCM format (mono and stereo); other
// layouts use WAVE_FORMAT_EXTENSIBLE with the stream's channel mask (the default one for
// its channel count unless the stream names another). Native-depth
// samples arrive right-justified from the decoder and are stored left-justified in
// their containers, 8-bit ones unsigned, as WAV expects.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "output_file.h"
#include "pcm_format.h"

// The streaming convention for a size that is not known in advance.
constexpr uint32_t WAV_UNKNOWN_SIZE = 0xFFFFFFFFu;

// The header bytes for a data chunk of dataBytes (WAV_UNKNOWN_SIZE when not known).
std::vector<uint8_t> BuildWavHeader(const PcmLayout& layout, bool extensible, uint64_t dataBytes,
                                    uint32_t channelMask);

class WavWriter : public PcmSink {
  public:
    // expectedFrames: how many sample frames will be written, when known. channelMask:
    // the speaker mask of an extensible header. The header is written at once.
    WavWriter(OutputFile& file, const PcmLayout& layout, std::optional<uint64_t> expectedFrames,
              uint32_t channelMask);
    void Write(const uint8_t* data, std::size_t size) override;
    // Pads the data chunk to an even size and patches the sizes when the output is seekable.
    void Finish();

  private:
    OutputFile& file_;
    PcmLayout layout_;
    bool extensible_;
    uint32_t shift_;
    uint32_t channelMask_;
    uint64_t dataBytes_ = 0;
    std::vector<uint8_t> converted_;
};

class RawWriter : public PcmSink {
  public:
    explicit RawWriter(OutputFile& file) : file_(file) {}
    void Write(const uint8_t* data, std::size_t size) override { file_.Write(data, size); }

  private:
    OutputFile& file_;
};
