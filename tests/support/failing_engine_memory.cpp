/*
 * Serves the engine's allocation calls from malloc and free while counters decide which calls
 * fail. Arming or resetting restarts the index at 0 but leaves the outstanding blocks counted.
 */
#include "failing_engine_memory.h"

#include <atomic>
#include <cstdlib>

#include "engine_memory.h"

namespace {
std::atomic<long> count{0};
std::atomic<long> failFrom{-1};
std::atomic<bool> failOnlyOne{false};
std::atomic<long> outstanding{0};
}  // namespace

namespace failing_engine_memory {
void FailFrom(long n) {
    count = 0;
    failOnlyOne = false;
    failFrom = n;
}
void FailOnly(long n) {
    count = 0;
    failOnlyOne = true;
    failFrom = n;
}
void Reset() {
    count = 0;
    failOnlyOne = false;
    failFrom = -1;
}
long Count() { return count; }
long Outstanding() { return outstanding; }
}  // namespace failing_engine_memory

void* EngineAllocate(std::size_t bytes) {
    // Failed attempts use up an index too: after FailOnly(2) two calls succeed, the third returns
    // null, the fourth succeeds.
    long index = count++;
    long from = failFrom;
    if (from >= 0 && (failOnlyOne ? index == from : index >= from)) return nullptr;
    void* block = std::malloc(bytes);
    if (block) ++outstanding;
    return block;
}

void EngineRelease(void* block) {
    if (!block) return;
    --outstanding;
    std::free(block);
}
