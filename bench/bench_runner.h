// What the native benchmark programs share around Google Benchmark: where the benchmark
// streams are, loading them (or a message and a clean exit when they are missing), the
// one untimed output check of each benchmark, the defaults of a short run, and an exit
// code that says whether every output check passed.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_streams.h"

namespace bench {

// Loads every benchmark stream from $KV_BENCH when set, else from the directory the
// build was told (KV_BENCH_DIR); false, after saying why, when they cannot be read.
bool LoadStreams(std::vector<BenchStream>& streams);

// The output check of one benchmark. Google Benchmark calls a benchmark's function
// several times (to size its runs, once per repetition); the check decodes once, on
// the first call, and remembers its verdict.
class OutputCheck {
  public:
    // `check` decodes the stream once, untimed, and returns what is wrong with the
    // output (empty when it is right). On a mismatch the benchmark ends with that error
    // and the program's exit code becomes 1.
    bool Passed(benchmark::State& state, const std::function<std::string()>& check);

  private:
    bool done_ = false;
    std::string mismatch_;
};

// Registers a benchmark whose function also gets its own output check.
template <typename Function>
benchmark::internal::Benchmark* Register(const std::string& name, Function function) {
    auto check = std::make_shared<OutputCheck>();
    return benchmark::RegisterBenchmark(
        name.c_str(), [check, function](benchmark::State& state) { function(state, *check); });
}

// Runs the registered benchmarks: the defaults come first on the command line, so the
// user's own flags override them. Returns the exit code: 1 when an output check failed
// or a flag is unknown, 0 otherwise.
int Run(int argc, char** argv, const std::vector<std::string>& defaults);

}  // namespace bench
