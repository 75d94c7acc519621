// An engine allocation seam for tests: malloc, except that allocations can be made to fail.
#pragma once

#include <cstddef>

namespace failing_engine_memory {

// From now on, the allocation with index n (0 = the next one) and every one after it
// fails, until Reset(). A negative n means no allocation fails.
void FailFrom(long n);
// Only the allocation with index n fails (0 = the next one).
void FailOnly(long n);
void Reset();
// Allocations made (successful or not) since the last Reset().
long Count();
// Blocks allocated and not yet released.
long Outstanding();

}  // namespace failing_engine_memory
