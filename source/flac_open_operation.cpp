/*
 * Opens a byte stream as a FlacMediaSource on a work-queue thread and reports the outcome through
 * the caller's callback. Begin queues the operation as its own work item, Invoke builds the
 * source, and Complete delivers it. Invoke and Cancel may race to Complete; the completed flag,
 * guarded by the lock, lets the first one answer and turns the other away.
 */
#include "flac_open_operation.h"

#include "byte_stream_reader.h"
#include "flac_frame_supplier.h"
#include "flac_media_source.h"
#include "lock_guard.h"

FlacOpenOperation::FlacOpenOperation() { InitializeCriticalSectionEx(&lock, 0, 0); }

FlacOpenOperation::~FlacOpenOperation() { DeleteCriticalSection(&lock); }

// On failure the returned code is the only answer and the callback is not called.
HRESULT FlacOpenOperation::Begin(IMFByteStream* byteStream, IMFAsyncCallback* callback, IUnknown* state,
                                 FlacOpenOperation** result) {
    *result = nullptr;
    FlacOpenOperation* operation = nullptr;
    HRESULT hr = ComObjectCreate(&operation);
    if (FAILED(hr)) return hr;
    operation->byteStream = byteStream;
    operation->callback = callback;
    operation->state = state;
    // The fields are set before this because Invoke may run on another thread before the call
    // returns.
    hr = MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, operation, nullptr);
    if (FAILED(hr)) {
        operation->Release();
        return hr;
    }
    *result = operation;
    return S_OK;
}

// Null for a cookie that is not such an operation. Otherwise the pointer carries the reference
// that QueryInterface took, which the caller must release.
FlacOpenOperation* FlacOpenOperation::FromCookie(IUnknown* cookie) {
    IMFAsyncCallback* face = nullptr;
    if (cookie == nullptr ||
        FAILED(cookie->QueryInterface(IID_FlacOpenOperation, reinterpret_cast<void**>(&face))))
        return nullptr;
    return static_cast<FlacOpenOperation*>(face);
}

STDMETHODIMP FlacOpenOperation::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

STDMETHODIMP FlacOpenOperation::Invoke(IMFAsyncResult*) {
    com_ptr<IMFByteStream> opened;
    {
        CriticalSectionGuard guard(lock);
        if (completed) return S_OK;  // cancelled before it started: the stream is not read
        // A reference of its own keeps the stream usable while a Cancel during the open empties
        // the member.
        opened = byteStream;
    }
    com_ptr<IMFMediaSource> source;
    const HRESULT hr = OpenSource(opened.get(), source.put());
    // A source that nobody will get (the open was cancelled meanwhile) is shut down.
    if (!Complete(hr, source.get()) && source) source->Shutdown();
    return S_OK;
}

// Does not interrupt an open that is already reading; it answers first, and Invoke then shuts down
// the source it made.
void FlacOpenOperation::Cancel() { Complete(MF_E_OPERATION_CANCELLED, nullptr); }

HRESULT FlacOpenOperation::OpenSource(IMFByteStream* opened, IMFMediaSource** result) {
    ByteStreamReader reader;
    HRESULT hr = reader.Attach(opened);
    if (FAILED(hr)) return hr;
    if (!reader.Readable()) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    // The file starts at 0, wherever the resolver left the stream; one that does not seek
    // is read from where it is.
    if (reader.Seekable()) hr = reader.SeekTo(0);
    if (FAILED(hr)) return hr;
    FlacStreamFormat format;
    FlacFrameSupplier* supplier = nullptr;
    hr = FlacFrameSupplierOpen(reader, &format, &supplier);
    if (FAILED(hr)) return hr;
    FlacMediaSource* source = nullptr;
    // Create owns the supplier from here, even when it fails, so nothing is freed here.
    hr = FlacMediaSource::Create(supplier, format, reader.Length(), &source);
    if (SUCCEEDED(hr)) *result = source;
    return hr;
}

// True only for the call that reached the caller. The references move to locals declared outside
// the lock's scope, so their release, which may run foreign code, happens after the lock is left.
bool FlacOpenOperation::Complete(HRESULT status, IUnknown* source) {
    com_ptr<IMFByteStream> heldStream;
    com_ptr<IMFAsyncCallback> heldCallback;
    com_ptr<IUnknown> heldState;
    {
        CriticalSectionGuard guard(lock);
        if (completed) return false;
        completed = true;
        heldStream.attach(byteStream.detach());
        heldCallback.attach(callback.detach());
        heldState.attach(state.detach());
    }
    com_ptr<IMFAsyncResult> result;
    HRESULT hr = MFCreateAsyncResult(source, heldCallback.get(), heldState.get(), result.put());
    if (SUCCEEDED(hr)) hr = result->SetStatus(status);
    if (SUCCEEDED(hr)) hr = MFInvokeCallback(result.get());
    // When the caller cannot be told, nobody will get the source either.
    return SUCCEEDED(hr);
}
