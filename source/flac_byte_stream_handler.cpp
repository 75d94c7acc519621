#include "flac_byte_stream_handler.h"

#include "com_ptr.h"
#include "flac_open_operation.h"

STDMETHODIMP CFlacByteStreamHandler::SetProperties(IPropertySet*) { return S_OK; }

// The URL and the property store say nothing the stream does not: the content decides.
STDMETHODIMP CFlacByteStreamHandler::BeginCreateObject(IMFByteStream* byteStream, LPCWSTR, DWORD flags,
                                                       IPropertyStore*, IUnknown** cancelCookie,
                                                       IMFAsyncCallback* callback, IUnknown* state) {
    if (cancelCookie != nullptr) *cancelCookie = nullptr;
    if (byteStream == nullptr || callback == nullptr) return E_INVALIDARG;
    if ((flags & MF_RESOLUTION_MEDIASOURCE) == 0) return E_INVALIDARG;
    FlacOpenOperation* operation = nullptr;
    const HRESULT hr = FlacOpenOperation::Begin(byteStream, callback, state, &operation);
    if (FAILED(hr)) return hr;
    if (cancelCookie != nullptr) {
        *cancelCookie = static_cast<IMFAsyncCallback*>(operation);
    } else {
        operation->Release();
    }
    return S_OK;
}

STDMETHODIMP CFlacByteStreamHandler::EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* objectType,
                                                     IUnknown** object) {
    if (objectType == nullptr || object == nullptr) return E_POINTER;
    *objectType = MF_OBJECT_INVALID;
    *object = nullptr;
    if (result == nullptr) return E_INVALIDARG;
    HRESULT hr = result->GetStatus();
    if (FAILED(hr)) return hr;
    hr = result->GetObject(object);
    if (FAILED(hr)) return hr;
    *objectType = MF_OBJECT_MEDIASOURCE;
    return S_OK;
}

// A cookie that is not a pending open of this class is harmless.
STDMETHODIMP CFlacByteStreamHandler::CancelObjectCreation(IUnknown* cancelCookie) {
    FlacOpenOperation* operation = FlacOpenOperation::FromCookie(cancelCookie);
    if (operation == nullptr) return cancelCookie != nullptr ? S_OK : E_INVALIDARG;
    operation->Cancel();
    operation->Release();
    return S_OK;
}

// How far into a stream its first frame may lie is the container layer's to say.
STDMETHODIMP CFlacByteStreamHandler::GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) {
    if (bytes == nullptr) return E_POINTER;
    *bytes = 0;
    return E_NOTIMPL;
}
