// Decodes a stream with the frame decoder directly: the input is read in pieces of
// a fixed size, each appended behind the bytes the last call left unconsumed; at
// the end of the input the rest is decoded as a final window. Several lanes (for
// example 16-bit output and native-depth verification) share the input.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "frame_decoder_handle.h"
#include "pcm_format.h"

struct DecodeStatistics {
    uint64_t inputBytes = 0;
    // Bytes presented to the decoder again because a frame straddled two pieces.
    uint64_t representedBytes = 0;
    uint64_t decodeCalls = 0;
};

class EngineLane {
  public:
    // stream: what STREAMINFO gives the frames that defer to it.
    EngineLane(uint32_t pcmFormat, const StreamDefaults& stream, PcmSink& sink);

    // Decodes from window + consumed() on; returns when the input is used up.
    void Decode(const uint8_t* window, uint32_t size, bool final, DecodeStatistics& statistics);
    uint32_t Consumed() const { return consumed_; }
    void Drop(uint32_t bytes) { consumed_ -= bytes; }
    uint64_t BytesWritten() const { return bytesWritten_; }
    const FrameDecoder* Decoder() const { return decoder_.Get(); }

  private:
    FrameDecoderHandle decoder_;
    PcmSink& sink_;
    std::vector<uint8_t> output_;
    uint32_t consumed_ = 0;
    uint64_t bytesWritten_ = 0;
};

void RunEngineDecode(ByteSource& source, uint32_t chunkBytes, const std::vector<EngineLane*>& lanes,
                     DecodeStatistics& statistics);
