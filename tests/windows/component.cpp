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

HRESULT ActivateClass(const Component& component, const wchar_t* classId, UINT32 classIdLength,
                      REFIID iid, void** object) {
    *object = nullptr;
    OwnedString id(classId, classIdLength);
    com_ptr<IActivationFactory> factory;
    com_ptr<IInspectable> instance;
    HRESULT hr = component.getActivationFactory(id.Get(), factory.put());
    if (SUCCEEDED(hr)) hr = factory->ActivateInstance(instance.put());
    if (SUCCEEDED(hr)) hr = instance->QueryInterface(iid, object);
    return hr;
}

namespace {

// ActivateClass, or the end of the program.
void ActivateOrEnd(const Component& component, const wchar_t* classId, UINT32 classIdLength, REFIID iid,
                   void** object) {
    if (FAILED(ActivateClass(component, classId, classIdLength, iid, object)))
        harness::Fatal("activating " + std::string(classId, classId + classIdLength) + " failed");
}

}  // namespace

com_ptr<IMFTransform> ActivateTransform(const Component& component) {
    com_ptr<IMFTransform> transform;
    ActivateOrEnd(component, KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH, IID_IMFTransform,
                  transform.put_void());
    return transform;
}

com_ptr<IMFByteStreamHandler> ActivateHandler(const Component& component) {
    com_ptr<IMFByteStreamHandler> handler;
    ActivateOrEnd(component, HANDLER_CLASS_ID, HANDLER_CLASS_ID_LENGTH, IID_IMFByteStreamHandler,
                  handler.put_void());
    return handler;
}
