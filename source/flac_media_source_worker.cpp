// FlacMediaSource's work item: carries out the queued operations one after the other,
// on a work-queue thread. The lock is held only to read and change the state: the
// supplier reads and seeks, and the events are queued, without it.
#include "flac_media_source.h"

#include "frame_sample.h"
#include "lock_guard.h"
#include "sample_clock.h"

namespace {

PROPVARIANT TimeValue(uint64_t time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = static_cast<LONGLONG>(time);
    return value;
}

// MESourceStarted or MESourceSeeked with the time asked for, and with the time the
// source actually starts at where that differs.
void QueueSourceStart(IMFMediaEventQueue* events, MediaEventType type, uint64_t asked, uint64_t actual) {
    const PROPVARIANT value = TimeValue(asked);
    com_ptr<IMFMediaEvent> event;
    HRESULT hr = MFCreateMediaEvent(type, GUID_NULL, S_OK, &value, event.put());
    if (SUCCEEDED(hr) && actual != asked) hr = event->SetUINT64(MF_EVENT_SOURCE_ACTUAL_START, actual);
    if (SUCCEEDED(hr)) events->QueueEvent(event.get());
}

}  // namespace

void FlacMediaSource::RunOperations(IMFAsyncResult*) {
    for (;;) {
        SourceOperation* operation = nullptr;
        {
            CriticalSectionGuard guard(lock);
            operation = pending.PopFront();  // Shutdown has emptied the list
            if (operation == nullptr) {
                workerQueued = false;
                return;
            }
        }
        switch (operation->kind) {
            case OperationKind::Start: RunStart(operation); break;
            case OperationKind::Pause: RunPause(operation); break;
            case OperationKind::Stop: RunStop(operation); break;
            case OperationKind::Sample: RunSample(operation); break;
        }
    }
}

FlacFrameSupplier* FlacMediaSource::BorrowSupplier() {
    if (state == State::ShutDown || supplier == nullptr) return nullptr;
    supplierBorrowed = true;
    return supplier;
}

bool FlacMediaSource::ReturnSupplier() {
    FlacFrameSupplier* freed = nullptr;
    {
        CriticalSectionGuard guard(lock);
        supplierBorrowed = false;
        if (state != State::ShutDown) return true;
        freed = supplier;
        supplier = nullptr;
    }
    if (freed != nullptr) freed->Destroy();
    return false;
}

void FlacMediaSource::QueueStreamEvent(MediaEventType type, HRESULT status, const PROPVARIANT* value) {
    streamEvents->QueueEventParamVar(type, GUID_NULL, status, value);
}

void FlacMediaSource::QueueEndOfStream() {
    QueueStreamEvent(MEEndOfStream, S_OK, nullptr);
    events->QueueEventParamVar(MEEndOfPresentation, GUID_NULL, S_OK, nullptr);
}

