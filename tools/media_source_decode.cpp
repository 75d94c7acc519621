#include "media_source_decode.h"

#include <atomic>
#include <cstdint>

#include "cli_failure.h"
#include "com_ptr.h"
#include "completion_event.h"
#include "hresult_text.h"
#include "sample_clock.h"
#include "sample_range_sink.h"
#include "transform_streaming.h"

namespace {

// The open's callback: EndCreateObject inside Invoke, where the handler's contract puts
// it, then the event that the waiting caller wakes on.
class OpenCallback final : public IMFAsyncCallback {
  public:
    static com_ptr<OpenCallback> Make(IMFByteStreamHandler* handler) {
        com_ptr<OpenCallback> callback;
        callback.attach(new OpenCallback(handler));
        return callback;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMFAsyncCallback)) {
            *object = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
        status_ = handler_->EndCreateObject(result, &type, object_.put());
        if (SUCCEEDED(status_) && (type != MF_OBJECT_MEDIASOURCE || !object_)) status_ = E_UNEXPECTED;
        done_.Set();
        return S_OK;
    }

    // Waits for the open to complete: its status, and on success the source.
    HRESULT Wait(com_ptr<IMFMediaSource>* source) {
        done_.Wait();
        if (FAILED(status_)) return status_;
        return object_->QueryInterface(IID_IMFMediaSource, source->put_void());
    }

  private:
    explicit OpenCallback(IMFByteStreamHandler* handler) { handler_ = handler; }
    ~OpenCallback() = default;

    com_ptr<IMFByteStreamHandler> handler_;
    std::atomic<ULONG> references_{1};
    CompletionEvent done_;
    HRESULT status_ = E_UNEXPECTED;
    com_ptr<IUnknown> object_;
};

// Shuts the source down on every way out: its queues let their events go, and it lets
// go of the byte stream.
class SourceShutdown {
  public:
    explicit SourceShutdown(IMFMediaSource* source) : source_(source) {}
    ~SourceShutdown() { source_->Shutdown(); }
    SourceShutdown(const SourceShutdown&) = delete;
    SourceShutdown& operator=(const SourceShutdown&) = delete;

  private:
    IMFMediaSource* source_;
};

// The next event of a generator, waiting for it; a failure status fails the decode.
com_ptr<IMFMediaEvent> NextEvent(IMFMediaEventGenerator* generator, const std::string& name) {
    com_ptr<IMFMediaEvent> event;
    CheckHresult(generator->GetEvent(0, event.put()), "IMFMediaEventGenerator::GetEvent");
    HRESULT status = S_OK;
    CheckHresult(event->GetStatus(&status), "IMFMediaEvent::GetStatus");
    if (FAILED(status)) {
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot read " + name + ": the media source failed with " +
                                                 HresultText(status));
    }
    return event;
}

MediaEventType TypeOf(IMFMediaEvent* event) {
    MediaEventType type = MEUnknown;
    CheckHresult(event->GetType(&type), "IMFMediaEvent::GetType");
    return type;
}

// The object an event carries (MENewStream's stream, MEMediaSample's sample).
template <typename Interface>
com_ptr<Interface> ObjectOf(IMFMediaEvent* event, REFIID iid, const char* what) {
    PROPVARIANT value;
    PropVariantInit(&value);
    CheckHresult(event->GetValue(&value), "IMFMediaEvent::GetValue");
    com_ptr<Interface> object;
    const HRESULT hr = value.vt == VT_UNKNOWN && value.punkVal != nullptr
                           ? value.punkVal->QueryInterface(iid, object.put_void())
                           : E_UNEXPECTED;
    PropVariantClear(&value);
    CheckHresult(hr, what);
    return object;
}

com_ptr<IMFMediaSource> OpenSource(IMFByteStreamHandler* handler, const std::wstring& path) {
    com_ptr<IMFByteStream> bytes;
    CheckHresult(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                              path.c_str(), bytes.put()),
                 "MFCreateFile");
    com_ptr<OpenCallback> callback = OpenCallback::Make(handler);
    CheckHresult(handler->BeginCreateObject(bytes.get(), path.c_str(),
                                            MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_READ, nullptr,
                                            nullptr, callback.get(), nullptr),
                 "IMFByteStreamHandler::BeginCreateObject");
    com_ptr<IMFMediaSource> source;
    const HRESULT hr = callback->Wait(&source);
    if (hr == MF_E_UNSUPPORTED_BYTESTREAM_TYPE) return nullptr;
    CheckHresult(hr, "IMFByteStreamHandler::EndCreateObject");
    return source;
}

