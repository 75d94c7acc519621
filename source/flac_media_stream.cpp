// FlacMediaSource::Stream: the source's audio stream, a face of the source with an
// event queue of its own. Its state is the source's, under the source's lock.
#include "flac_media_source.h"

#include "lock_guard.h"

// IUnknown here is the stream's own face, so it compares as a different object from the source
// although both share one count. The source's interfaces are not answered; GetMediaSource leads to
// them.
STDMETHODIMP FlacMediaSource::Stream::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMFMediaEventGenerator) ||
        IsEqualGUID(iid, IID_IMFMediaStream)) {
        AddRef();
        *result = static_cast<IMFMediaStream*>(this);
        return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

// Forwarded without the source's lock: the queue pointer is fixed after Create, and GetEvent may
// block until an event arrives, which under the lock would stall the work item that queues it.
STDMETHODIMP FlacMediaSource::Stream::GetEvent(DWORD flags, IMFMediaEvent** event) {
    return source->streamEvents->GetEvent(flags, event);
}
STDMETHODIMP FlacMediaSource::Stream::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    return source->streamEvents->BeginGetEvent(callback, state);
}
STDMETHODIMP FlacMediaSource::Stream::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    return source->streamEvents->EndGetEvent(result, event);
}
STDMETHODIMP FlacMediaSource::Stream::QueueEvent(MediaEventType type, REFGUID extendedType,
                                                 HRESULT status, const PROPVARIANT* value) {
    return source->streamEvents->QueueEventParamVar(type, extendedType, status, value);
}

STDMETHODIMP FlacMediaSource::Stream::GetMediaSource(IMFMediaSource** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // The check and the new reference share one hold of the lock, so Shutdown cannot fall between
    // them.
    CriticalSectionGuard guard(source->lock);
    if (source->state == State::ShutDown) return MF_E_SHUTDOWN;
    source->AddRef();
    *result = source;
    return S_OK;
}

STDMETHODIMP FlacMediaSource::Stream::GetStreamDescriptor(IMFStreamDescriptor** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    CriticalSectionGuard guard(source->lock);
    if (source->state == State::ShutDown) return MF_E_SHUTDOWN;
    source->streamDescriptor.copy_to(result);
    return S_OK;
}

// Returns at once: the answer comes as an event, from the work item.
STDMETHODIMP FlacMediaSource::Stream::RequestSample(IUnknown* token) {
    // A refusal is only the return value, with no event. S_OK means queued: a request accepted
    // while paused is still dropped if Stop comes before the next Start.
    return source->AcceptRequest(token);
}