// A start from stopped begins at the position asked for, or at 0; a start while
// started or paused seeks to the position asked for, or continues where the stream is.
void FlacMediaSource::RunStart(SourceOperation* operation) {
    const uint32_t rate = format.sampleRate;
    bool fromStopped = false;
    bool seek = false;
    uint64_t target = 0;
    FlacFrameSupplier* borrowed = nullptr;
    {
        CriticalSectionGuard guard(lock);
        fromStopped = delivered == State::Stopped;
        if (operation->hasPosition) {
            target = SampleAtTime(static_cast<uint64_t>(operation->position), rate);
        } else if (!fromStopped) {
            target = nextSample;
        }
        // A supplier that has given nothing yet stands at sample 0 already; one whose
        // last call failed stands nowhere, even for a start that continues.
        seek = (operation->hasPosition || fromStopped || repositionNeeded) && !(atStart && target == 0);
        if (seek) borrowed = BorrowSupplier();
    }
    if (seek && borrowed == nullptr) return OperationList::Free(operation);  // shut down
    HRESULT seekResult = S_OK;
    uint64_t frameStart = target;
    if (seek) {
        seekResult = borrowed->Seek(target, &frameStart);
        if (!ReturnSupplier()) return OperationList::Free(operation);
    }

    const bool selected = operation->streamSelected;
    const bool seeked = operation->hasPosition && !fromStopped;
    bool announce = false;
    uint64_t asked = 0;
    uint64_t actual = 0;
    SourceOperation* dropped = nullptr;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) {
            dropped = operation;
            operation = nullptr;
        } else {
            --restartsQueued;
            delivered = State::Started;
            if (seek) {
                // Only a seek that worked says where the frame starts.
                nextSample = seekResult == S_OK ? frameStart : target;
                atStart = seekResult == S_OK && frameStart == 0;
                repositionNeeded = FAILED(seekResult);
            }
            if (seek || fromStopped) discontinuity = true;
            announce = selected && !streamAnnounced;
            if (selected) streamAnnounced = true;
            streamActive = selected;
            // A start at or past the end leaves the supplier there: the next request
            // finds no frame and is answered with MEEndOfStream. A session that asks
            // for samples after its start (Wine's) misses an end sent before it asked.
            streamEnded = FAILED(seekResult);
            if (streamEnded && restartsQueued == 0) requestsEnded = true;
            asked = operation->hasPosition ? static_cast<uint64_t>(operation->position)
                                           : SampleTime(nextSample, rate);
            actual = seekResult == S_OK ? SampleTime(nextSample, rate) : asked;
            // Requests that met the pause are answered next, from the new position.
            if (selected) {
                pending.PrependAll(parked);
            } else {
                dropped = parked.TakeAll();
            }
        }
    }
    OperationList::Free(dropped);
    if (operation == nullptr) return;
    OperationList::Free(operation);

    if (selected)
        events->QueueEventParamUnk(announce ? MENewStream : MEUpdatedStream, GUID_NULL, S_OK,
                                   static_cast<IMFMediaStream*>(&stream));
    QueueSourceStart(events.get(), seeked ? MESourceSeeked : MESourceStarted, asked, actual);
    if (!selected) return;
    const PROPVARIANT value = TimeValue(asked);
    QueueStreamEvent(seeked ? MEStreamSeeked : MEStreamStarted, S_OK, &value);
    if (FAILED(seekResult)) QueueStreamEvent(MEError, seekResult, nullptr);
}

void FlacMediaSource::RunPause(SourceOperation* operation) {
    OperationList::Free(operation);
    bool active = false;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return;
        delivered = State::Paused;
        active = streamActive;
    }
    events->QueueEventParamVar(MESourcePaused, GUID_NULL, S_OK, nullptr);
    if (active) QueueStreamEvent(MEStreamPaused, S_OK, nullptr);
}

// Requests that met a pause are dropped; the next start without a position begins at 0.
void FlacMediaSource::RunStop(SourceOperation* operation) {
    OperationList::Free(operation);
    SourceOperation* dropped = nullptr;
    bool active = false;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return;
        --restartsQueued;
        delivered = State::Stopped;
        dropped = parked.TakeAll();
        streamEnded = false;
        active = streamActive;
    }
    OperationList::Free(dropped);
    events->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr);
    if (active) QueueStreamEvent(MEStreamStopped, S_OK, nullptr);
}

// One request: a sample of whole frames, or MEEndOfStream for the request that finds
// no more (then MEEndOfPresentation), or one MEError for a failed read. A request that
// meets a pause waits for the next start; one after the end is dropped.
void FlacMediaSource::RunSample(SourceOperation* operation) {
    FlacFrameSupplier* borrowed = nullptr;
    bool mark = false;
    {
        CriticalSectionGuard guard(lock);
        if (state != State::ShutDown && delivered == State::Paused) {
            parked.PushBack(operation);
            return;
        }
        if (delivered == State::Started && streamActive && !streamEnded) borrowed = BorrowSupplier();
        mark = discontinuity;
    }
    if (borrowed == nullptr) return OperationList::Free(operation);

    const uint32_t channels = format.channels != 0 ? format.channels : 1;
    FlacFrameRun run;
    HRESULT hr = borrowed->Next(kSamplePcmBytes / (2 * channels), &run);
    com_ptr<IMFSample> sample;
    if (hr == S_OK) hr = CreateFrameSample(run, format.sampleRate, mark, operation->token, sample.put());
    OperationList::Free(operation);
    if (!ReturnSupplier()) return;
    {
        CriticalSectionGuard guard(lock);
        if (state == State::ShutDown) return;
        atStart = false;
        if (hr == S_OK) {
            nextSample = run.firstSample + run.sampleCount;
            discontinuity = false;
        } else {
            streamEnded = true;
            if (restartsQueued == 0) requestsEnded = true;
            if (FAILED(hr)) repositionNeeded = true;
        }
    }
    if (hr == S_OK) {
        streamEvents->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.get());
    } else if (hr == S_FALSE) {
        QueueEndOfStream();
    } else {
        QueueStreamEvent(MEError, FAILED(hr) ? hr : E_UNEXPECTED, nullptr);
    }
}
