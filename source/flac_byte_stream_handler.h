// CFlacByteStreamHandler: the runtime class "Kestrelvine.FlacByteStreamHandler", which an
// app registers as the byte-stream handler of ".flac" and "audio/flac". It makes a
// FlacMediaSource from a byte stream, opening it on a work queue. Agile, like the
// decoder; it keeps no state of its own.
#pragma once

#include "platform_api.h"

#include "runtime_class.h"

class CFlacByteStreamHandler final
    : public RuntimeClass<CFlacByteStreamHandler, IMediaExtension, FtmBase, IMFByteStreamHandler> {
  public:
    static constexpr InterfaceEntry<CFlacByteStreamHandler> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<CFlacByteStreamHandler, IMediaExtension>, false},
        {&IID_IInspectable, InterfaceFace<CFlacByteStreamHandler, IMediaExtension>, false},
        {&IID_IMediaExtension, InterfaceFace<CFlacByteStreamHandler, IMediaExtension>, true},
        {&IID_IWeakReferenceSource, InterfaceFace<CFlacByteStreamHandler, IWeakReferenceSource>, true},
        {&IID_IAgileObject, InterfaceFace<CFlacByteStreamHandler, IMarshal>, false},
        {&IID_IMarshal, InterfaceFace<CFlacByteStreamHandler, IMarshal>, false},
        {&IID_IMFByteStreamHandler, InterfaceFace<CFlacByteStreamHandler, IMFByteStreamHandler>, true},
    };
    static constexpr WCHAR kRuntimeClassName[] = L"Kestrelvine.FlacByteStreamHandler";
    static constexpr TrustLevel kTrustLevel = BaseTrust;

    // IMediaExtension: the handler has no configurable properties.
    STDMETHODIMP SetProperties(IPropertySet* configuration) override;

    // IMFByteStreamHandler
    STDMETHODIMP BeginCreateObject(IMFByteStream* byteStream, LPCWSTR url, DWORD flags,
                                   IPropertyStore* properties, IUnknown** cancelCookie,
                                   IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType,
                                 IUnknown** object) override;
    STDMETHODIMP CancelObjectCreation(IUnknown* cancelCookie) override;
    STDMETHODIMP GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) override;

    CFlacByteStreamHandler() = default;
    CFlacByteStreamHandler(const CFlacByteStreamHandler&) = delete;
    CFlacByteStreamHandler& operator=(const CFlacByteStreamHandler&) = delete;
};
