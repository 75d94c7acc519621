/*
 * Ties Google Benchmark's run to the output checks. A check that finds a mismatch raises one
 * process-wide counter, which the run reads for its exit code after all benchmarks have ended.
 */
#include "bench_runner.h"

#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

int failedChecks = 0;

// An empty KV_BENCH counts as unset.
std::string Directory() {
    const char* variable = std::getenv("KV_BENCH");
    return variable != nullptr && *variable != '\0' ? variable : KV_BENCH_DIR;
}

}  // namespace

bool LoadStreams(std::vector<BenchStream>& streams) {
    std::string why;
    if (LoadBenchStreams(Directory(), streams, &why)) return true;
    std::fprintf(stderr, "%s; benchmarks skipped (set KV_BENCH or KV_BENCH_DIR)\n", why.c_str());
    return false;
}

bool OutputCheck::Passed(benchmark::State& state, const std::function<std::string()>& check) {
    if (!done_) {
        mismatch_ = check();
        done_ = true;
        if (!mismatch_.empty()) ++failedChecks;
    }
    // Reported on every call, as each brings its own state, while the counter rose only on the
    // first.
    if (!mismatch_.empty()) state.SkipWithError(mismatch_.c_str());
    return mismatch_.empty();
}

int Run(int argc, char** argv, const std::vector<std::string>& defaults) {
    std::vector<std::string> texts = defaults;
    std::vector<char*> arguments{argv[0]};
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    // Initialize removes the flags it knows and lowers count, so what remains is unrecognized. The
    // pointers lead into texts, which must stay unchanged meanwhile.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failedChecks == 0 ? 0 : 1;
}

}  // namespace bench
