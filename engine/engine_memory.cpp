/*
 * Hands out uninitialised blocks, or null on failure; each must go back through EngineRelease,
 * which accepts null.
 */
#include "engine_memory.h"

#ifdef _WIN32
#include <windows.h>

void* EngineAllocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void EngineRelease(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
#else
#include <cstdlib>

void* EngineAllocate(std::size_t bytes) { return std::malloc(bytes); }
void EngineRelease(void* block) { std::free(block); }
#endif
