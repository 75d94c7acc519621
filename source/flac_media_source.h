// FlacMediaSource: the Media Foundation source of one FLAC stream, with its one audio
// stream, reading frames from a FlacFrameSupplier.
//
// - The stream lives inside the source and shares its reference count, so that the two
//   never hold each other: whoever holds either keeps both.
// - One lock guards the state. The calls check and change what they are asked
//   (docs/media_source.md) and queue an operation; one work item at a time carries the
//   operations out in order on the standard work queue: the supplier's reads and seeks
//   and the events, without the lock. Nothing reads in the caller of RequestSample.
// - Shutdown shuts both event queues down (which lets go of their subscribers), drops
//   the queued operations and frees the supplier (and with it the byte stream) now, or
//   when the work item that is using it comes back.
#pragma once

#include "platform_api.h"

#include "com_object.h"
#include "com_ptr.h"
#include "flac_frame_supplier.h"
#include "member_callback.h"
#include "source_operations.h"

class FlacMediaSource final : public ComObject<FlacMediaSource, IMFMediaSource> {
  public:
    static constexpr InterfaceEntry<FlacMediaSource> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<FlacMediaSource, IMFMediaSource>, false},
        {&IID_IMFMediaEventGenerator, InterfaceFace<FlacMediaSource, IMFMediaSource>, false},
        {&IID_IMFMediaSource, InterfaceFace<FlacMediaSource, IMFMediaSource>, false},
    };

    // The 16-bit PCM that the frames of one sample may decode to (more only for a
    // single frame), so that even float output fits one decoder output buffer.
    static constexpr uint32_t kSamplePcmBytes = 65536;

    // A source over an opened supplier, which it takes over (and destroys on failure);
    // fileSize is the byte stream's length or BYTE_STREAM_LENGTH_UNKNOWN.
    static HRESULT Create(FlacFrameSupplier* supplier, const FlacStreamFormat& format, uint64_t fileSize,
                          FlacMediaSource** source);

    // IMFMediaEventGenerator: the source's event queue.
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT* value) override;

    // IMFMediaSource
    STDMETHODIMP GetCharacteristics(DWORD* characteristics) override;
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** presentation) override;
    STDMETHODIMP Start(IMFPresentationDescriptor* presentation, const GUID* timeFormat,
                       const PROPVARIANT* startPosition) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Shutdown() override;

    FlacMediaSource();
    FlacMediaSource(const FlacMediaSource&) = delete;
    FlacMediaSource& operator=(const FlacMediaSource&) = delete;

  private:
    template <typename T>
    friend void HeapObjectDelete(T* object);
    ~FlacMediaSource();

    // The audio stream: a face of the source with its own event queue.
    class Stream final : public IMFMediaStream {
      public:
        explicit Stream(FlacMediaSource* source) : source(source) {}
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        STDMETHODIMP QueryInterface(REFIID iid, void** result) override;
        STDMETHODIMP_(ULONG) AddRef() override { return source->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return source->Release(); }

        STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
        STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
        STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
        STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                const PROPVARIANT* value) override;

        STDMETHODIMP GetMediaSource(IMFMediaSource** source) override;
        STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** descriptor) override;
        STDMETHODIMP RequestSample(IUnknown* token) override;

      private:
        FlacMediaSource* const source;
    };

    enum class State { Stopped, Started, Paused, ShutDown };

    // Control (flac_media_source_control.cpp).
    template <typename Refusal, typename Accepted>
    HRESULT Submit(SourceOperation* operation, Refusal refusal, Accepted accepted);
    HRESULT Schedule(SourceOperation* operation);  // the lock is held
    HRESULT AcceptRequest(IUnknown* token);

    // The work item (flac_media_source_worker.cpp): runs the queued operations.
    void RunOperations(IMFAsyncResult* result);
    void RunStart(SourceOperation* operation);
    void RunPause(SourceOperation* operation);
    void RunStop(SourceOperation* operation);
    void RunSample(SourceOperation* operation);
    // The supplier for a call outside the lock (null once shut down); the lock is held.
    FlacFrameSupplier* BorrowSupplier();
    // Ends the borrowing; false when the source shut down meanwhile (the supplier is
    // then freed here). The lock is not held.
    bool ReturnSupplier();
    void QueueStreamEvent(MediaEventType type, HRESULT status, const PROPVARIANT* value);
    void QueueEndOfStream();

    CRITICAL_SECTION lock;

    // Made by Create, fixed afterwards.
    FlacStreamFormat format;
    com_ptr<IMFMediaEventQueue> events;
    com_ptr<IMFMediaEventQueue> streamEvents;
    com_ptr<IMFPresentationDescriptor> presentation;
    com_ptr<IMFStreamDescriptor> streamDescriptor;
    Stream stream{this};
    MemberCallback<FlacMediaSource, &FlacMediaSource::RunOperations> worker{this};

    // What the calls have asked for, guarded by the lock: the state the next call meets.
    State state = State::Stopped;
    bool streamSelected = false;  // by the last Start
    bool requestsEnded = false;   // the stream found its end or failed: requests answer
                                  // MF_E_END_OF_STREAM until the next Start or Stop
    uint32_t restartsQueued = 0;  // Start and Stop operations not carried out yet
    OperationList pending;        // accepted operations, in order
    bool workerQueued = false;    // a work item for them is queued or running

    // Where the delivery stands, guarded by the lock, changed by the work item.
    FlacFrameSupplier* supplier = nullptr;
    bool supplierBorrowed = false;
    State delivered = State::Stopped;
    OperationList parked;           // requests that met a pause, answered after the next start
    uint64_t nextSample = 0;        // the first sample of the next run
    bool atStart = true;            // the supplier stands at the first frame, nothing read
    bool streamActive = false;      // selected by the last start carried out
    bool streamAnnounced = false;   // MENewStream has been sent
    bool discontinuity = false;     // the next sample follows a start or a seek
    bool streamEnded = false;       // MEEndOfStream or MEError sent since that start
    bool repositionNeeded = false;  // a supplier call failed: its position is undefined
};
