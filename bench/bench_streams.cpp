/*
 * Turns a directory's manifest into streams held in memory. Each entry's file is read whole, then
 * its first frame and stream info are located by path, and the stream is appended only after its
 * checks pass. The first failure ends the load with a reason, and streams appended before it stay
 * in the vector.
 */
#include "bench_streams.h"

#include <fstream>
#include <iterator>

#include "flac_frames.h"

namespace bench {

// For example, "a/song.flac" gives "song"; a name without ".flac" is kept whole.
std::string BenchStream::Name() const {
    const std::size_t slash = entry.path.find_last_of('/');
    std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
    const std::size_t dot = name.rfind(".flac");
    return dot == std::string::npos ? name : name.substr(0, dot);
}

double BenchStream::Seconds() const {
    return entry.sampleRate == 0 ? 0.0 : static_cast<double>(entry.totalSamples) / entry.sampleRate;
}

bool LoadBenchStreams(const std::string& directory, std::vector<BenchStream>& streams,
                      std::string* why) {
    std::vector<testbench::Entry> entries;
    if (!testbench::ReadManifest(directory, "", entries) || entries.empty()) {
        *why = "no benchmark streams: " + directory + "/MANIFEST.tsv is missing or empty";
        return false;
    }
    for (const testbench::Entry& entry : entries) {
        const std::string path = directory + "/" + entry.path;
        BenchStream stream;
        stream.entry = entry;
        std::ifstream file(path, std::ios::binary);
        stream.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // A file that cannot be opened also yields no bytes, so this covers missing and empty
        // files.
        if (stream.bytes.empty()) {
            *why = "cannot read the benchmark stream " + path;
            return false;
        }
        stream.firstFrame = FirstFrameOffset(path);
        stream.streamInfo = StreamInfoBytes(path);
        // An offset past the end would make the unsigned subtraction in FrameBytes wrap around.
        if (stream.firstFrame >= stream.bytes.size() || entry.sampleRate == 0 || entry.channels == 0) {
            *why = "no frames, or no rate and channels in the manifest, for " + path;
            return false;
        }
        streams.push_back(std::move(stream));
    }
    return true;
}

}  // namespace bench
