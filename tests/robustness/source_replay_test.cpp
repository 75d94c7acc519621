// Replays the media source fuzz driver's committed seeds (and any inputs fuzzing finds,
// saved in regressions/fuzz_source/) through its checks: short files played through the
// handler and the source, on a stream that seeks and on one that reads forward only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "saved_inputs.h"

namespace {

TEST(SourceReplay, SavedInputsKeepEveryInvariant) {
    std::vector<std::string> files = SavedInputs(std::string(KV_FUZZ_CORPUS_DIR) + "/fuzz_source");
    ASSERT_FALSE(files.empty());
    const std::vector<std::string> found = SavedInputs(std::string(KV_REGRESSIONS_DIR) + "/fuzz_source");
    files.insert(files.end(), found.begin(), found.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = SavedInput(file);
        EXPECT_EQ(FuzzSourceOne(input.data(), input.size()), 0);
    }
}

}  // namespace
