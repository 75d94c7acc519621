/*
 * Feeds every frame of a benchmark stream through the decoder, writing each filled part of one
 * reused output buffer to the sink before the next call overwrites it.
 */
#include "whole_stream_decode.h"

namespace bench {

bool DecodeWholeStream(FrameDecoder* decoder, const BenchStream& stream, std::vector<uint8_t>& output,
                       PcmSink& sink) {
    output.resize(WHOLE_STREAM_OUTPUT_BYTES);
    InputWindow input{stream.Frames(), static_cast<uint32_t>(stream.FrameBytes()), 0};
    int result;
    do {
        PcmWindow pcm{output.data(), static_cast<uint32_t>(output.size()), 0};
        result = FrameDecoderDecodeFinal(decoder, &input, &pcm);
        sink.Write(output.data(), pcm.written);
    } while (result == DECODE_OUTPUT_FULL);
    // Running out of input counts as success only when no bytes are left over.
    return result == DECODE_NEED_DATA && input.consumed == input.size;
}

}  // namespace bench
