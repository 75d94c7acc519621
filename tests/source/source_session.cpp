/*
 * Opens a media source through the byte-stream handler, drives it, and turns its queued events
 * into plain values that tests can compare. Work runs on the platform's work queue, so a session
 * lets the queue come to rest before it takes events; what a call caused has then arrived. A
 * session learns its stream from MENewStream, so SourceEvents has to run after the first start
 * before Request or StreamEvents can reach the stream. The fixture compares object counts around
 * each test, so that a leaked reference shows up in the test that leaked it.
 */
#include "source_session.h"

#include "flac_byte_stream_handler.h"
#include "module_object_count.h"
#include "runtime_class.h"

void SourceTest::SetUp() {
    PlatformFaultsReset();
    // A count other than zero comes from something before this test, so the test stops here
    // instead of being blamed for it.
    ASSERT_EQ(ModuleObjectCountGet(), 0);
    // The platform's count need not be zero at this point; it is kept as the baseline for
    // TearDown.
    liveObjects_ = PlatformLiveObjectCount();
}

void SourceTest::TearDown() {
    // Queued work can still hold references, so the queue must be at rest before the objects are
    // counted.
    Settle();
    PlatformFaultsReset();
    EXPECT_EQ(ModuleObjectCountGet(), 0) << "a handler, source or open outlived its test";
    EXPECT_EQ(PlatformLiveObjectCount(), liveObjects_) << "platform objects leaked";
}

void Settle() { ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000)) << "the work queue did not come to rest"; }

std::vector<SourceEvent> TakeEvents(IMFMediaEventGenerator* generator) {
    std::vector<SourceEvent> events;
    for (;;) {
        com_ptr<IMFMediaEvent> event;
        // Any result but S_OK ends the list: an empty queue, but also a generator that has been
        // shut down, which therefore reads as having no events.
        if (generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()) != S_OK) return events;
        SourceEvent taken;
        event->GetType(&taken.type);
        event->GetStatus(&taken.status);
        PROPVARIANT value;
        PropVariantInit(&value);
        event->GetValue(&value);
        if (value.vt == VT_I8) taken.time = value.hVal.QuadPart;
        // The object has to be taken before PropVariantClear, which releases the reference that
        // the variant holds.
        if (value.vt == VT_UNKNOWN) taken.object = value.punkVal;
        PropVariantClear(&value);
        taken.hasActualStart =
            SUCCEEDED(event->GetUINT64(MF_EVENT_SOURCE_ACTUAL_START, &taken.actualStart));
        events.push_back(std::move(taken));
    }
}

DeliveredSample Delivered(const SourceEvent& event) {
    DeliveredSample delivered;
    com_ptr<IMFSample> sample;
    // After the recorded failure the caller gets the defaults, times of -1 and no bytes, so a loop
    // over several events can go on.
    if (event.type != MEMediaSample || !event.object ||
        FAILED(event.object->QueryInterface(IID_IMFSample, sample.put_void()))) {
        ADD_FAILURE() << NameOf(event.type) << " carries no sample";
        return delivered;
    }
    sample->GetSampleTime(&delivered.time);
    sample->GetSampleDuration(&delivered.duration);
    com_ptr<IMFMediaBuffer> buffer;
    // A sample may consist of several buffers; the contiguous one has all the bytes in one block.
    // They are copied because the pointer is valid only until Unlock.
    if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.put()))) {
        BYTE* data = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
            delivered.bytes.assign(data, data + length);
            buffer->Unlock();
        }
    }
    UINT32 flag = 0;
    // GetUINT32 fails when the attribute is not set, so a missing flag reads as false, just like a
    // stored 0.
    delivered.discontinuity =
        SUCCEEDED(sample->GetUINT32(MFSampleExtension_Discontinuity, &flag)) && flag;
    flag = 0;
    delivered.cleanPoint = SUCCEEDED(sample->GetUINT32(MFSampleExtension_CleanPoint, &flag)) && flag;
    sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, delivered.token.put_void());
    return delivered;
}

std::vector<MediaEventType> TypesOf(const std::vector<SourceEvent>& events) {
    std::vector<MediaEventType> types;
    for (const SourceEvent& event : events) types.push_back(event.type);
    return types;
}

std::string NameOf(MediaEventType type) {
    switch (type) {
        case MEError: return "MEError";
        case MESourceStarted: return "MESourceStarted";
        case MEStreamStarted: return "MEStreamStarted";
        case MESourceSeeked: return "MESourceSeeked";
        case MEStreamSeeked: return "MEStreamSeeked";
        case MENewStream: return "MENewStream";
        case MEUpdatedStream: return "MEUpdatedStream";
        case MESourceStopped: return "MESourceStopped";
        case MEStreamStopped: return "MEStreamStopped";
        case MESourcePaused: return "MESourcePaused";
        case MEStreamPaused: return "MEStreamPaused";
        case MEEndOfPresentation: return "MEEndOfPresentation";
        case MEEndOfStream: return "MEEndOfStream";
        case MEMediaSample: return "MEMediaSample";
        default: return "event " + std::to_string(type);
    }
}

