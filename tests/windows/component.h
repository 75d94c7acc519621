// The DLL under test as an app's media pipeline meets it: loaded with LoadLibrary, its
// three exports found with GetProcAddress, the class activated through the Windows
// Runtime string functions. Loading also installs the platform stand-ins.
#pragma once

#include "platform_api.h"

#include <string>

#include "com_ptr.h"
#include "input_wave_format.h"

constexpr wchar_t KESTRELVINE_CLASS_ID[] = L"Kestrelvine.Kestrelvine";
constexpr UINT32 KESTRELVINE_CLASS_ID_LENGTH = 23;
constexpr wchar_t HANDLER_CLASS_ID[] = L"Kestrelvine.FlacByteStreamHandler";
constexpr UINT32 HANDLER_CLASS_ID_LENGTH = 33;

// An HSTRING owned by the harness.
class OwnedString {
  public:
    OwnedString(const wchar_t* text, UINT32 length);
    ~OwnedString();
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    HSTRING Get() const { return string_; }

  private:
    HSTRING string_ = nullptr;
};

struct Component {
    HMODULE module = nullptr;
    HRESULT(WINAPI* getActivationFactory)(HSTRING, IActivationFactory**) = nullptr;
    HRESULT(WINAPI* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* canUnloadNow)() = nullptr;
};

// Starts Media Foundation, loads the DLL and finds its exports; ends the program
// (harness::Fatal) when any of that fails.
Component LoadComponent(const std::string& path);

// A new transform object activated as the pipeline does it (the factory is released),
// and the same for a byte-stream handler.
com_ptr<IMFTransform> ActivateTransform(const Component& component);
com_ptr<IMFByteStreamHandler> ActivateByteStreamHandler(const Component& component);
