// The engine's kernel-choice seam as the transform benchmark links it: every decoder
// made after ChooseKernelSet takes that set (or the most capable available one below
// it), the decoder the transform makes for itself too, so that a benchmark row runs the
// transform and the engine alone on one set. Without a choice, the most capable set.
#pragma once

#include <cstdint>

namespace bench {

// Rows run one after another on one thread: the choice holds until the next one.
void ChooseKernelSet(uint32_t set);

}  // namespace bench
