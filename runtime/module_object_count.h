// The number of live objects of the library (transform objects, and the activation
// factory while anyone but the cache holds it). Zero means the library may be unloaded.
#pragma once

#include "platform_api.h"

void ModuleObjectCountIncrement();
void ModuleObjectCountDecrement();
LONG ModuleObjectCountGet();
