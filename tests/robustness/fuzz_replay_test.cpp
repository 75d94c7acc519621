// Replays saved inputs through the fuzz drivers' checks: the crashes and invariant
// failures found by fuzzing (regressions/<target>/) and the committed seeds. A broken
// invariant aborts with its description, as it does under the fuzzer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_entry.h"

namespace {

std::vector<std::string> FilesIn(const std::string& directory) {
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

std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Target {
    const char* name;
    int (*one)(const uint8_t*, size_t);
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SavedInputsKeepEveryInvariant) {
    const Target target = GetParam();
    std::vector<std::string> files = FilesIn(std::string(KV_REGRESSIONS_DIR) + "/" + target.name);
    const std::vector<std::string> seeds = FilesIn(std::string(KV_FUZZ_CORPUS_DIR) + "/" + target.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = Read(file);
        EXPECT_EQ(target.one(input.data(), input.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"fuzz_engine", FuzzEngineOne}, Target{"fuzz_transform", FuzzTransformOne}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
