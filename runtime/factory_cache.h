// The cache slot of a runtime class's activation factory, shared by every caller. The
// slot keeps a reference of its own and stores the factory in encoded form; a shared
// lock guards reading it, an exclusive lock filling and clearing it.
#pragma once

#include "platform_api.h"

#include "activation_factory.h"

struct FactoryCache {
    void* slot;  // EncodePointer of the cached factory, or null when empty
    SRWLOCK lock;
};

// Both constant-initialised, so a cache needs no start-up code.
#define FACTORY_CACHE_INIT \
    { nullptr, SRWLOCK_INIT }

// The cached factory with a new reference for the caller. On a cold cache a new
// factory is made; of two callers racing to fill the slot the first one wins and the
// other hands out the winner's factory, releasing its own.
HRESULT FactoryCacheGet(FactoryCache* cache, ActivationFactory::Creator create, TrustLevel trustLevel,
                        IActivationFactory** result);

// Empties the slot and drops its reference (outside the lock).
void FactoryCacheClear(FactoryCache* cache);

// Empties the slot as FactoryCacheClear does, but only while the library has no live
// object; answers whether it did. The count is read under the exclusive lock: a
// reader takes its reference (and so its count) under the shared lock, so no caller
// can obtain the cached factory between the check and the clearing.
bool FactoryCacheClearWhenNoLiveObjects(FactoryCache* cache);
