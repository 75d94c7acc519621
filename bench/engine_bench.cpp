// Whole-stream decode speed of the frame decoder on test bench files.
//
// Each iteration decodes every frame of one file (its metadata skipped) through
// FrameDecoderDecode into a reused output buffer, as the transform drives it. Counters:
// samples (all channels) per second, and seconds of audio decoded per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame_decoder.h"

namespace {

std::string TestbenchDirectory() {
    const char* env = std::getenv("KV_TESTBENCH");
    return env != nullptr && *env != '\0' ? env : KV_TESTBENCH_DIR;
}

// A FLAC file: its frames, and the stream facts the counters need.
struct Stream {
    std::vector<uint8_t> bytes;
    size_t firstFrame = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t totalSamples = 0;  // per channel, from STREAMINFO
};

// Reads the file and walks its metadata blocks to the first frame. False when the
// file is missing or is not a FLAC stream with STREAMINFO.
bool LoadStream(const std::string& path, Stream* stream) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    stream->bytes.assign(std::istreambuf_iterator<char>(file), {});
    const std::vector<uint8_t>& b = stream->bytes;
    if (b.size() < 42 || std::memcmp(b.data(), "fLaC", 4) != 0 || (b[4] & 0x7F) != 0) return false;
    const uint8_t* info = b.data() + 8;  // STREAMINFO body
    stream->sampleRate = (uint32_t{info[10]} << 12) | (uint32_t{info[11]} << 4) | (info[12] >> 4);
    stream->channels = ((info[12] >> 1) & 7u) + 1;
    stream->totalSamples = (uint64_t{info[13] & 0x0Fu} << 32) | (uint64_t{info[14]} << 24) |
                           (uint64_t{info[15]} << 16) | (uint64_t{info[16]} << 8) | info[17];
    size_t pos = 4;
    for (;;) {
        if (pos + 4 > b.size()) return false;
        const bool last = (b[pos] & 0x80) != 0;
        pos += 4 + ((size_t{b[pos + 1]} << 16) | (size_t{b[pos + 2]} << 8) | b[pos + 3]);
        if (last) break;
    }
    if (pos >= b.size()) return false;
    stream->firstFrame = pos;
    return true;
}

const Stream* CachedStream(const std::string& relativePath) {
    static std::map<std::string, Stream> streams;
    auto it = streams.find(relativePath);
    if (it == streams.end()) {
        Stream stream;
        if (!LoadStream(TestbenchDirectory() + "/" + relativePath, &stream)) return nullptr;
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
    state.counters["samples"] = benchmark::Counter(
        iterations * static_cast<double>(stream->totalSamples * stream->channels), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(
        iterations * static_cast<double>(stream->totalSamples) / stream->sampleRate, benchmark::Counter::kIsRate);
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
BENCHMARK_CAPTURE(BM_DecodeStream, verbatim_heavy, "subset/15-only-verbatim-subframes.flac", PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, lpc_order32, "subset/31-high-res-order-32-predictors.flac", PCM_FORMAT_S16)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
