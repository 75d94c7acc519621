// Whole-stream decode speed of the frame decoder on test bench files.
//
// Each iteration decodes every frame of one file (its metadata skipped) through
// FrameDecoderDecode into a reused output buffer, as the transform drives it. Counters:
// samples (all channels) per second, and seconds of audio decoded per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "testbench.h"

namespace {

// A FLAC file: its frames, and the stream facts the counters need.
struct Stream {
    std::vector<uint8_t> bytes;
    size_t firstFrame = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t totalSamples = 0;  // per channel
};

// Reads a test bench file and finds its first frame; the stream facts come from the
// manifest. False when the file is missing or holds no frames.
bool LoadStream(const std::string& relativePath, Stream* stream) {
    const std::vector<testbench::Entry> rows = testbench::Manifest(relativePath);
    stream->bytes = testbench::ReadFile(relativePath);
    if (rows.empty() || stream->bytes.empty()) return false;
    stream->firstFrame = flac_writer::FirstFrameOffset(stream->bytes);
    stream->sampleRate = rows[0].sampleRate;
    stream->channels = rows[0].channels;
    stream->totalSamples = rows[0].totalSamples;
    return stream->firstFrame < stream->bytes.size() && stream->sampleRate != 0;
}

const Stream* CachedStream(const std::string& relativePath) {
    static std::map<std::string, Stream> streams;
    auto it = streams.find(relativePath);
    if (it == streams.end()) {
        Stream stream;
        if (!LoadStream(relativePath, &stream)) return nullptr;
        it = streams.emplace(relativePath, std::move(stream)).first;
    }
    return &it->second;
}

void BM_DecodeStream(benchmark::State& state, const char* relativePath, uint32_t pcmFormat) {
    const Stream* stream = CachedStream(relativePath);
    if (stream == nullptr) {
        state.SkipWithError("test bench file missing");
        return;
    }
    FrameDecoder* decoder = FrameDecoderCreate();
    FrameDecoderSetPcmFormat(decoder, pcmFormat);
    std::vector<uint8_t> output(256 * 1024);
    uint64_t pcmBytes = 0;
    for (auto _ : state) {
        InputWindow input{stream->bytes.data() + stream->firstFrame,
                          static_cast<uint32_t>(stream->bytes.size() - stream->firstFrame), 0};
        int result;
        do {
            PcmWindow pcm{output.data(), static_cast<uint32_t>(output.size()), 0};
            result = FrameDecoderDecode(decoder, &input, &pcm);
            pcmBytes += pcm.written;
            benchmark::DoNotOptimize(output.data());
        } while (result == DECODE_OUTPUT_FULL);
        if (result != DECODE_NEED_DATA || input.consumed != input.size) {
            state.SkipWithError("stream did not decode to its end");
            break;
        }
    }
    FrameDecoderDestroy(decoder);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["samples"] =
        benchmark::Counter(iterations * static_cast<double>(stream->totalSamples * stream->channels),
                           benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(iterations * static_cast<double>(stream->totalSamples) / stream->sampleRate,
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(pcmBytes));
}

}  // namespace

BENCHMARK_CAPTURE(BM_DecodeStream, stereo16_lpc, "subset/01-blocksize-4096.flac", PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, hires24, "subset/28-high-res-default.flac", PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, hires24_native, "subset/28-high-res-default.flac", PCM_FORMAT_NATIVE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, fixed_heavy, "subset/17-all-fixed-orders.flac", PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, verbatim_heavy, "subset/15-only-verbatim-subframes.flac",
                  PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, lpc_order32, "subset/31-high-res-order-32-predictors.flac",
                  PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
