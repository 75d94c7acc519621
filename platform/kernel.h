// Kernel services: the process heap, re-entrant critical sections, slim reader/writer
// locks, interlocked operations, pointer encoding and the library entry-point helpers.
#pragma once

#include <pthread.h>

#include "base_types.h"

// The process heap.
#define HEAP_ZERO_MEMORY 0x00000008

extern "C" HANDLE WINAPI GetProcessHeap();
extern "C" LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
extern "C" LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
extern "C" BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

// A critical section may be entered again by the thread that owns it; it is left
// when every Enter has been matched by a Leave.
typedef struct _CRITICAL_SECTION {
    pthread_mutex_t mutex;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000

extern "C" BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection,
                                                   DWORD dwSpinCount, DWORD Flags);
extern "C" BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                             DWORD dwSpinCount);
extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// A slim reader/writer lock: statically initialisable with SRWLOCK_INIT, never
// re-entrant, needs no deletion.
typedef struct _RTL_SRWLOCK {
    pthread_rwlock_t lock;
} SRWLOCK, *PSRWLOCK;

#define SRWLOCK_INIT \
    { PTHREAD_RWLOCK_INITIALIZER }

extern "C" void WINAPI InitializeSRWLock(PSRWLOCK SRWLock);
extern "C" void WINAPI AcquireSRWLockExclusive(PSRWLOCK SRWLock);
extern "C" void WINAPI ReleaseSRWLockExclusive(PSRWLOCK SRWLock);
extern "C" void WINAPI AcquireSRWLockShared(PSRWLOCK SRWLock);
extern "C" void WINAPI ReleaseSRWLockShared(PSRWLOCK SRWLock);
extern "C" BOOLEAN WINAPI TryAcquireSRWLockExclusive(PSRWLOCK SRWLock);
extern "C" BOOLEAN WINAPI TryAcquireSRWLockShared(PSRWLOCK SRWLock);

// Interlocked operations: sequentially consistent atomics on aligned 32-bit values
// and pointers. Each returns what the Windows function returns (the new value for
// Increment/Decrement, the previous value for the others).
inline LONG InterlockedIncrement(LONG volatile* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange,
                                               PVOID comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

// Reversible pointer obfuscation with a per-process key.
extern "C" PVOID WINAPI EncodePointer(PVOID Ptr);
extern "C" PVOID WINAPI DecodePointer(PVOID Ptr);

// Library entry point.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
