/*
 * Reads a tab-separated manifest into entries. The header line is turned into a list of store
 * functions, one per column position, and each later line is cut into cells that those functions
 * write into a fresh entry. Rows then pass the field count and path prefix filters before they are
 * appended.
 */
#include "testbench_manifest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testbench {
namespace {

// Empty cells in the middle are kept, but one after a final tab is not: "a", tab, tab, "b" gives
// three cells, and "a", tab gives one. The count that ReadManifest compares with minimumFields
// follows this.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    return cells;
}

// Text without leading digits, such as an empty cell, reads as 0.
uint32_t Number32(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

uint64_t Number64(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

using Store = void (*)(Entry&, const std::string&);

// The columns the reader knows, found by their names in the header line: the test
// bench and the benchmark streams' manifests share names but not the column order.
const struct Column {
    const char* name;
    Store store;
} COLUMNS[] = {
    {"path", [](Entry& e, const std::string& v) { e.path = v; }},
    {"description", [](Entry& e, const std::string& v) { e.description = v; }},
    {"sample_rate", [](Entry& e, const std::string& v) { e.sampleRate = Number32(v); }},
    {"channels", [](Entry& e, const std::string& v) { e.channels = Number32(v); }},
    {"bits_per_sample", [](Entry& e, const std::string& v) { e.bitsPerSample = Number32(v); }},
    {"total_samples", [](Entry& e, const std::string& v) { e.totalSamples = Number64(v); }},
    {"streaminfo_md5", [](Entry& e, const std::string& v) { e.streaminfoMd5 = v; }},
    {"native_md5", [](Entry& e, const std::string& v) { e.nativeMd5 = v; }},
    {"md5_ok", [](Entry& e, const std::string& v) { e.md5Ok = v == "yes"; }},
    {"s16_md5", [](Entry& e, const std::string& v) { e.s16Md5 = v; }},
    {"s16_bytes", [](Entry& e, const std::string& v) { e.s16Bytes = Number64(v); }},
    {"notes", [](Entry& e, const std::string& v) { e.notes = v; }},
};

// What stores each column of the header line; null for a column the reader does not know.
std::vector<Store> StoresFor(const std::vector<std::string>& names) {
    std::vector<Store> stores;
    for (const std::string& name : names) {
        Store store = nullptr;
        for (const Column& column : COLUMNS) {
            if (name == column.name) store = column.store;
        }
        // Unknown columns are stored as null too, so that positions here match the cell positions
        // of the rows.
        stores.push_back(store);
    }
    return stores;
}

}  // namespace

bool ReadManifest(const std::string& directory, const std::string& prefix, std::vector<Entry>& rows,
                  std::size_t minimumFields) {
    std::ifstream in(directory + "/MANIFEST.tsv");
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    const std::vector<Store> stores = StoresFor(Cells(line));
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < minimumFields) continue;
        Entry e;
        // A short row leaves its remaining fields at their defaults, and cells beyond the header
        // are dropped.
        for (std::size_t i = 0; i < cells.size() && i < stores.size(); ++i) {
            if (stores[i]) stores[i](e, cells[i]);
        }
        // An empty prefix compares zero characters and so lets every row through.
        if (e.path.compare(0, prefix.size(), prefix) == 0) rows.push_back(e);
    }
    return true;
}

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.path; }

}  // namespace testbench
