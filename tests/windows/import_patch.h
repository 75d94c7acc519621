// Points one entry of a loaded module's import address table at another function, so
// that the module calls the harness instead of the platform for that one import.
#pragma once

#include <windows.h>

// Returns the function the entry pointed at before, or null when the module does not
// import `function` from `dll` (the DLL name compared without regard to case; null
// for any DLL).
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);
