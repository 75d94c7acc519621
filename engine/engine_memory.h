// The engine's one allocation seam. Every buffer of the engine comes from here.
// The default implementation (engine_memory.cpp) uses the process heap on Windows
// and malloc elsewhere; tests link their own to make allocations fail.
#pragma once

#include <cstddef>

void* EngineAllocate(std::size_t bytes);
void EngineRelease(void* block);
