// The benchmark streams: the long FLAC files listed in the MANIFEST.tsv of the bench
// directory (../shared/bench), read whole, with their first frame found and the
// reference MD5s of their output. Shared by the native benchmarks and the Windows one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testbench_manifest.h"

namespace bench {

struct BenchStream {
    testbench::Entry entry;      // the manifest row: rate, channels, samples, MD5s
    std::vector<uint8_t> bytes;  // the whole file
    std::size_t firstFrame = 0;  // past the ID3v2 tag, "fLaC" and the metadata blocks
    // The 34 STREAMINFO bytes, as a source puts them into the decoder's input type.
    std::vector<uint8_t> streamInfo;

    const uint8_t* Frames() const { return bytes.data() + firstFrame; }
    std::size_t FrameBytes() const { return bytes.size() - firstFrame; }
    // The file name without its extension, for benchmark names.
    std::string Name() const;
    // Samples of all channels, and seconds of audio.
    uint64_t Samples() const { return entry.totalSamples * entry.channels; }
    double Seconds() const;
};

// Reads every stream the directory's manifest lists. False, with the reason in *why,
// when the manifest or one of its files is missing, or a file holds no frames.
bool LoadBenchStreams(const std::string& directory, std::vector<BenchStream>& streams, std::string* why);

}  // namespace bench
