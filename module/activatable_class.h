// The runtime classes the library publishes: for each its id, its trust level, the
// creator that its activation factory calls and the cache of that factory.
#pragma once

#include <cstddef>

#include "platform_api.h"

#include "activation_factory.h"
#include "factory_cache.h"

struct ActivatableClass {
    const WCHAR* classId;  // zero-terminated
    TrustLevel trustLevel;
    ActivationFactory::Creator create;
    FactoryCache* factoryCache;  // the class's own, made on the first request
};

// Defined with the classes in activatable_classes.cpp.
extern const ActivatableClass kLibraryClasses[];
extern const size_t kLibraryClassCount;
