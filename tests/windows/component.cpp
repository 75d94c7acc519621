#include "component.h"

#include "harness.h"
#include "platform_gaps.h"

OwnedString::OwnedString(const wchar_t* text, UINT32 length) {
    if (FAILED(WindowsCreateString(text, length, &string_)))
        harness::Fatal("WindowsCreateString failed");
}

OwnedString::~OwnedString() { WindowsDeleteString(string_); }

namespace {

template <typename Function>
void FindExport(HMODULE module, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (*function == nullptr) harness::Fatal(std::string("the DLL does not export ") + name);
}

}  // namespace

Component LoadComponent(const std::string& path) {
    if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) harness::Fatal("MFStartup failed");
    Component component;
    component.module = LoadLibraryA(path.c_str());
    if (component.module == nullptr) {
        harness::Fatal("LoadLibrary(" + path + ") failed with error " + std::to_string(GetLastError()));
    }
    FindExport(component.module, "DllGetActivationFactory", &component.getActivationFactory);
    FindExport(component.module, "DllGetClassObject", &component.getClassObject);
    FindExport(component.module, "DllCanUnloadNow", &component.canUnloadNow);
    if (!InstallPlatformStandIns(component.module))
        harness::Fatal("the DLL lacks an import the harness stands in for");
    return component;
}

com_ptr<IMFTransform> ActivateTransform(const Component& component) {
    OwnedString classId(KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH);
    com_ptr<IActivationFactory> factory;
    com_ptr<IInspectable> instance;
    com_ptr<IMFTransform> transform;
    if (FAILED(component.getActivationFactory(classId.Get(), factory.put())) ||
        FAILED(factory->ActivateInstance(instance.put())) ||
        FAILED(instance->QueryInterface(IID_IMFTransform, transform.put_void()))) {
        harness::Fatal("activating Kestrelvine.Kestrelvine failed");
    }
    return transform;
}
