// The engine alone on a benchmark stream: every frame (the metadata skipped) through
// final windows into one reused output window of 262,144 bytes, the size of the
// transform's output samples. What the transform path is measured against, and what
// engine_bench times.
#pragma once

#include <vector>

#include "bench_streams.h"
#include "frame_decoder.h"
#include "pcm_format.h"

namespace bench {

constexpr uint32_t WHOLE_STREAM_OUTPUT_BYTES = 262144;

// False when the stream did not decode to its end. output is resized as needed.
bool DecodeWholeStream(FrameDecoder* decoder, const BenchStream& stream, std::vector<uint8_t>& output,
                       PcmSink& sink);

}  // namespace bench
