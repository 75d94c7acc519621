/*
 * Hands out one shared activation factory per cache and makes it on demand. FactoryCacheGet first
 * looks under the shared lock; on a miss it creates a factory with no lock held, then looks again
 * under the exclusive lock before filling the slot. Both clearing functions go through ClearSlot.
 */
#include "factory_cache.h"

#include "lock_guard.h"
#include "module_object_count.h"

namespace {

// Encoding null would give a non-null cookie, so an empty slot is stored as plain null.
IActivationFactory* SlotFactory(const FactoryCache* cache) {
    return cache->slot == nullptr ? nullptr
                                  : static_cast<IActivationFactory*>(DecodePointer(cache->slot));
}

// The cached factory with a new reference, or null.
IActivationFactory* CachedFactory(FactoryCache* cache) {
    SharedSrwGuard guard(cache->lock);
    IActivationFactory* factory = SlotFactory(cache);
    if (factory != nullptr) {
        // Taken before the shared lock is let go; otherwise ClearSlot could drop the slot's
        // reference and free the factory first.
        factory->AddRef();
    }
    return factory;
}

// False means that live objects prevented the clearing and the slot is unchanged; an already empty
// slot still gives true.
bool ClearSlot(FactoryCache* cache, bool onlyWithoutLiveObjects) {
    IActivationFactory* factory = nullptr;
    {
        ExclusiveSrwGuard guard(cache->lock);
        if (onlyWithoutLiveObjects && ModuleObjectCountGet() != 0) {
            return false;
        }
        factory = SlotFactory(cache);
        cache->slot = nullptr;
    }
    // The slot's reference goes outside the lock.
    if (factory != nullptr) {
        factory->Release();
    }
    return true;
}

}  // namespace

HRESULT FactoryCacheGet(FactoryCache* cache, ActivationFactory::Creator create, TrustLevel trustLevel,
                        IActivationFactory** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = CachedFactory(cache);
    if (*result != nullptr) {
        return S_OK;
    }
    ActivationFactory* created = nullptr;
    HRESULT hr = ActivationFactory::Create(create, trustLevel, &created);
    if (FAILED(hr)) {
        return hr;
    }
    IActivationFactory* winner = nullptr;
    {
        ExclusiveSrwGuard guard(cache->lock);
        // Another caller may have filled the slot since CachedFactory found it empty.
        winner = SlotFactory(cache);
        if (winner == nullptr) {
            // This takes the count from 1 to 2, so the module object count already includes the
            // caller's hold when the lock is released.
            created->AddRef();  // the slot's reference
            cache->slot = EncodePointer(static_cast<IActivationFactory*>(created));
        } else {
            winner->AddRef();
        }
    }
    if (winner != nullptr) {
        // The losing factory goes from 1 to 0 and is freed; it never reached 2, so the module
        // object count is untouched.
        created->Release();
        *result = winner;
    } else {
        *result = created;
    }
    return S_OK;
}

void FactoryCacheClear(FactoryCache* cache) { ClearSlot(cache, false); }

bool FactoryCacheClearWhenNoLiveObjects(FactoryCache* cache) { return ClearSlot(cache, true); }
