// Replays saved inputs through the container fuzz driver's checks: inputs found by
// fuzzing (regressions/fuzz_container/) and the committed seeds. Among the former: a
// metadata block of length 0, which once handed a null destination to memcpy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "saved_inputs.h"

namespace {

TEST(ContainerReplay, SavedInputsKeepEveryInvariant) {
    std::vector<std::string> files = SavedInputs(std::string(KV_REGRESSIONS_DIR) + "/fuzz_container");
    ASSERT_FALSE(files.empty());
    const std::vector<std::string> seeds =
        SavedInputs(std::string(KV_FUZZ_CORPUS_DIR) + "/fuzz_container");
    ASSERT_FALSE(seeds.empty());
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = SavedInput(file);
        EXPECT_EQ(FuzzContainerOne(input.data(), input.size()), 0);
    }
}

}  // namespace
