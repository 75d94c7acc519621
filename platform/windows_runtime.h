// Windows Runtime basics: HSTRING and its functions, error origination, IInspectable,
// activation factories, weak references and the media-extension interface with a
// stand-in for its property-set argument.
#pragma once

#include "base_types.h"
#include "com.h"
#include "guid.h"
#include "hresult.h"

// clang-format off
DEFINE_GUID(IID_IInspectable, 0xAF86E2E0, 0xB12D, 0x4C6A, 0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90);
DEFINE_GUID(IID_IActivationFactory, 0x00000035, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IWeakReference, 0x00000037, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IWeakReferenceSource, 0x00000038, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPropertySet, 0x8A43ED9F, 0xF4E6, 0x4421, 0xAC, 0xF9, 0x1D, 0xAB, 0x29, 0x86, 0x82, 0x0C);
DEFINE_GUID(IID_IMediaExtension, 0x07915118, 0x45DF, 0x442B, 0x8A, 0x3F, 0xF7, 0x82, 0x6A, 0x63, 0x70, 0xAB);
// clang-format on

// An immutable counted wide string; the null handle is the empty string.
typedef struct HSTRING__* HSTRING;

typedef enum TrustLevel { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 } TrustLevel;

struct IInspectable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) = 0;
};

struct IActivationFactory : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;
};

struct IWeakReference : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** objectReference) = 0;
};

struct IWeakReferenceSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** weakReference) = 0;
};

// Windows.Foundation.Collections.IPropertySet: its own methods are those of the map
// interfaces it requires; its values are read through IStringObjectMap.
struct IPropertySet : public IInspectable {};

#include "property_values.h"

// Windows.Media.IMediaExtension.
struct IMediaExtension : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE SetProperties(IPropertySet* configuration) = 0;
};

STDAPI WindowsCreateString(PCNZWCH sourceString, UINT32 length, HSTRING* string);
STDAPI WindowsDeleteString(HSTRING string);
STDAPI WindowsDuplicateString(HSTRING string, HSTRING* newString);
STDAPI_(BOOL) WindowsIsStringEmpty(HSTRING string);
STDAPI WindowsStringHasEmbeddedNull(HSTRING string, BOOL* hasEmbedNull);
// The characters of the string, always followed by a terminating zero; "" for null.
STDAPI_(PCWSTR) WindowsGetStringRawBuffer(HSTRING string, UINT32* length);
STDAPI_(UINT32) WindowsGetStringLen(HSTRING string);

// Record an error with an optional message for the debugger and error reporting.
// TRUE when the error was originated (a failure code), FALSE for a success code.
STDAPI_(BOOL) RoOriginateError(HRESULT error, HSTRING message);
// The message is at most cchMax characters, or up to its terminator when cchMax is 0.
STDAPI_(BOOL) RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message);
