// Slim reader/writer locks as POSIX read/write locks.
#include "platform_internal.h"

// Both release calls end in pthread_rwlock_unlock, which works out from the lock itself whether it
// is held for reading or writing.
void InitializeSRWLock(PSRWLOCK SRWLock) { pthread_rwlock_init(&SRWLock->lock, nullptr); }
void AcquireSRWLockExclusive(PSRWLOCK SRWLock) { pthread_rwlock_wrlock(&SRWLock->lock); }
void ReleaseSRWLockExclusive(PSRWLOCK SRWLock) { pthread_rwlock_unlock(&SRWLock->lock); }
void AcquireSRWLockShared(PSRWLOCK SRWLock) { pthread_rwlock_rdlock(&SRWLock->lock); }
void ReleaseSRWLockShared(PSRWLOCK SRWLock) { pthread_rwlock_unlock(&SRWLock->lock); }

// Returns at once instead of waiting: a lock held by any reader or writer gives FALSE, as does
// every other nonzero result.
BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK SRWLock) {
    return pthread_rwlock_trywrlock(&SRWLock->lock) == 0 ? TRUE : FALSE;
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK SRWLock) {
    return pthread_rwlock_tryrdlock(&SRWLock->lock) == 0 ? TRUE : FALSE;
}
