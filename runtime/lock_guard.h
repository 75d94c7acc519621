// Scoped locks for everything above platform/: the lock is taken when the guard is made
// and let go when the guard goes. Header-only and freestanding, for the DLL too.
//
//   CriticalSectionGuard guard(section);   EnterCriticalSection / LeaveCriticalSection
//   ExclusiveSrwGuard guard(lock);         AcquireSRWLockExclusive / ReleaseSRWLockExclusive
//   SharedSrwGuard guard(lock);            AcquireSRWLockShared / ReleaseSRWLockShared
#pragma once

#include "platform_api.h"

// How each kind of lock is taken and let go.
struct CriticalSectionLocking {
    using Lock = CRITICAL_SECTION;
    static void Acquire(Lock* lock) { EnterCriticalSection(lock); }
    static void Release(Lock* lock) { LeaveCriticalSection(lock); }
};
struct ExclusiveSrwLocking {
    using Lock = SRWLOCK;
    static void Acquire(Lock* lock) { AcquireSRWLockExclusive(lock); }
    static void Release(Lock* lock) { ReleaseSRWLockExclusive(lock); }
};
struct SharedSrwLocking {
    using Lock = SRWLOCK;
    static void Acquire(Lock* lock) { AcquireSRWLockShared(lock); }
    static void Release(Lock* lock) { ReleaseSRWLockShared(lock); }
};

template <typename Locking>
class LockGuard {
  public:
    explicit LockGuard(typename Locking::Lock& lock) : held(lock) { Locking::Acquire(&held); }
    ~LockGuard() { Locking::Release(&held); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

  private:
    typename Locking::Lock& held;
};

using CriticalSectionGuard = LockGuard<CriticalSectionLocking>;
using ExclusiveSrwGuard = LockGuard<ExclusiveSrwLocking>;
using SharedSrwGuard = LockGuard<SharedSrwLocking>;
