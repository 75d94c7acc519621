// What the component needs from the Windows SDK that mingw-w64 10's headers do not
// declare: a few Windows Runtime interfaces, the error-origination functions, Media
// Foundation's byte-stream handler and two presentation attributes, and the
// identifiers that go with them. The Linux platform layer declares the same names with
// the same values. Included by windows_api.h after the SDK headers.
#pragma once

// Windows.Foundation.Collections.IPropertySet. Its collection methods (inherited from
// the map interfaces) are reached through IStringObjectMap (property_values.h).
struct IPropertySet : public IInspectable {};

#include "property_values.h"

// Windows.Media.IMediaExtension: how the media pipeline configures an extension.
struct IMediaExtension : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE SetProperties(IPropertySet* configuration) = 0;
};

struct IWeakReference : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** objectReference) = 0;
};

struct IWeakReferenceSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** weakReference) = 0;
};

// Media Foundation's byte-stream handler (mfidl): what the source resolver asks of the
// class that an app registers for a file type or MIME type.
struct IMFByteStreamHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream* byteStream, LPCWSTR url,
                                                        DWORD flags, IPropertyStore* properties,
                                                        IUnknown** cancelCookie,
                                                        IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType,
                                                      IUnknown** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown* cancelCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) = 0;
};

// Interface identifiers of the declarations above. constexpr objects with internal
// linkage: every unit has its own copy and no library is needed.
constexpr IID IID_IPropertySet = {
    0x8A43ED9F, 0xF4E6, 0x4421, {0xAC, 0xF9, 0x1D, 0xAB, 0x29, 0x86, 0x82, 0x0C}};
constexpr IID IID_IMediaExtension = {
    0x07915118, 0x45DF, 0x442B, {0x8A, 0x3F, 0xF7, 0x82, 0x6A, 0x63, 0x70, 0xAB}};
constexpr IID IID_IWeakReference = {
    0x00000037, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IWeakReferenceSource = {
    0x00000038, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IMFByteStreamHandler = {
    0xBB420AA4, 0x765B, 0x4A1F, {0x91, 0xFE, 0xD6, 0xA8, 0xA1, 0x43, 0x92, 0x4C}};

// Presentation descriptor attributes (UINT64 bytes, string) missing beside MF_PD_DURATION.
constexpr GUID MF_PD_TOTAL_FILE_SIZE = {
    0x6C990D34, 0xBB8E, 0x477A, {0x85, 0x98, 0x0D, 0x5D, 0x96, 0xFC, 0xD8, 0x8A}};
constexpr GUID MF_PD_MIME_TYPE = {
    0x6C990D37, 0xBB8E, 0x477A, {0x85, 0x98, 0x0D, 0x5D, 0x96, 0xFC, 0xD8, 0x8A}};

// Declared by mingw-w64 but defined in none of its static GUID libraries. selectany:
// one definition however many units include this header.
extern "C" {
__declspec(selectany) extern const IID IID_IInspectable = {
    0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
__declspec(selectany) extern const IID IID_IActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

// Error origination of the Windows Runtime, imported from the Windows 8 contract
// api-ms-win-core-winrt-error-l1-1-0 (the import library is made by the toolchain,
// cmake/mingw-platform.cmake).
extern "C" {
DECLSPEC_IMPORT BOOL WINAPI RoOriginateError(HRESULT error, HSTRING message);
DECLSPEC_IMPORT BOOL WINAPI RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message);
}

// The subtype of Windows 10's FLAC stack, {0000F1AC-0000-0010-8000-00AA00389B71}: the
// SDK declares it only for Windows 10 targets.
#if WINVER < 0x0A00
constexpr GUID MFAudioFormat_FLAC = {
    WAVE_FORMAT_FLAC, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
#endif

// The Windows Runtime's "method called at the wrong time" error.
#ifndef E_ILLEGAL_METHOD_CALL
#define E_ILLEGAL_METHOD_CALL _HRESULT_TYPEDEF_(0x8000000EL)
#endif
