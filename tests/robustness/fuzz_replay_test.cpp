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

TEST_P(FuzzReplay, SavedInputsKeepEveryInvariant) { ReplaySavedInputs(GetParam().name, GetParam().one); }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"fuzz_engine", FuzzEngineOne},
                                           Target{"fuzz_transform", FuzzTransformOne}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