com_ptr<IMFByteStream> MemoryStream(const std::vector<uint8_t>& bytes, DWORD capabilities) {
    com_ptr<IMFByteStream> stream;
    EXPECT_EQ(PlatformCreateMemoryByteStream(bytes.data(), bytes.size(), capabilities, stream.put()),
              S_OK);
    return stream;
}

Opened OpenThroughHandler(IMFByteStream* stream) {
    Opened opened;
    com_ptr<IMFByteStreamHandler> handler;
    opened.status = RuntimeObjectCreateAs<CFlacByteStreamHandler>(handler.put());
    if (FAILED(opened.status)) return opened;
    // The callback writes to this function's locals by reference, so it has to be finished before
    // the function returns; the wait and Settle below serve that.
    com_ptr<CallbackProbe> probe = CallbackProbe::Make([&](IMFAsyncResult* result) {
        com_ptr<IUnknown> object;
        opened.status = handler->EndCreateObject(result, &opened.type, object.put());
        if (object) {
            EXPECT_EQ(object->QueryInterface(IID_IMFMediaSource, opened.source.put_void()), S_OK);
        }
    });
    const HRESULT begun = handler->BeginCreateObject(stream, L"test.flac", MF_RESOLUTION_MEDIASOURCE,
                                                     nullptr, nullptr, probe.get(), nullptr);
    // When the begin call fails there is no callback to wait for, so its HRESULT becomes the
    // status.
    if (FAILED(begun)) {
        opened.status = begun;
        return opened;
    }
    EXPECT_TRUE(probe->WaitFor(1));
    Settle();
    probe->Forget();
    return opened;
}

PROPVARIANT EmptyPosition() {
    PROPVARIANT position;
    PropVariantInit(&position);
    return position;
}

PROPVARIANT TimePosition(LONGLONG time) {
    PROPVARIANT position = EmptyPosition();
    position.vt = VT_I8;
    position.hVal.QuadPart = time;
    return position;
}

SourceSession::SourceSession(com_ptr<IMFMediaSource> source) : source_(std::move(source)) {
    // A null source is accepted, so that a test can check source() after a failed open. The start
    // calls do need a source.
    if (source_) {
        EXPECT_EQ(source_->CreatePresentationDescriptor(presentation_.put()), S_OK);
    }
}

SourceSession::~SourceSession() {
    // After LetGo source_ is empty and no Shutdown is made here.
    if (source_) source_->Shutdown();
}

void SourceSession::LetGo() {
    stream_.reset();
    presentation_.reset();
    source_.reset();
}

HRESULT SourceSession::StartEmpty() {
    const PROPVARIANT position = EmptyPosition();
    // An empty position means the current one: the beginning on a new source, the end of the last
    // delivered sample on one that is playing or paused.
    return source_->Start(presentation_.get(), nullptr, &position);
}

HRESULT SourceSession::StartAt(LONGLONG time) {
    const PROPVARIANT position = TimePosition(time);
    // GUID_NULL names the default time format of 100 ns units, as the null pointer in StartEmpty
    // does.
    return source_->Start(presentation_.get(), &GUID_NULL, &position);
}

HRESULT SourceSession::Request(IUnknown* token) {
    return stream_ ? stream_->RequestSample(token) : E_UNEXPECTED;
}

std::vector<SourceEvent> SourceSession::RequestUntilEnd(size_t limit) {
    std::vector<SourceEvent> answers;
    for (size_t i = 0; i < limit; ++i) {
        const HRESULT hr = Request();
        if (hr != S_OK) {
            ADD_FAILURE() << "RequestSample answered " << std::hex << hr;
            break;
        }
        std::vector<SourceEvent> events = StreamEvents();
        if (events.size() != 1) {
            ADD_FAILURE() << events.size() << " events answered one request";
            break;
        }
        // Added before the type is looked at, so the last entry tells whether MEEndOfStream or
        // MEError ended the run.
        answers.push_back(events[0]);
        if (events[0].type != MEMediaSample) break;
    }
    return answers;
}

std::vector<SourceEvent> SourceSession::SourceEvents() {
    Settle();
    std::vector<SourceEvent> events = TakeEvents(source_.get());
    for (const SourceEvent& event : events) {
        // Only MENewStream sets stream_. The MEUpdatedStream of a later start leaves the session
        // with the stream it already has.
        if (event.type == MENewStream && event.object) {
            EXPECT_EQ(event.object->QueryInterface(IID_IMFMediaStream, stream_.put_void()), S_OK);
        }
    }
    return events;
}

std::vector<SourceEvent> SourceSession::StreamEvents() {
    Settle();
    // Before the announcement the list is simply empty, which is what a row such as Fresh with
    // Stop compares with.
    return stream_ ? TakeEvents(stream_.get()) : std::vector<SourceEvent>();
}
