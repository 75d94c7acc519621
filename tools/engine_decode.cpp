#include "engine_decode.h"

#include <algorithm>

#include "container_frame.h"

namespace {
// The output window of one decode call, the size of the transform's output samples.
constexpr uint32_t kOutputBytes = 262144;
}  // namespace

EngineLane::EngineLane(uint32_t pcmFormat, const StreamDefaults& stream, PcmSink& sink)
    : decoder_(pcmFormat, stream), sink_(sink), output_(kOutputBytes) {}

void EngineLane::Decode(const uint8_t* window, uint32_t size, bool final, DecodeStatistics& statistics) {
    for (;;) {
        InputWindow input{window, size, consumed_};
        PcmWindow output{output_.data(), kOutputBytes, 0};
        int result = final ? FrameDecoderDecodeFinal(decoder_.Get(), &input, &output)
                           : FrameDecoderDecode(decoder_.Get(), &input, &output);
        ++statistics.decodeCalls;
        CheckDecodeResult(result);
        consumed_ = input.consumed;
        sink_.Write(output_.data(), output.written);
        bytesWritten_ += output.written;
        // A final window is decoded until a call writes nothing more.
        if (final ? output.written == 0 : result != DECODE_OUTPUT_FULL) return;
    }
}

void RunEngineDecode(ByteSource& source, uint32_t chunkBytes, const std::vector<EngineLane*>& lanes,
                     DecodeStatistics& statistics) {
    std::vector<uint8_t> window;
    // Bytes at the front of the window that an earlier call was shown but did not
    // consume: the start of a frame that straddled the end of what it was shown.
    std::size_t seenBefore = 0;
    for (;;) {
        std::size_t held = window.size();
        window.resize(held + chunkBytes);
        std::size_t got = source.Read(window.data() + held, chunkBytes);
        window.resize(held + got);
        statistics.inputBytes += got;
        bool atEnd = got < chunkBytes;
        // Waiting until the window holds twice the straddling bytes bounds how often
        // one frame is parsed again, however small the pieces.
        if (!atEnd && window.size() < 2 * seenBefore) continue;

        // A call shown the window up to the last frame start (a whole header that
        // reads) decodes the frames before it and leaves the rest for the next call
        // without parsing a frame it cannot finish. The output is the same wherever the
        // window ends; each call is shown more than the last one was.
        std::size_t shown = window.size();
        if (!atEnd) {
            shown = FrameDecoderLastFrameStart(lanes.front()->Decoder(), window.data(),
                                               static_cast<uint32_t>(window.size()),
                                               static_cast<uint32_t>(seenBefore + 1));
        }
        statistics.representedBytes += seenBefore;
        uint32_t size = static_cast<uint32_t>(shown);
        for (EngineLane* lane : lanes) lane->Decode(window.data(), size, atEnd, statistics);
        if (atEnd) return;

        uint32_t drop = size;
        for (EngineLane* lane : lanes) drop = std::min(drop, lane->Consumed());
        if (drop == 0 && size > MAX_HELD_INPUT_BYTES) drop = 1;
        for (EngineLane* lane : lanes) lane->Drop(std::min(drop, lane->Consumed()));
        window.erase(window.begin(), window.begin() + drop);
        seenBefore = size - drop;
    }
}
