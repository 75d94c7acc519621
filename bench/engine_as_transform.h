// The engine fed exactly as the transform feeds it (transform/kestrelvine_streaming.cpp),
// without the transform: each input piece is appended to a 262,144-byte accumulation
// buffer as far as it fits, decode calls write into 262,144-byte output windows, the
// consumed bytes leave the front of the buffer, and the drain decodes final windows.
// Beside it, what the transform path costs more is the transform's own: samples,
// buffers, locks and time stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_decoder.h"
#include "pcm_format.h"

namespace bench {

class EngineAsTransform {
  public:
    // The decoder stays the caller's; like the transform's it is not reset between passes.
    explicit EngineAsTransform(FrameDecoder* decoder);

    // One pass over the frames in pieces of chunkBytes, then the drain; the output goes
    // to sink. False when a decode call fails.
    bool Run(const uint8_t* frames, std::size_t size, std::size_t chunkBytes, PcmSink& sink);

  private:
    // Moves as much of the held piece as fits behind the accumulated bytes.
    void AppendHeld();
    // One decode call as one ProcessOutput makes it; its result, or -1 on failure.
    int Step(bool finalWindow, PcmSink& sink);

    FrameDecoder* decoder_;
    std::vector<uint8_t> accumulation_;
    std::vector<uint8_t> pcm_;
    uint32_t accumulated_ = 0;
    const uint8_t* held_ = nullptr;
    std::size_t heldBytes_ = 0;
};

}  // namespace bench
