// The number of live objects of the library: runtime-class objects, the other COM
// objects (media sources with their streams, pending opens), and the activation
// factories while anyone but their cache holds them. Zero means the library may be
// unloaded, so every object lowers it as the last thing its code does.
#pragma once

#include "platform_api.h"

void ModuleObjectCountIncrement();
void ModuleObjectCountDecrement();
LONG ModuleObjectCountGet();
