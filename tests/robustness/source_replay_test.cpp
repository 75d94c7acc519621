// Replays the media source fuzz driver's committed seeds (and any inputs fuzzing finds,
// saved in regressions/fuzz_source/) through its checks: short files played through the
// handler and the source, on a stream that seeks and on one that reads forward only.
#include <gtest/gtest.h>

#include "fuzz_entry.h"
#include "saved_inputs.h"

namespace {

TEST(SourceReplay, SavedInputsKeepEveryInvariant) { ReplaySavedInputs("fuzz_source", FuzzSourceOne); }

}  // namespace
