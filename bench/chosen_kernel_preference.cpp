#include "chosen_kernel_preference.h"

#include "frame_decoder.h"
#include "kernel_preference.h"

namespace {

// The benchmark program's own state, set between rows; the engine keeps none.
uint32_t chosenSet = KERNEL_SET_COUNT - 1;

}  // namespace

namespace bench {

void ChooseKernelSet(uint32_t set) { chosenSet = set; }

}  // namespace bench

uint32_t EngineKernelPreference() { return chosenSet; }
