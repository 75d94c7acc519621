/*
 * Loads the first component library found among the candidate paths, looks up its entry points and
 * makes COM objects from it. An activation goes from class id to factory to instance to the wanted
 * interface, with CheckHresult applied to the result of each step. The library's code must stay
 * mapped while its objects live, so callers release them before the ComponentLibrary goes, or call
 * SettleAndKeepLoaded, after which the destructor no longer unloads.
 */
#include "component_loader.h"

#include "cli_failure.h"
#include "component_session.h"
#include "hresult_text.h"
#include "platform_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
void* OpenLibrary(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) error = "LoadLibrary error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* OpenLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "dlopen failed";
    }
    return handle;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
#endif

void SleepMilliseconds(unsigned milliseconds) {
#ifdef _WIN32
    Sleep(milliseconds);
#else
    usleep(milliseconds * 1000u);
#endif
}

// A class id as an HSTRING, deleted on the way out.
class ClassId {
  public:
    explicit ClassId(const wchar_t* id) {
        // Counted without the terminator, as WindowsCreateString expects.
        UINT32 length = 0;
        while (id[length] != 0) ++length;
        CheckHresult(WindowsCreateString(id, length, &string_), "WindowsCreateString");
    }
    ~ClassId() { WindowsDeleteString(string_); }
    HSTRING Get() const { return string_; }

  private:
    HSTRING string_ = nullptr;
};

}  // namespace

ComponentLibrary::ComponentLibrary(const std::optional<std::string>& library) {
    std::string tried;
    for (const std::string& candidate : ComponentLibraryCandidates(library)) {
        if (!tried.empty()) tried += ", ";
        tried += candidate;
        // Only a path that does not exist is passed over. A file that exists but fails to load, or
        // lacks the factory export, ends the search with its own error, and later candidates are
        // not tried.
        if (!PathExists(candidate)) continue;
        std::string error;
        handle_ = OpenLibrary(candidate, error);
        if (handle_ == nullptr) {
            throw CliFailure(EXIT_USAGE_FAILURE,
                             "cannot load the component library " + candidate + ": " + error);
        }
        getFactory_ = reinterpret_cast<GetFactory>(FindSymbol(handle_, "DllGetActivationFactory"));
        if (getFactory_ == nullptr) {
            // The destructor does not run when a constructor throws, so the handle is closed here.
            CloseLibrary(handle_);
            handle_ = nullptr;
            throw CliFailure(EXIT_USAGE_FAILURE, candidate + " does not export DllGetActivationFactory");
        }
        // Optional: it stays null when not exported, and SettleAndKeepLoaded then does not wait.
        canUnloadNow_ = reinterpret_cast<CanUnloadNow>(FindSymbol(handle_, "DllCanUnloadNow"));
        path_ = candidate;
        return;
    }
    throw CliFailure(EXIT_USAGE_FAILURE, "component library not found: " + tried);
}

ComponentLibrary::~ComponentLibrary() {
    if (handle_ != nullptr && !keepLoaded_) CloseLibrary(handle_);
}

com_ptr<IInspectable> ComponentLibrary::Activate(const wchar_t* classId, const char* call) {
    ClassId id(classId);
    com_ptr<IActivationFactory> factory;
    CheckHresult(getFactory_(id.Get(), factory.put()), call);
    com_ptr<IInspectable> instance;
    CheckHresult(factory->ActivateInstance(instance.put()), "ActivateInstance");
    return instance;
}

com_ptr<IMFTransform> ComponentLibrary::ActivateTransform() {
    com_ptr<IInspectable> instance =
        Activate(KESTRELVINE_RUNTIME_CLASS, "DllGetActivationFactory(Kestrelvine.Kestrelvine)");
    com_ptr<IMFTransform> transform;
    // QueryInterface adds a reference of its own, so the transform outlives instance, which is
    // released on return.
    CheckHresult(instance->QueryInterface(IID_IMFTransform, transform.put_void()),
                 "QueryInterface(IMFTransform)");
    return transform;
}

com_ptr<IMFByteStreamHandler> ComponentLibrary::ActivateByteStreamHandler() {
    com_ptr<IInspectable> instance = Activate(
        KESTRELVINE_HANDLER_CLASS, "DllGetActivationFactory(Kestrelvine.FlacByteStreamHandler)");
    com_ptr<IMFByteStreamHandler> handler;
    CheckHresult(instance->QueryInterface(IID_IMFByteStreamHandler, handler.put_void()),
                 "QueryInterface(IMFByteStreamHandler)");
    return handler;
}

void ComponentLibrary::SettleAndKeepLoaded() {
    // Set before the early return, so the library stays loaded even when it cannot be asked.
    keepLoaded_ = true;
    if (canUnloadNow_ == nullptr) return;
    // Polled: the library has no other way to say that its last object is gone.
    for (int waited = 0; waited < 5000 && canUnloadNow_() != S_OK; ++waited) SleepMilliseconds(1);
}
