// Replays saved inputs through the fuzz drivers' checks: the crashes and invariant
// failures found by fuzzing (regressions/<target>/) and the committed seeds. A broken
// invariant aborts with its description, as it does under the fuzzer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "saved_inputs.h"

namespace {

struct Target {
    const char* name;
    int (*one)(const uint8_t*, size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SavedInputsKeepEveryInvariant) {
    const Target target = GetParam();
    std::vector<std::string> files = SavedInputs(std::string(KV_REGRESSIONS_DIR) + "/" + target.name);
    const std::vector<std::string> seeds =
        SavedInputs(std::string(KV_FUZZ_CORPUS_DIR) + "/" + target.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = SavedInput(file);
        EXPECT_EQ(target.one(input.data(), input.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"fuzz_engine", FuzzEngineOne},
                                           Target{"fuzz_transform", FuzzTransformOne}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
