// The DLL's transform on the benchmark streams under Wine: for each stream, one
// checked pass (16-bit output against the manifest's s16 MD5), then timed passes
// through the IMFTransform of the loaded kestrelvine.dll in input samples of
// 65,536 bytes (the CLI's default). It prints seconds of audio per second: of wall-clock
// time for the median, slowest and fastest pass, and of this thread's CPU time over all
// timed passes ("cpu", the figure that other programs on the same core touch least).
// Not a test: run it by hand, pinned to one core (README).
//   windows_transform_bench <kestrelvine.dll> <benchmark stream directory> [passes]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "component.h"
#include "harness.h"
#include "media_types.h"
#include "output_digest.h"
#include "transform_pass.h"

namespace {

constexpr std::size_t PIECE_BYTES = 65536;
constexpr int DEFAULT_PASSES = 7;

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The CPU seconds (user + kernel) this thread has used.
double ThreadCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

// One timed pass of a stream; the wall-clock seconds it took.
double TimedPass(bench::TransformPass& pass, IMFTransform* transform) {
    bench::DiscardOutput discard;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const HRESULT hr = pass.Run(transform, discard);
    QueryPerformanceCounter(&end);
    if (FAILED(hr)) harness::Fatal("a timed pass failed");
    return Seconds(start, end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        harness::Fatal(
            "usage: windows_transform_bench <kestrelvine.dll> <benchmark stream directory> [passes]");
    }
    const int passes = argc == 4 ? std::max(1, std::atoi(argv[3])) : DEFAULT_PASSES;
    std::vector<bench::BenchStream> streams;
    std::string why;
    if (!bench::LoadBenchStreams(argv[2], streams, &why)) {
        std::fprintf(stderr, "%s; nothing measured\n", why.c_str());
        return 0;
    }
    const Component component = LoadComponent(argv[1]);
    std::printf("%-24s %12s %12s %12s %12s %8s\n", "stream", "x realtime", "slowest", "fastest", "cpu",
                "passes");
    for (const bench::BenchStream& stream : streams) {
        harness::SetCase(stream.entry.path);
        com_ptr<IMFTransform> transform = ActivateTransform(component);
        if (FAILED(NegotiateFlac(transform.get(), stream.entry.channels, stream.entry.sampleRate,
                                 stream.streamInfo))) {
            harness::Fatal("the transform refuses the stream's types");
        }
        bench::TransformPass pass(stream.Frames(), stream.FrameBytes(), PIECE_BYTES);
        if (!pass.Ready()) harness::Fatal("cannot make the input samples");
        bench::OutputDigest digest;
        if (FAILED(pass.Run(transform.get(), digest))) harness::Fatal("the checked pass failed");
        const std::string mismatch = digest.Mismatch(stream.entry, false);
        if (!mismatch.empty()) harness::Fatal(mismatch);

        std::vector<double> wall;
        // The CPU clock ticks in 10 ms steps under Wine: it is read once around all passes.
        const double cpuStart = ThreadCpuSeconds();
        for (int i = 0; i < passes; ++i) wall.push_back(TimedPass(pass, transform.get()));
        const double cpu = ThreadCpuSeconds() - cpuStart;
        std::sort(wall.begin(), wall.end());
        const double audio = stream.Seconds();
        std::printf("%-24s %12.1f %12.1f %12.1f %12.1f %8d\n", stream.Name().c_str(),
                    audio / wall[wall.size() / 2], audio / wall.back(), audio / wall.front(),
                    cpu > 0 ? audio * passes / cpu : 0.0, passes);
    }
    return 0;
}
