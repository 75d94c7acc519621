// The engine of the Windows build, linked statically as the DLL links it, on the
// benchmark streams under Wine: for each stream and each kernel set this processor
// runs, one checked decode (16-bit output against the manifest's s16 MD5), then timed
// whole-stream decodes at 16 bits, and the median in seconds of audio per second of
// wall-clock time. Not a test: run it by hand, pinned to one core (README).
//   windows_engine_bench <benchmark stream directory> [passes [kernel set]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "frame_decoder.h"
#include "harness.h"
#include "output_digest.h"
#include "whole_stream_decode.h"

namespace {

constexpr int DEFAULT_PASSES = 7;
double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4)
        harness::Fatal("usage: windows_engine_bench <benchmark stream directory> [passes [kernel set]]");
    const int passes = argc >= 3 ? std::max(1, std::atoi(argv[2])) : DEFAULT_PASSES;
    const std::string only = argc == 4 ? argv[3] : "";
    std::vector<bench::BenchStream> streams;
    std::string why;
    if (!bench::LoadBenchStreams(argv[1], streams, &why)) {
        std::fprintf(stderr, "%s; nothing measured\n", why.c_str());
        return 0;
    }
    std::vector<uint8_t> output;
    std::printf("%-24s %-8s %12s %12s %12s %8s\n", "stream", "kernels", "x realtime", "min", "max",
                "passes");
    for (const bench::BenchStream& stream : streams) {
        for (uint32_t set = 0; set < KERNEL_SET_COUNT; ++set) {
            if (!FrameDecoderKernelSetAvailable(set)) continue;
            if (!only.empty() && only != FrameDecoderKernelSetName(set)) continue;
            harness::SetCase(stream.entry.path + ", " + FrameDecoderKernelSetName(set));
            FrameDecoder* decoder = FrameDecoderCreate();
            if (!decoder || FrameDecoderSelectKernels(decoder, set) != DECODE_OK)
                harness::Fatal("cannot make a decoder");
            bench::OutputDigest digest;
            if (!bench::DecodeWholeStream(decoder, stream, output, digest))
                harness::Fatal("the checked decode failed");
            const std::string mismatch = digest.Mismatch(stream.entry, false);
            if (!mismatch.empty()) harness::Fatal(mismatch);
            std::vector<double> seconds;
            bench::DiscardOutput discard;
            for (int i = 0; i < passes; ++i) {
                LARGE_INTEGER start, end;
                QueryPerformanceCounter(&start);
                if (!bench::DecodeWholeStream(decoder, stream, output, discard))
                    harness::Fatal("a timed decode failed");
                QueryPerformanceCounter(&end);
                seconds.push_back(Seconds(start, end));
            }
            FrameDecoderDestroy(decoder);
            std::sort(seconds.begin(), seconds.end());
            const double median = seconds[seconds.size() / 2];
            std::printf("%-24s %-8s %12.1f %12.1f %12.1f %8d\n", stream.Name().c_str(),
                        FrameDecoderKernelSetName(set), stream.Seconds() / median,
                        stream.Seconds() / seconds.back(), stream.Seconds() / seconds.front(), passes);
        }
    }
    return 0;
}
