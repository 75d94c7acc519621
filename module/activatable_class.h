// The runtime class the library publishes: its id, its trust level and the creator
// that its activation factory calls. The library has exactly one.
#pragma once

#include "platform_api.h"

#include "activation_factory.h"

struct ActivatableClass {
    const WCHAR* classId;  // zero-terminated
    TrustLevel trustLevel;
    ActivationFactory::Creator create;
};

// Defined next to the class it publishes.
extern const ActivatableClass kLibraryClass;
