// The transform path against the engine alone on the benchmark streams, at input
// pieces of 4 KiB, 64 KiB (the CLI's default) and 1 MiB, and of 1,000 and 100 bytes,
// where a cost that grows faster than the stream shows.
//
// The transform path drives CKestrelvine through IMFTransform as a pipeline does
// (transform_pass.h); the engine alone decodes the whole stream at once
// (whole_stream_decode.h). Each row runs both on one kernel set, the transform's decoder
// steered to it through the kernel-choice seam (chosen_kernel_preference.h): what the
// transform costs more, input pieces, copies, frames parsed again, samples and time
// stamps, is all its own. Each iteration is one pair of passes, one of each, in
// alternating order, each timed on this thread's CPU clock: the ratio within a pair is
// untouched by the slow drifts of a shared machine, and its median over the pairs, the
// counter transform/engine and the label "transform +x.xx %", is the transform's own
// cost. After the timed loop, as many pairs of an engine pass and a pass that does only
// what any transform that copies its input must do with the samples
// (TransformPass::TakeInputsOnly) give the median ratio of the two, the counter
// inputs_only/engine and the label's "samples alone": the part of the transform's cost
// that lies in the samples themselves and not in its own work.
// The other counters are the median pass of each path in samples (all channels) and
// seconds of audio per CPU second. Before the timed loop one pass of each checks its
// 16-bit output against the manifest's MD5.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_runner.h"
#include "chosen_kernel_preference.h"
#include "frame_decoder_handle.h"
#include "kernel_sets.h"
#include "kestrelvine_transform.h"
#include "output_digest.h"
#include "transform_driver.h"
#include "transform_pass.h"
#include "whole_stream_decode.h"

namespace {

const std::size_t PIECE_SIZES[] = {4096, 65536, 1048576, 1000, 100};

double ThreadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The CPU seconds of one pass; negative when it failed.
template <typename Pass>
double Timed(Pass pass) {
    const double start = ThreadCpuSeconds();
    const bool ok = pass();
    return ok ? ThreadCpuSeconds() - start : -1;
}

// Both paths' outputs against the manifest; empty when both are right.
std::string CheckBoth(const bench::BenchStream& stream, FrameDecoder* decoder,
                      std::vector<uint8_t>& output, bench::TransformPass& pass,
                      IMFTransform* transform) {
    bench::OutputDigest engineOutput;
    if (!bench::DecodeWholeStream(decoder, stream, output, engineOutput)) return "the engine failed";
    std::string mismatch = engineOutput.Mismatch(stream.entry, false);
    if (!mismatch.empty()) return "engine: " + mismatch;
    bench::OutputDigest transformOutput;
    if (FAILED(pass.Run(transform, transformOutput))) return "the transform failed";
    mismatch = transformOutput.Mismatch(stream.entry, false);
    return mismatch.empty() ? mismatch : "transform: " + mismatch;
}

void SetMedianCounters(benchmark::State& state, const char* path, const bench::BenchStream& stream,
                       const std::vector<double>& seconds) {
    const double median = Median(seconds);
    state.counters[std::string(path) + "_samples/s"] = static_cast<double>(stream.Samples()) / median;
    state.counters[std::string(path) + "_x_realtime"] = stream.Seconds() / median;
}

void PairBenchmark(benchmark::State& state, bench::OutputCheck& check, const bench::BenchStream& stream,
                   std::size_t pieceBytes, const bench::KernelSet& kernels) {
    FrameDecoderHandle decoder(PCM_FORMAT_S16, StreamDefaults{0, 0});
    // The transform's decoder, made at its first decode, takes the chosen set: the row's
    // set unless the machine cannot run it, and then the row is not run at all.
    bench::ChooseKernelSet(kernels.set);
    if (!kernels.Select(decoder.Get()) || FrameDecoderDefaultKernelSet() != kernels.set) {
        state.SkipWithError("this machine cannot run the kernel set");
        return;
    }
    std::vector<uint8_t> output;
    bench::TransformPass pass(stream.Frames(), stream.FrameBytes(), pieceBytes);
    com_ptr<IMFTransform> transform;
    if (FAILED(CreateKestrelvineTransform(transform.put())) ||
        FAILED(NegotiateFlac(transform.get(), stream.entry.channels, stream.entry.sampleRate,
                             stream.streamInfo)) ||
        !pass.Ready()) {
        state.SkipWithError("cannot set up the transform and its samples");
        return;
    }
    if (!check.Passed(state,
                      [&] { return CheckBoth(stream, decoder.Get(), output, pass, transform.get()); }))
        return;

    bench::DiscardOutput discard;
    auto enginePass = [&] { return bench::DecodeWholeStream(decoder.Get(), stream, output, discard); };
    auto transformPass = [&] { return SUCCEEDED(pass.Run(transform.get(), discard)); };
    auto inputsOnlyPass = [&] { return SUCCEEDED(pass.TakeInputsOnly()); };
    std::vector<double> engineSeconds, transformSeconds, ratios, inputsOnlyRatios;
    bool engineFirst = true;
    for (auto _ : state) {
        double engineTime, transformTime;
        if (engineFirst) {
            engineTime = Timed(enginePass);
            transformTime = Timed(transformPass);
        } else {
            transformTime = Timed(transformPass);
            engineTime = Timed(enginePass);
        }
        engineFirst = !engineFirst;
        if (engineTime < 0 || transformTime < 0) {
            state.SkipWithError("a pass failed");
            break;
        }
        engineSeconds.push_back(engineTime);
        transformSeconds.push_back(transformTime);
        ratios.push_back(transformTime / engineTime);
    }
    if (state.error_occurred()) return;
    // As many pairs of the engine and the samples alone, after the timed loop, so that
    // no pass of it warms the caches for the transform's passes.
    for (std::size_t pair = 0; pair < ratios.size(); ++pair) {
        const double engineTime = Timed(enginePass);
        const double inputsOnlyTime = Timed(inputsOnlyPass);
        if (engineTime < 0 || inputsOnlyTime < 0) {
            state.SkipWithError("a pass failed");
            return;
        }
        inputsOnlyRatios.push_back(inputsOnlyTime / engineTime);
    }
    SetMedianCounters(state, "engine", stream, engineSeconds);
    SetMedianCounters(state, "transform", stream, transformSeconds);
    const double ratio = Median(ratios);
    state.counters["transform/engine"] = ratio;
    const double inputsOnly = Median(inputsOnlyRatios);
    state.counters["inputs_only/engine"] = inputsOnly;
    char label[96];
    std::snprintf(label, sizeof label, "transform %+.2f %%, samples alone %.2f %% (median of %zu pairs)",
                  (ratio - 1) * 100, inputsOnly * 100, ratios.size());
    state.SetLabel(label);
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<bench::BenchStream> streams;
    if (!bench::LoadStreams(streams)) return 0;
    for (const std::size_t pieceBytes : PIECE_SIZES) {
        for (const bench::BenchStream& stream : streams) {
            for (const bench::KernelSet& kernels : bench::KERNEL_SETS) {
                const std::string name = "transform_vs_engine/" + stream.Name() + "/" +
                                         std::to_string(pieceBytes) + "/" + kernels.name;
                bench::Register(name, [&stream, pieceBytes, &kernels](benchmark::State& state,
                                                                      bench::OutputCheck& check) {
                    PairBenchmark(state, check, stream, pieceBytes, kernels);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    return bench::Run(argc, argv, {"--benchmark_min_time=1", "--benchmark_counters_tabular=true"});
}
