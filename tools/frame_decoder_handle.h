// Owns one FrameDecoder for the tool's decode loops.
#pragma once

#include "cli_failure.h"
#include "frame_decoder.h"

class FrameDecoderHandle {
  public:
    // STREAMINFO's rate and depth (the stream's FrameRules::streamDefaults; 0 where
    // unknown) go to the frames that defer to them.
    FrameDecoderHandle(uint32_t pcmFormat, const StreamDefaults& stream)
        : decoder_(FrameDecoderCreate()) {
        if (decoder_ == nullptr)
            throw CliFailure(EXIT_USAGE_FAILURE, "out of memory creating the decoder");
        FrameDecoderSetPcmFormat(decoder_, pcmFormat);
        FrameDecoderSetStreamInfo(decoder_, stream.sampleRate, stream.bitsPerSample);
    }
    ~FrameDecoderHandle() { FrameDecoderDestroy(decoder_); }
    FrameDecoderHandle(const FrameDecoderHandle&) = delete;
    FrameDecoderHandle& operator=(const FrameDecoderHandle&) = delete;

    FrameDecoder* Get() const { return decoder_; }

  private:
    FrameDecoder* decoder_;
};

// Turns the engine's failure codes into the tool's failure; the others pass.
inline void CheckDecodeResult(int result) {
    if (result == DECODE_NO_MEMORY) throw CliFailure(EXIT_USAGE_FAILURE, "out of memory while decoding");
    if (result == DECODE_INVALID)
        throw CliFailure(EXIT_USAGE_FAILURE, "internal error: the decoder refused its arguments");
}

// The most input held back for one frame. No FLAC frame comes near it (65535 samples
// of 8 channels at 32 bits are about 2 MiB); a candidate that grows beyond it is not a
// frame, and its first byte is dropped so that the search moves on.
constexpr uint32_t MAX_HELD_INPUT_BYTES = 3u << 20;
