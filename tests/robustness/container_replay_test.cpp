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
    ASSERT_FALSE(SavedInputs(std::string(KV_REGRESSIONS_DIR) + "/fuzz_container").empty());
    ReplaySavedInputs("fuzz_container", FuzzContainerOne);
}

}  // namespace
