#include "module_exports.h"

#include "activatable_class.h"
#include "factory_cache.h"

namespace {

FactoryCache factoryCache = FACTORY_CACHE_INIT;

constexpr WCHAR kInvalidClassIdMessage[] = L"pActivatibleClassId";

// Case-sensitive, character by character, up to the terminating zero.
bool ClassIdMatches(PCWSTR candidate, const WCHAR* classId) {
    for (;; ++candidate, ++classId) {
        if (*candidate != *classId) {
            return false;
        }
        if (*classId == 0) {
            return true;
        }
    }
}

}  // namespace

extern "C" HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId,
                                                  IActivationFactory** factory) {
    if (factory == nullptr) {
        return E_POINTER;
    }
    *factory = nullptr;
    BOOL embeddedNull = FALSE;
    if (WindowsIsStringEmpty(activatableClassId) ||
        FAILED(WindowsStringHasEmbeddedNull(activatableClassId, &embeddedNull)) || embeddedNull) {
        RoOriginateErrorW(E_INVALIDARG, sizeof(kInvalidClassIdMessage) / sizeof(WCHAR) - 1,
                          kInvalidClassIdMessage);
        return E_INVALIDARG;
    }
    if (!ClassIdMatches(WindowsGetStringRawBuffer(activatableClassId, nullptr), kLibraryClass.classId)) {
        RoOriginateError(CLASS_E_CLASSNOTAVAILABLE, nullptr);
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return FactoryCacheGet(&factoryCache, kLibraryClass.create, kLibraryClass.trustLevel, factory);
}

// No classic COM class is registered.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return FactoryCacheClearWhenNoLiveObjects(&factoryCache) ? S_OK : S_FALSE;
}

// The module's state is constant-initialised, so attaching only turns off the thread
// notifications; detaching lets go of the cached factory unless objects still live.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DllCanUnloadNow();
    }
    return TRUE;
}
