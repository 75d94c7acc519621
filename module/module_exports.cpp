#include "module_exports.h"

#include "activatable_class.h"

namespace {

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

const ActivatableClass* FindClass(PCWSTR classId) {
    for (size_t i = 0; i < kLibraryClassCount; ++i) {
        if (ClassIdMatches(classId, kLibraryClasses[i].classId)) {
            return &kLibraryClasses[i];
        }
    }
    return nullptr;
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
    const ActivatableClass* found = FindClass(WindowsGetStringRawBuffer(activatableClassId, nullptr));
    if (found == nullptr) {
        RoOriginateError(CLASS_E_CLASSNOTAVAILABLE, nullptr);
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return FactoryCacheGet(found->factoryCache, found->create, found->trustLevel, factory);
}

// No classic COM class is registered.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Each cache is cleared only while no object lives (checked under its lock), so S_OK
// means that at every clearing the library had no live object.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    bool unloadable = true;
    for (size_t i = 0; i < kLibraryClassCount; ++i) {
        if (!FactoryCacheClearWhenNoLiveObjects(kLibraryClasses[i].factoryCache)) {
            unloadable = false;
        }
    }
    return unloadable ? S_OK : S_FALSE;
}

// The module's state is constant-initialised, so attaching only turns off the thread
// notifications; detaching lets go of the cached factories unless objects still live.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DllCanUnloadNow();
    }
    return TRUE;
}
