// The engine's kernel-choice seam: the kernel set a new decoder takes when this build
// has it and the CPU runs it (otherwise the most capable available set below it). The
// default (kernel_preference.cpp) prefers the most capable set; tests link their own
// to force one for a whole test program.
#pragma once

#include <cstdint>

uint32_t EngineKernelPreference();
