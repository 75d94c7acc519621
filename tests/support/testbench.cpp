#include "testbench.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testbench {

std::string Directory() {
    if (const char* env = std::getenv("KV_TESTBENCH")) {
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

std::vector<Entry> Manifest(const std::string& prefix) {
    std::vector<Entry> rows;
    std::ifstream in(Directory() + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        while (f.size() < 12) f.emplace_back();
        Entry e;
        e.path = f[0];
        e.description = f[1];
        e.sampleRate = static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
        e.channels = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
        e.bitsPerSample = static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 10));
        e.totalSamples = std::strtoull(f[5].c_str(), nullptr, 10);
        e.streaminfoMd5 = f[6];
        e.nativeMd5 = f[7];
        e.md5Ok = f[8] == "yes";
        e.s16Md5 = f[9];
        e.s16Bytes = std::strtoull(f[10].c_str(), nullptr, 10);
        e.notes = f[11];
        if (e.path.compare(0, prefix.size(), prefix) == 0) rows.push_back(e);
    }
    return rows;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : Directory() + "/" + path;
    std::ifstream in(full, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.path; }

}  // namespace testbench
