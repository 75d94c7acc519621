// Whole-stream decode speed of the frame decoder on the benchmark streams, per kernel
// set (kernel_sets.h), at 16 bits and at native depth.
//
// Each iteration decodes every frame of one file (its metadata skipped) through one
// final window into a reused 262,144-byte output window. Before the timed loop one
// decode checks the output against the manifest's MD5. Counters: samples (all
// channels) per second and seconds of audio per second (x_realtime), of CPU time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_runner.h"
#include "frame_decoder.h"
#include "frame_decoder_handle.h"
#include "kernel_sets.h"
#include "output_digest.h"
#include "whole_stream_decode.h"

namespace {

void DecodeBenchmark(benchmark::State& state, bench::OutputCheck& check,
                     const bench::BenchStream& stream, bool native, const bench::KernelSet& kernels) {
    FrameDecoderHandle decoder(native ? PCM_FORMAT_NATIVE : PCM_FORMAT_S16, StreamDefaults{0, 0});
    if (!kernels.Select(decoder.Get())) {
        state.SkipWithError("this machine cannot run the kernel set");
        return;
    }
    std::vector<uint8_t> output;
    const bool verified = check.Passed(state, [&] {
        bench::OutputDigest digest;
        if (!bench::DecodeWholeStream(decoder.Get(), stream, output, digest))
            return stream.entry.path + " did not decode to its end";
        return digest.Mismatch(stream.entry, native);
    });
    if (!verified) return;
    bench::DiscardOutput discard;
    for (auto _ : state) {
        if (!bench::DecodeWholeStream(decoder.Get(), stream, output, discard)) {
            state.SkipWithError("the stream did not decode to its end");
            break;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["samples"] = benchmark::Counter(iterations * static_cast<double>(stream.Samples()),
                                                   benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(iterations * stream.Seconds(), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<bench::BenchStream> streams;
    if (!bench::LoadStreams(streams)) return 0;
    for (const bench::BenchStream& stream : streams) {
        for (const bool native : {false, true}) {
            for (const bench::KernelSet& kernels : bench::KERNEL_SETS) {
                const std::string name =
                    "decode/" + stream.Name() + (native ? "/native/" : "/s16/") + kernels.name;
                bench::Register(name, [&stream, native, &kernels](benchmark::State& state,
                                                                  bench::OutputCheck& check) {
                    DecodeBenchmark(state, check, stream, native, kernels);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    return bench::Run(
        argc, argv,
        {"--benchmark_repetitions=5", "--benchmark_min_time=0.2",
         "--benchmark_report_aggregates_only=true", "--benchmark_enable_random_interleaving=true"});
}
