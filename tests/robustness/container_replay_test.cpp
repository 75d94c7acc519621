// Replays saved inputs through the container fuzz driver's checks: inputs found by
// fuzzing (regressions/fuzz_container/) and the committed seeds.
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

void ReplayAll(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(FuzzContainerOne(input.data(), input.size()), 0);
    }
}

TEST(ContainerReplay, SavedInputsKeepEveryInvariant) {
    std::vector<std::string> files = FilesIn(std::string(KV_REGRESSIONS_DIR) + "/fuzz_container");
    const std::vector<std::string> seeds = FilesIn(std::string(KV_FUZZ_CORPUS_DIR) + "/fuzz_container");
    ASSERT_FALSE(seeds.empty());
    files.insert(files.end(), seeds.begin(), seeds.end());
    ReplayAll(files);
}

// Open fault in the tool's ByteSource::Read: asked for 0 bytes into a null destination
// (ReadContainer reading a metadata block of length 0 into an empty vector) while
// put-back bytes are held, it calls memcpy with a null pointer, which the sanitizer
// build reports as undefined behaviour. Disabled until the tool is mended; then its
// input moves to regressions/fuzz_container/ and this test goes.
TEST(ContainerReplay, DISABLED_OpenFaults) {
    ReplayAll(FilesIn(std::string(KV_REGRESSIONS_DIR) + "/open/fuzz_container"));
}

}  // namespace
