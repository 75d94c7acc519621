/*
 * Brings the DLL into the process and hands out the objects the tests drive. LoadComponent has to
 * run first: it starts Media Foundation and fills the function pointers that Activate calls
 * through. Both public activation functions differ only in the class name and interface they pass
 * to Activate.
 */
#include "component.h"

#include "harness.h"
#include "platform_gaps.h"

OwnedString::OwnedString(const wchar_t* text, UINT32 length) {
    if (FAILED(WindowsCreateString(text, length, &string_)))
        harness::Fatal("WindowsCreateString failed");
}

OwnedString::~OwnedString() { WindowsDeleteString(string_); }

namespace {

// Function is deduced from the Component field passed in, so the signature used for the call is
// the one declared there; GetProcAddress cannot check it against the DLL.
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

namespace {

// A new instance of the class as the Windows Runtime activates it, asked for iid.
void Activate(const Component& component, const wchar_t* classId, REFIID iid, void** object) {
    // Counts up to the terminating zero and leaves it out, so L"Kestrelvine.Kestrelvine" gives 23.
    UINT32 length = 0;
    while (classId[length] != 0) ++length;
    OwnedString id(classId, length);
    com_ptr<IActivationFactory> factory;
    com_ptr<IInspectable> instance;
    // The order matters, as each call needs the pointer the one before it filled. QueryInterface
    // adds the reference the caller receives, so the object outlives factory and instance.
    if (FAILED(component.getActivationFactory(id.Get(), factory.put())) ||
        FAILED(factory->ActivateInstance(instance.put())) ||
        FAILED(instance->QueryInterface(iid, object))) {
        std::string name;
        for (UINT32 i = 0; i < length; ++i) name += static_cast<char>(classId[i]);
        harness::Fatal("activating " + name + " failed");
    }
}

}  // namespace

com_ptr<IMFTransform> ActivateTransform(const Component& component) {
    com_ptr<IMFTransform> transform;
    Activate(component, KESTRELVINE_CLASS_ID, IID_IMFTransform, transform.put_void());
    return transform;
}

com_ptr<IMFByteStreamHandler> ActivateByteStreamHandler(const Component& component) {
    com_ptr<IMFByteStreamHandler> handler;
    Activate(component, HANDLER_CLASS_ID, IID_IMFByteStreamHandler, handler.put_void());
    return handler;
}
