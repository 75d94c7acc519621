#include "engine_as_transform.h"

#include <algorithm>
#include <cstring>

#include "kestrelvine.h"

namespace bench {

EngineAsTransform::EngineAsTransform(FrameDecoder* decoder)
    : decoder_(decoder), accumulation_(STREAM_BUFFER_BYTES), pcm_(STREAM_BUFFER_BYTES) {}

void EngineAsTransform::AppendHeld() {
    const std::size_t count = std::min<std::size_t>(STREAM_BUFFER_BYTES - accumulated_, heldBytes_);
    std::memcpy(accumulation_.data() + accumulated_, held_, count);
    accumulated_ += static_cast<uint32_t>(count);
    held_ += count;
    heldBytes_ -= count;
}

int EngineAsTransform::Step(bool finalWindow, PcmSink& sink) {
    AppendHeld();
    InputWindow input = {accumulation_.data(), accumulated_, 0};
    PcmWindow output = {pcm_.data(), STREAM_BUFFER_BYTES, 0};
    const int result = finalWindow ? FrameDecoderDecodeFinal(decoder_, &input, &output)
                                   : FrameDecoderDecode(decoder_, &input, &output);
    if (result != DECODE_OUTPUT_FULL && result != DECODE_NEED_DATA && result != DECODE_BAD_FRAME)
        return -1;
    uint32_t consumed = std::min(input.consumed, accumulated_);
    // A frame larger than the whole buffer can never complete: the search moves on.
    if (result == DECODE_NEED_DATA && consumed == 0 && accumulated_ == STREAM_BUFFER_BYTES) consumed = 1;
    std::memmove(accumulation_.data(), accumulation_.data() + consumed, accumulated_ - consumed);
    accumulated_ -= consumed;
    AppendHeld();
    sink.Write(pcm_.data(), output.written);
    return result;
}

bool EngineAsTransform::Run(const uint8_t* frames, std::size_t size, std::size_t chunkBytes,
                            PcmSink& sink) {
    accumulated_ = 0;
    for (std::size_t offset = 0; offset < size; offset += chunkBytes) {
        held_ = frames + offset;
        heldBytes_ = std::min(chunkBytes, size - offset);
        // The transform has output while a piece is held or the last window filled up.
        for (bool outputFull = false; heldBytes_ > 0 || outputFull;) {
            const int result = Step(false, sink);
            if (result < 0) return false;
            outputFull = result == DECODE_OUTPUT_FULL;
        }
    }
    // The drain: final windows until the engine needs data or gives up a frame.
    for (bool more = accumulated_ > 0; more;) {
        const int result = Step(true, sink);
        if (result < 0) return false;
        more = result == DECODE_OUTPUT_FULL;
    }
    return true;
}

}  // namespace bench