// The media type of the presentation's one stream, selected: the decoder's input type.
com_ptr<IMFMediaType> StreamType(IMFPresentationDescriptor* presentation) {
    BOOL selected = FALSE;
    com_ptr<IMFStreamDescriptor> descriptor;
    CheckHresult(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.put()),
                 "IMFPresentationDescriptor::GetStreamDescriptorByIndex");
    if (!selected)
        CheckHresult(presentation->SelectStream(0), "IMFPresentationDescriptor::SelectStream");
    com_ptr<IMFMediaTypeHandler> types;
    CheckHresult(descriptor->GetMediaTypeHandler(types.put()),
                 "IMFStreamDescriptor::GetMediaTypeHandler");
    com_ptr<IMFMediaType> type;
    CheckHresult(types->GetCurrentMediaType(type.put()), "IMFMediaTypeHandler::GetCurrentMediaType");
    return type;
}

}  // namespace

bool RunSourceDecode(IMFByteStreamHandler* handler, IMFTransform* transform, const std::wstring& path,
                     const std::string& name, uint64_t start, const PcmLayout& layout, PcmSink& sink,
                     const std::function<bool()>& stop, std::vector<std::string>& warnings) {
    com_ptr<IMFMediaSource> source = OpenSource(handler, path);
    if (!source) return false;
    SourceShutdown shutdown(source.get());

    com_ptr<IMFPresentationDescriptor> presentation;
    CheckHresult(source->CreatePresentationDescriptor(presentation.put()),
                 "IMFMediaSource::CreatePresentationDescriptor");
    com_ptr<IMFMediaType> type = StreamType(presentation.get());
    CheckHresult(transform->SetInputType(0, type.get(), 0), "IMFTransform::SetInputType");
    UINT32 rate = 0;
    CheckHresult(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate), "the stream's sample rate");
    if (rate == 0) CheckHresult(E_UNEXPECTED, "the stream's sample rate");

    // From the first sample, no position: the source plays from its start.
    PROPVARIANT position;
    PropVariantInit(&position);
    if (start != 0) {
        position.vt = VT_I8;
        // A start whose time a VT_I8 cannot hold lies past the end of any stream: the
        // latest time asks the source for that.
        constexpr uint64_t kLatest = static_cast<uint64_t>(INT64_MAX);
        const bool fits = start / rate < kLatest / CLOCK_UNITS_PER_SECOND;
        position.hVal.QuadPart = static_cast<LONGLONG>(fits ? SampleTime(start, rate) : kLatest);
    }
    CheckHresult(source->Start(presentation.get(), &GUID_NULL, &position), "IMFMediaSource::Start");

    // The source announces its stream, then says where it started: at the frame that
    // holds the position, which may begin before it.
    com_ptr<IMFMediaStream> stream;
    uint64_t firstSample = 0;
    for (;;) {
        com_ptr<IMFMediaEvent> event = NextEvent(source.get(), name);
        const MediaEventType eventType = TypeOf(event.get());
        if (eventType == MENewStream || eventType == MEUpdatedStream) {
            stream = ObjectOf<IMFMediaStream>(event.get(), IID_IMFMediaStream, "the source's stream");
        } else if (eventType == MESourceStarted) {
            UINT64 actual = static_cast<UINT64>(position.hVal.QuadPart);
            event->GetUINT64(MF_EVENT_SOURCE_ACTUAL_START, &actual);
            firstSample = SampleAtTime(actual, rate);
            break;
        }
    }
    if (!stream) CheckHresult(E_UNEXPECTED, "the source's stream");
    if (firstSample > start) {
        throw CliFailure(EXIT_USAGE_FAILURE, "the media source of " + name + " started at sample " +
                                                 std::to_string(firstSample) + ", after sample " +
                                                 std::to_string(start));
    }

    SampleRangeSink lead(sink, layout.FrameBytes(), start - firstSample, SampleRangeSink::UNLIMITED);
    TransformStreaming driver(transform, layout, lead, warnings);
    for (bool ended = false; !ended && !stop();) {
        // After the stream has found its end (a start past it, too), requests answer
        // MF_E_END_OF_STREAM and the end's event is on its way.
        const HRESULT requested = stream->RequestSample(nullptr);
        if (requested != MF_E_END_OF_STREAM) CheckHresult(requested, "IMFMediaStream::RequestSample");
        // The answer: a sample, the end, or a failure (NextEvent throws); the stream's
        // other events (its start) pass.
        for (;;) {
            com_ptr<IMFMediaEvent> event = NextEvent(stream.get(), name);
            const MediaEventType eventType = TypeOf(event.get());
            if (eventType == MEMediaSample) {
                driver.Feed(
                    ObjectOf<IMFSample>(event.get(), IID_IMFSample, "the stream's sample").get());
                break;
            }
            if (eventType == MEEndOfStream) {
                ended = true;
                break;
            }
            if (eventType == MEError) CheckHresult(E_FAIL, "the media stream");
        }
    }
    driver.Finish();
    return true;
}
