// Loads the component library and activates its runtime class exactly as the
// Windows Runtime does: DllGetActivationFactory with the class id as an HSTRING,
// ActivateInstance, then QueryInterface for IMFTransform.
#pragma once

#include <optional>
#include <string>

#include "com_ptr.h"
#include "platform_api.h"

constexpr wchar_t KESTRELVINE_RUNTIME_CLASS[] = L"Kestrelvine.Kestrelvine";

class ComponentLibrary {
  public:
    // Tries the candidates of ComponentLibraryCandidates in order. Throws CliFailure
    // (exit 2) "component library not found: ..." when none loads.
    explicit ComponentLibrary(const std::optional<std::string>& library);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    // A new transform object. Throws CliFailure (exit 2) when activation fails.
    com_ptr<IMFTransform> ActivateTransform();
    const std::string& Path() const { return path_; }

  private:
    using GetFactory = HRESULT(WINAPI*)(HSTRING, IActivationFactory**);
    void* handle_ = nullptr;
    GetFactory getFactory_ = nullptr;
    std::string path_;
};
