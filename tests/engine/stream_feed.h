// Feeds a stream of FLAC frames to the engine the way the transform does: one window of
// accumulated bytes per call, the consumed bytes dropped and the rest kept at the front,
// new input appended in chunks, and final windows at the end of the input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame_decoder.h"

namespace stream_feed {

struct Result {
    std::vector<uint8_t> pcm;
    bool failed = false;  // DECODE_NO_MEMORY, DECODE_INVALID, or no progress for too long
    int lastResult = 0;
};

// Decodes `size` bytes of frames, appending `chunk` bytes at a time, into output windows
// of `outputBytes`, with the stream's STREAMINFO rate and depth when given, and with the
// kernel set given (KERNEL_SET_COUNT: the decoder's own).
inline Result Decode(const uint8_t* data, size_t size, size_t chunk, uint32_t pcmFormat,
                     size_t outputBytes = 256 * 1024, StreamDefaults stream = StreamDefaults{0, 0},
                     uint32_t kernelSet = KERNEL_SET_COUNT) {
    Result result;
    FrameDecoder* decoder = FrameDecoderCreate();
    if (!decoder || FrameDecoderSetPcmFormat(decoder, pcmFormat) != DECODE_OK ||
        FrameDecoderSetStreamInfo(decoder, stream.sampleRate, stream.bitsPerSample) != DECODE_OK ||
        (kernelSet != KERNEL_SET_COUNT && FrameDecoderSelectKernels(decoder, kernelSet) != DECODE_OK)) {
        result.failed = true;
        FrameDecoderDestroy(decoder);
        return result;
    }
    std::vector<uint8_t> window, output(outputBytes);
    size_t fed = 0;
    // Runs decode calls over the window until the engine needs more input; false on failure.
    auto drain = [&](bool final) {
        for (int spins = 0;; ++spins) {
            InputWindow in{window.data(), static_cast<uint32_t>(window.size()), 0};
            PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
            int r = final ? FrameDecoderDecodeFinal(decoder, &in, &out)
                          : FrameDecoderDecode(decoder, &in, &out);
            result.lastResult = r;
            // A full output window that took nothing would repeat for ever.
            const bool stuck = r == DECODE_OUTPUT_FULL && in.consumed == 0 && out.written == 0;
            if (r == DECODE_NO_MEMORY || r == DECODE_INVALID || in.consumed > in.size ||
                out.written > out.capacity || stuck || spins > 1000000)
                return false;
            result.pcm.insert(result.pcm.end(), output.begin(), output.begin() + out.written);
            window.erase(window.begin(), window.begin() + in.consumed);
            if (r == DECODE_OUTPUT_FULL) continue;
            if (!final || out.written == 0) return true;
        }
    };
    while (fed < size) {
        size_t n = std::min(chunk, size - fed);
        window.insert(window.end(), data + fed, data + fed + n);
        fed += n;
        if (!drain(false)) {
            result.failed = true;
            break;
        }
    }
    if (!result.failed && !drain(true)) result.failed = true;
    FrameDecoderDestroy(decoder);
    return result;
}

inline Result Decode(const std::vector<uint8_t>& bytes, size_t chunk, uint32_t pcmFormat,
                     StreamDefaults stream = StreamDefaults{0, 0}) {
    return Decode(bytes.data(), bytes.size(), chunk, pcmFormat, 256 * 1024, stream);
}

}  // namespace stream_feed
