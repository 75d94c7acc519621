/*
 * Locates the test bench directory and reads its manifest and files; every relative path goes
 * through Directory().
 */
#include "testbench.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testbench {

std::string Directory() {
    if (const char* env = std::getenv("KV_TESTBENCH")) {
        // An empty variable counts as unset.
        if (*env) return env;
    }
    return KV_TESTBENCH_DIR;
}

bool Available() {
    std::ifstream manifest(Directory() + "/MANIFEST.tsv");
    return manifest.good();
}

bool RequiredByCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// A manifest that cannot be opened gives an empty list.
std::vector<Entry> Manifest(const std::string& prefix) {
    std::vector<Entry> rows;
    ReadManifest(Directory(), prefix, rows);
    return rows;
}

// A file that cannot be opened reads as empty bytes, not as an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : Directory() + "/" + path;
    std::ifstream in(full, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testbench
