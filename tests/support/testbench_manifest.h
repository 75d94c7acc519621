// The test bench's MANIFEST.tsv, read without a test framework: the one reader for the
// native tests (through testbench.h), the Windows harness and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testbench {

// One row of MANIFEST.tsv.
struct Entry {
    std::string path;  // relative to the test bench directory, e.g. "subset/01-blocksize-4096.flac"
    std::string description;
    uint32_t sampleRate = 0;  // the first value when it changes mid-stream
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t totalSamples = 0;
    std::string streaminfoMd5;
    std::string nativeMd5;
    bool md5Ok = false;
    std::string s16Md5;
    uint64_t s16Bytes = 0;
    std::string notes;
};

// Appends the rows of directory/MANIFEST.tsv whose path starts with prefix to rows,
// leaving out rows of fewer than minimumFields columns. Columns are found by their
// names in the header line (missing columns read as empty, unknown ones are ignored),
// so the benchmark streams' manifest reads too. False, with nothing appended, when the
// file cannot be opened.
bool ReadManifest(const std::string& directory, const std::string& prefix, std::vector<Entry>& rows,
                  std::size_t minimumFields = 0);

// Shows a manifest row by its path in test output.
void PrintTo(const Entry& entry, std::ostream* out);

}  // namespace testbench
