#include "testbench_manifest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testbench {

bool ReadManifest(const std::string& directory, const std::string& prefix, std::vector<Entry>& rows,
                  std::size_t minimumFields) {
    std::ifstream in(directory + "/MANIFEST.tsv");
    if (!in) return false;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        if (f.size() < minimumFields) continue;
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
    return true;
}

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.path; }

}  // namespace testbench
