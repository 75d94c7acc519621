// Loads the component library and activates its runtime classes exactly as the
// Windows Runtime does: DllGetActivationFactory with the class id as an HSTRING,
// ActivateInstance, then QueryInterface for the interface the tool drives.
#pragma once

#include <optional>
#include <string>

#include "com_ptr.h"
#include "platform_api.h"

constexpr wchar_t KESTRELVINE_RUNTIME_CLASS[] = L"Kestrelvine.Kestrelvine";
constexpr wchar_t KESTRELVINE_HANDLER_CLASS[] = L"Kestrelvine.FlacByteStreamHandler";

class ComponentLibrary {
  public:
    // Tries the candidates of ComponentLibraryCandidates in order. Throws CliFailure
    // (exit 2) "component library not found: ..." when none loads.
    explicit ComponentLibrary(const std::optional<std::string>& library);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    // A new decoder or byte-stream handler. Throws CliFailure (exit 2) when activation fails.
    com_ptr<IMFTransform> ActivateTransform();
    com_ptr<IMFByteStreamHandler> ActivateByteStreamHandler();
    const std::string& Path() const { return path_; }

    // Objects that work-queue threads release (a media source's) may outlive the calls
    // that used them: waits, at most a few seconds, until DllCanUnloadNow answers S_OK,
    // and then keeps the library loaded until the process ends, since a worker may still
    // be returning from the library's last Release.
    void SettleAndKeepLoaded();

  private:
    using GetFactory = HRESULT(WINAPI*)(HSTRING, IActivationFactory**);
    using CanUnloadNow = HRESULT(WINAPI*)();
    com_ptr<IInspectable> Activate(const wchar_t* classId, const char* call);

    void* handle_ = nullptr;
    GetFactory getFactory_ = nullptr;
    CanUnloadNow canUnloadNow_ = nullptr;
    bool keepLoaded_ = false;
    std::string path_;
};
