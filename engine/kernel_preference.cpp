/*
 * Prefers the highest-numbered kernel set; selection steps down from there.
 */
#include "kernel_preference.h"

#include "frame_decoder.h"

uint32_t EngineKernelPreference() { return KERNEL_SET_COUNT - 1; }
