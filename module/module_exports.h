// The library's three exports, as a Windows Runtime component library carries them,
// and the entry point the loader calls.
#pragma once

#include "platform_api.h"

#if defined(_WIN32)
#define KV_EXPORT  // exported by the module definition file
#else
#define KV_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
KV_EXPORT HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId,
                                                 IActivationFactory** factory);
KV_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** result);
KV_EXPORT HRESULT WINAPI DllCanUnloadNow();
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved);
}
