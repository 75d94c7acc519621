// The component library loaded as a host loads it: dlopen of the built library and its
// three exports looked up by name. Loaded once per test process and kept loaded.
#pragma once

#include "platform_api.h"

#include "com_test_helpers.h"

struct ComponentExports {
    HRESULT(WINAPI* getActivationFactory)(HSTRING, IActivationFactory**);
    HRESULT(WINAPI* getClassObject)(REFCLSID, REFIID, void**);
    HRESULT(WINAPI* canUnloadNow)();
};

// The loaded library's exports; a test failure (and null members) when it cannot load.
const ComponentExports& Component();

constexpr WCHAR KESTRELVINE_CLASS_ID[] = L"Kestrelvine.Kestrelvine";
constexpr WCHAR HANDLER_CLASS_ID[] = L"Kestrelvine.FlacByteStreamHandler";

// The factory of "Kestrelvine.Kestrelvine" from the library's cache.
com_ptr<IActivationFactory> KestrelvineFactory();
// A new object of the class through its factory, as its IInspectable.
com_ptr<IInspectable> Activate(const WCHAR* classId);
// A new CKestrelvine through the factory, as its IInspectable.
com_ptr<IInspectable> ActivateKestrelvine();
com_ptr<IMFTransform> ActivateKestrelvineTransform();
