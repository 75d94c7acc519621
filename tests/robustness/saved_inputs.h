// Saved fuzz inputs on disk: the files of a directory in name order, their bytes, and
// their replay through a fuzz driver's checks.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The files of a directory, sorted; none when it does not exist.
inline std::vector<std::string> SavedInputs(const std::string& directory) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') files.push_back(directory + "/" + entry->d_name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<uint8_t> SavedInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replays the inputs fuzzing found for a target (regressions/<target>/) and its committed
// seeds (which must exist) through its driver, which answers 0 for an input that keeps
// every invariant.
inline void ReplaySavedInputs(const std::string& target, int (*one)(const uint8_t*, size_t)) {
    std::vector<std::string> files = SavedInputs(std::string(KV_REGRESSIONS_DIR) + "/" + target);
    const std::vector<std::string> seeds = SavedInputs(std::string(KV_FUZZ_CORPUS_DIR) + "/" + target);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target;
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = SavedInput(file);
        EXPECT_EQ(one(input.data(), input.size()), 0);
    }
}
