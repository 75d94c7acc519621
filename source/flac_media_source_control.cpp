// FlacMediaSource's calls that change its state: each checks what is asked against the
// state the calls so far have left (docs/media_source.md), changes it and queues the
// operation that the work item carries out.
#include "flac_media_source.h"

#include "flac_presentation.h"
#include "lock_guard.h"

namespace {

// Whether the presentation that Start was given selects the source's stream;
// E_INVALIDARG when it does not describe the stream at all.
HRESULT StreamSelection(IMFPresentationDescriptor* presentation, bool* selected) {
    DWORD count = 0;
    HRESULT hr = presentation->GetStreamDescriptorCount(&count);
    for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i) {
        BOOL isSelected = FALSE;
        com_ptr<IMFStreamDescriptor> descriptor;
        hr = presentation->GetStreamDescriptorByIndex(i, &isSelected, descriptor.put());
        DWORD id = 0;
        if (SUCCEEDED(hr)) hr = descriptor->GetStreamIdentifier(&id);
        if (SUCCEEDED(hr) && id == FLAC_STREAM_ID) {
            *selected = isSelected != FALSE;
            return S_OK;
        }
    }
    return FAILED(hr) ? hr : E_INVALIDARG;
}

}  // namespace

// Puts the work item on the queue unless one is queued or running already (it runs
// every operation it finds), then queues the operation. The lock is held; an operation
// that is refused is freed by the caller, outside the lock (its token may call out).
HRESULT FlacMediaSource::Schedule(SourceOperation* operation) {
    if (!workerQueued) {
        const HRESULT hr = MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, &worker, nullptr);
        if (FAILED(hr)) return hr;
        workerQueued = true;
    }
    pending.PushBack(operation);
    return S_OK;
}

// Under the lock: the refusal the state gives (S_OK for none), the operation scheduled,
// then what accepting it changes. A refused operation is freed outside the lock.
template <typename Refusal, typename Accepted>
HRESULT FlacMediaSource::Submit(SourceOperation* operation, Refusal refusal, Accepted accepted) {
    if (operation == nullptr) return E_OUTOFMEMORY;
    HRESULT hr;
    {
        CriticalSectionGuard guard(lock);
        hr = state == State::ShutDown ? MF_E_SHUTDOWN : refusal();
        if (SUCCEEDED(hr)) hr = Schedule(operation);
        if (SUCCEEDED(hr)) accepted();
    }
    if (FAILED(hr)) OperationList::Free(operation);
    return hr;
}

STDMETHODIMP FlacMediaSource::Start(IMFPresentationDescriptor* presentationToStart,
                                    const GUID* timeFormat, const PROPVARIANT* startPosition) {
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return MF_E_SHUTDOWN;
    }
    if (presentationToStart == nullptr || startPosition == nullptr) return E_INVALIDARG;
    if (timeFormat != nullptr && !IsEqualGUID(*timeFormat, GUID_NULL))
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    if (startPosition->vt != VT_EMPTY && startPosition->vt != VT_I8) return MF_E_UNSUPPORTED_TIME_FORMAT;
    if (startPosition->vt == VT_I8 && startPosition->hVal.QuadPart < 0) return E_INVALIDARG;
    // The caller's descriptor is read before the lock is taken.
    bool selected = false;
    HRESULT hr = StreamSelection(presentationToStart, &selected);
    if (FAILED(hr)) return hr;

    SourceOperation* operation = OperationList::Make(OperationKind::Start);
    if (operation != nullptr) {
        operation->hasPosition = startPosition->vt == VT_I8;
        operation->position = operation->hasPosition ? startPosition->hVal.QuadPart : 0;
        operation->streamSelected = selected;
    }
    return Submit(
        operation, [] { return S_OK; },
        [&] {
            state = State::Started;
            streamSelected = selected;
            requestsEnded = false;
            ++restartsQueued;
        });
}

STDMETHODIMP FlacMediaSource::Pause() {
    return Submit(
        OperationList::Make(OperationKind::Pause),
        [this] { return state != State::Started ? MF_E_INVALID_STATE_TRANSITION : S_OK; },
        [this] { state = State::Paused; });
}

STDMETHODIMP FlacMediaSource::Stop() {
    return Submit(
        OperationList::Make(OperationKind::Stop), [] { return S_OK; },
        [this] {
            state = State::Stopped;
            requestsEnded = false;
            ++restartsQueued;
        });
}

HRESULT FlacMediaSource::AcceptRequest(IUnknown* token) {
    return Submit(
        OperationList::Make(OperationKind::Sample, token),
        [this] {
            return state == State::Stopped ? MF_E_MEDIA_SOURCE_WRONGSTATE
                   : !streamSelected       ? MF_E_INVALIDREQUEST
                   : requestsEnded         ? MF_E_END_OF_STREAM
                                           : S_OK;
        },
        [] {});
}
