// Holds a critical section for the lifetime of a scope.
#pragma once

#include "platform_api.h"

class StateLockGuard {
  public:
    explicit StateLockGuard(CRITICAL_SECTION& lock) : held(lock) { EnterCriticalSection(&held); }
    ~StateLockGuard() { LeaveCriticalSection(&held); }
    StateLockGuard(const StateLockGuard&) = delete;
    StateLockGuard& operator=(const StateLockGuard&) = delete;

  private:
    CRITICAL_SECTION& held;
};
