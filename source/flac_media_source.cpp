// FlacMediaSource: creation, destruction, the event generator, the presentation and
// Shutdown.
#include "flac_media_source.h"

#include "flac_presentation.h"
#include "lock_guard.h"

namespace {

// The same lock settings as the transform's state lock.
constexpr DWORD STATE_LOCK_SPIN_COUNT = 100;

}  // namespace

FlacMediaSource::FlacMediaSource() { InitializeCriticalSectionEx(&lock, STATE_LOCK_SPIN_COUNT, 0); }

FlacMediaSource::~FlacMediaSource() {
    // Released without Shutdown: do what it does. No work item is left (each holds the
    // source), so nothing else touches the state.
    if (events) events->Shutdown();
    if (streamEvents) streamEvents->Shutdown();
    OperationList::Free(pending.TakeAll());
    OperationList::Free(parked.TakeAll());
    if (supplier != nullptr) supplier->Destroy();
    DeleteCriticalSection(&lock);
}

HRESULT FlacMediaSource::Create(FlacFrameSupplier* supplier, const FlacStreamFormat& format,
                                uint64_t fileSize, FlacMediaSource** result) {
    if (result == nullptr) {
        supplier->Destroy();
        return E_POINTER;
    }
    FlacMediaSource* source = nullptr;
    HRESULT hr = ComObjectCreate(&source);
    if (FAILED(hr)) {
        supplier->Destroy();
        *result = nullptr;
        return hr;
    }
    source->supplier = supplier;
    source->format = format;
    hr = MFCreateEventQueue(source->events.put());
    if (SUCCEEDED(hr)) hr = MFCreateEventQueue(source->streamEvents.put());
    if (SUCCEEDED(hr))
        hr = CreateFlacPresentation(format, fileSize, source->presentation.put(),
                                    source->streamDescriptor.put());
    if (FAILED(hr)) {
        source->Release();
        source = nullptr;
    }
    *result = source;
    return hr;
}

// The event generators forward to their queues, which answer MF_E_SHUTDOWN once the
// source has shut them down.
STDMETHODIMP FlacMediaSource::GetEvent(DWORD flags, IMFMediaEvent** event) {
    return events->GetEvent(flags, event);
}
STDMETHODIMP FlacMediaSource::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    return events->BeginGetEvent(callback, state);
}
STDMETHODIMP FlacMediaSource::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    return events->EndGetEvent(result, event);
}
STDMETHODIMP FlacMediaSource::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                         const PROPVARIANT* value) {
    return events->QueueEventParamVar(type, extendedType, status, value);
}

STDMETHODIMP FlacMediaSource::GetCharacteristics(DWORD* characteristics) {
    if (characteristics == nullptr) return E_POINTER;
    CriticalSectionGuard guard(lock);
    if (state == State::ShutDown) return MF_E_SHUTDOWN;
    // Forward at rate 1 only: no rate control.
    *characteristics = MFMEDIASOURCE_CAN_PAUSE | (format.seekable ? MFMEDIASOURCE_CAN_SEEK : 0);
    return S_OK;
}

STDMETHODIMP FlacMediaSource::CreatePresentationDescriptor(IMFPresentationDescriptor** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return MF_E_SHUTDOWN;
    }
    return presentation->Clone(result);
}

STDMETHODIMP FlacMediaSource::Shutdown() {
    SourceOperation* dropped = nullptr;
    SourceOperation* droppedParked = nullptr;
    FlacFrameSupplier* freed = nullptr;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return MF_E_SHUTDOWN;
        state = State::ShutDown;
        dropped = pending.TakeAll();
        droppedParked = parked.TakeAll();
        // A supplier in use is freed by the work item using it, when it comes back.
        if (!supplierBorrowed) {
            freed = supplier;
            supplier = nullptr;
        }
    }
    events->Shutdown();
    streamEvents->Shutdown();
    OperationList::Free(dropped);
    OperationList::Free(droppedParked);
    if (freed != nullptr) freed->Destroy();
    return S_OK;
}
