// Decodes a whole benchmark stream through the engine: the stream in one final window
// per call, into a reused output window whose contents go to a sink.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_streams.h"
#include "frame_decoder.h"
#include "pcm_format.h"

namespace bench {

// False when the stream did not decode to its end.
inline bool DecodeStream(FrameDecoder* decoder, const BenchStream& stream, std::vector<uint8_t>& output,
                         PcmSink& sink) {
    InputWindow input{stream.Frames(), static_cast<uint32_t>(stream.FrameBytes()), 0};
    int result;
    do {
        PcmWindow pcm{output.data(), static_cast<uint32_t>(output.size()), 0};
        result = FrameDecoderDecodeFinal(decoder, &input, &pcm);
        sink.Write(output.data(), pcm.written);
    } while (result == DECODE_OUTPUT_FULL);
    return result == DECODE_NEED_DATA && input.consumed == input.size;
}

}  // namespace bench
