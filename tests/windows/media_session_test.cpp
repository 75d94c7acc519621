// Test bench files played by the platform's own media session, as an app plays them: the
// source made by the DLL's byte-stream handler, the decoder registered locally
// (MFTRegisterLocal, as MediaExtensionManager registers an app's decoder) and found by
// the session's topology loader, and a sample grabber sink that takes 16-bit PCM of the
// stream's rate and channels. Each file plays from its start to MESessionEnded: the PCM
// must have the MANIFEST's s16_md5 and length and run on without a gap in time. Then,
// after a Stop, it plays from a position in its middle: what comes must be the whole
// decode's PCM from the frame that holds the position, stamped with that frame's time;
// from a position past the end nothing plays and the session ends. Every wait has a
// time limit, so that a hang fails the program instead of wedging it.
//   media_session_test <kestrelvine.dll> <test bench directory>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "component.h"
#include "flac_frames.h"
#include "handler_open.h"
#include "harness.h"
#include "md5.h"
#include "media_types.h"

namespace {

constexpr DWORD OPEN_TIMEOUT_MS = 10000;
// The grabber ignores the clock, so a file plays in well under a second; an event that
// takes longer than this is a hang (short enough that a session that hangs on every file
// still ends the program within CTest's limit).
constexpr DWORD SESSION_TIMEOUT_MS = 20000;
constexpr uint64_t UNITS_PER_SECOND = 10000000;

// t(n) = floor(n * 10^7 / rate): when stream sample n starts, in 100-ns units (the test
// bench's lengths keep the product far inside 64 bits).
LONGLONG TimeOfSample(uint64_t sample, uint32_t rate) {
    return static_cast<LONGLONG>(sample * UNITS_PER_SECOND / rate);
}

// The sample n with t(n) == time, if there is one: the least n with n * 10^7 / rate >= time.
uint64_t SampleStartingAt(LONGLONG time, uint32_t rate) {
    return (static_cast<uint64_t>(time) * rate + UNITS_PER_SECOND - 1) / UNITS_PER_SECOND;
}

std::string Md5Of(const std::vector<uint8_t>& bytes) {
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return Md5ToHex(md5.Finish());
}

// The reference count of the harness's own COM objects, which live on the heap: the
// platform lets go of them in its own time.
template <typename Interface>
class HeapObject : public Interface {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

  protected:
    virtual ~HeapObject() = default;

    // QueryInterface over IUnknown and the faces given.
    HRESULT Answer(REFIID iid, void** result, std::initializer_list<const IID*> faces) {
        if (result == nullptr) return E_POINTER;
        for (const IID* face : faces) {
            if (iid == *face || iid == IID_IUnknown) {
                *result = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }

  private:
    LONG references_ = 1;
};

// The class factory given to MFTRegisterLocal: each instance is a decoder activated as
// the runtime class "Kestrelvine.Kestrelvine" through the DLL's activation factory.
class DecoderFactory final : public HeapObject<IClassFactory> {
  public:
    explicit DecoderFactory(const Component& component) : component_(component) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        return Answer(iid, result, {&IID_IClassFactory});
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) override {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        com_ptr<IMFTransform> transform;
        const HRESULT hr = ActivateClass(component_, KESTRELVINE_CLASS_ID, KESTRELVINE_CLASS_ID_LENGTH,
                                         IID_IMFTransform, transform.put_void());
        if (FAILED(hr)) return hr;
        InterlockedIncrement(&created_);
        return transform->QueryInterface(iid, result);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    // How many decoders the platform has made through this factory.
    LONG Created() const { return InterlockedCompareExchange(const_cast<LONG*>(&created_), 0, 0); }

  private:
    const Component& component_;
    LONG created_ = 0;
};

// What the grabber rendered since the last Take.
struct Grabbed {
    std::vector<uint8_t> pcm;
    LONGLONG firstTime = -1;
    int samples = 0;
    int gaps = 0;  // samples whose time is not the previous one's time plus its duration
};

// The sample grabber sink's callback: gathers the PCM of the samples the sink renders,
// on the platform's threads.
class Grabber final : public HeapObject<IMFSampleGrabberSinkCallback> {
  public:
    Grabber() { InitializeCriticalSection(&lock_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
        return Answer(iid, result, {&IID_IMFClockStateSink, &IID_IMFSampleGrabberSinkCallback});
    }
    HRESULT STDMETHODCALLTYPE OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockStop(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockPause(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockRestart(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockSetRate(MFTIME, float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSetPresentationClock(IMFPresentationClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShutdown() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProcessSample(REFGUID, DWORD, LONGLONG time, LONGLONG duration,
                                              const BYTE* bytes, DWORD size) override {
        EnterCriticalSection(&lock_);
        if (grabbed_.samples == 0) grabbed_.firstTime = time;
        if (grabbed_.samples != 0 && time != nextTime_) ++grabbed_.gaps;
        nextTime_ = time + duration;
        ++grabbed_.samples;
        grabbed_.pcm.insert(grabbed_.pcm.end(), bytes, bytes + size);
        LeaveCriticalSection(&lock_);
        return S_OK;
    }

    Grabbed Take() {
        EnterCriticalSection(&lock_);
        Grabbed taken = std::move(grabbed_);
        grabbed_ = Grabbed{};
        LeaveCriticalSection(&lock_);
        return taken;
    }

  private:
    ~Grabber() override { DeleteCriticalSection(&lock_); }

    CRITICAL_SECTION lock_;
    Grabbed grabbed_;
    LONGLONG nextTime_ = 0;
};

// Takes the session's events until one of type `wanted`; false, with a failed check,
// when an event before it carries a failure or the time runs out.
bool AwaitSessionEvent(IMFMediaSession* session, MediaEventType wanted, const char* name) {
    const DWORD start = GetTickCount();
    for (;;) {
        com_ptr<IMFMediaEvent> event;
        const HRESULT hr = session->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            if (GetTickCount() - start > SESSION_TIMEOUT_MS) {
                return harness::Check(false, (std::string("no ") + name + " in time").c_str(), __FILE__,
                                      __LINE__);
            }
            Sleep(1);
            continue;
        }
        if (!CHECK_HR(S_OK, hr)) return false;
        MediaEventType type = MEUnknown;
        HRESULT status = E_FAIL;
        event->GetType(&type);
        event->GetStatus(&status);
        if (FAILED(status)) {
            const std::string what =
                "session event " + std::to_string(type) + " while waiting for " + name;
            return harness::CheckHr(S_OK, status, what.c_str(), __FILE__, __LINE__);
        }
        if (type == wanted) return true;
    }
}

// Opens the file through the handler as the source resolver would (which Wine cannot do
// for a locally registered handler): BeginCreateObject over a file byte stream, and
// EndCreateObject in the callback.
com_ptr<IMFMediaSource> OpenSource(IMFByteStreamHandler* handler, const std::string& path) {
    const std::wstring url(path.begin(), path.end());
    com_ptr<IMFByteStream> stream;
    com_ptr<IMFMediaSource> source;
    if (!CHECK_HR(S_OK, MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST,
                                     MF_FILEFLAGS_NONE, url.c_str(), stream.put())))
        return source;
    com_ptr<HandlerOpen> open = HandlerOpen::Make(handler);
    com_ptr<IUnknown> cookie;
    if (!CHECK_HR(S_OK, handler->BeginCreateObject(stream.get(), url.c_str(), MF_RESOLUTION_MEDIASOURCE,
                                                   nullptr, cookie.put(), open.get(), nullptr)) ||
        !CHECK(open->Wait(OPEN_TIMEOUT_MS)) || !CHECK_HR(S_OK, open->ended) ||
        !CHECK(open->type == MF_OBJECT_MEDIASOURCE))
        return source;
    CHECK_HR(S_OK, open->object->QueryInterface(IID_IMFMediaSource, source.put_void()));
    open->object.reset();
    return source;
}

// 16-bit PCM of the stream's rate and channels, as an app asks the grabber for it.
com_ptr<IMFMediaType> PcmType(UINT32 channels, UINT32 rate) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(channels);
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = static_cast<WORD>(channels * 2);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    return TypeFromWaveFormat(wave, sizeof wave);
}

// The source's stream to the sink: the decoder between them is the topology loader's
// to find.
com_ptr<IMFTopology> PlaybackTopology(IMFMediaSource* source, IMFPresentationDescriptor* presentation,
                                      IMFStreamDescriptor* stream, IMFActivate* sink) {
    com_ptr<IMFTopology> topology;
    com_ptr<IMFTopologyNode> sourceNode, outputNode;
    if (FAILED(MFCreateTopology(topology.put())) ||
        FAILED(MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, sourceNode.put())) ||
        FAILED(sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source)) ||
        FAILED(sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation)) ||
        FAILED(sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream)) ||
        FAILED(MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, outputNode.put())) ||
        FAILED(outputNode->SetObject(sink)) || FAILED(topology->AddNode(sourceNode.get())) ||
        FAILED(topology->AddNode(outputNode.get())) ||
        FAILED(sourceNode->ConnectOutput(0, outputNode.get(), 0))) {
        harness::Fatal("cannot build the playback topology");
    }
    return topology;
}

// How many transforms the topology that the session resolved has: the decoder alone
// where it gives the sink's type itself.
int TransformNodes(IMFMediaSession* session) {
    com_ptr<IMFTopology> full;
    WORD count = 0;
    int transforms = 0;
    if (!CHECK_HR(S_OK, session->GetFullTopology(MFSESSION_GETFULLTOPOLOGY_CURRENT, 0, full.put())) ||
        !CHECK_HR(S_OK, full->GetNodeCount(&count)))
        return -1;
    for (WORD i = 0; i < count; ++i) {
        com_ptr<IMFTopologyNode> node;
        MF_TOPOLOGY_TYPE type = MF_TOPOLOGY_MAX;
        if (SUCCEEDED(full->GetNode(i, node.put())) && SUCCEEDED(node->GetNodeType(&type)) &&
            type == MF_TOPOLOGY_TRANSFORM_NODE)
            ++transforms;
    }
    return transforms;
}

// Starts the session at the position and takes what the grabber renders up to
// MESessionEnded; false when the session fails or hangs.
bool PlayToEnd(IMFMediaSession* session, Grabber* grabber, const PROPVARIANT& position,
               Grabbed* grabbed) {
    if (!CHECK_HR(S_OK, session->Start(&GUID_NULL, &position)) ||
        !AwaitSessionEvent(session, MESessionStarted, "MESessionStarted") ||
        !AwaitSessionEvent(session, MESessionEnded, "MESessionEnded"))
        return false;
    *grabbed = grabber->Take();
    return true;
}

// The largest block size STREAMINFO allows: how far before a position the frame that
// holds it may start.
uint32_t MaximumBlockSize(const std::string& path) {
    const std::vector<uint8_t> streamInfo = StreamInfoBytes(path);
    if (streamInfo.size() < 4) harness::Fatal("no STREAMINFO in " + path);
    return static_cast<uint32_t>(streamInfo[2]) << 8 | streamInfo[3];
}

// One file through one session: the whole stream, then after a Stop from a position in
// its middle, and after another from a position past its end.
void Play(IMFByteStreamHandler* handler, const DecoderFactory& decoders, const std::string& bench,
          const testbench::Entry& entry) {
    harness::SetCase(entry.path);
    const std::string path = bench + "/" + entry.path;
    com_ptr<IMFMediaSource> source = OpenSource(handler, path);
    if (!source) return;
    com_ptr<IMFPresentationDescriptor> presentation;
    com_ptr<IMFStreamDescriptor> stream;
    com_ptr<IMFMediaTypeHandler> types;
    com_ptr<IMFMediaType> type;
    BOOL selected = FALSE;
    UINT32 channels = 0, rate = 0;
    if (!CHECK_HR(S_OK, source->CreatePresentationDescriptor(presentation.put())) ||
        !CHECK_HR(S_OK, presentation->GetStreamDescriptorByIndex(0, &selected, stream.put())) ||
        !CHECK_HR(S_OK, stream->GetMediaTypeHandler(types.put())) ||
        !CHECK_HR(S_OK, types->GetCurrentMediaType(type.put())) ||
        !CHECK_HR(S_OK, type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
        !CHECK_HR(S_OK, type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
        !CHECK(channels == entry.channels && rate == entry.sampleRate)) {
        source->Shutdown();
        return;
    }

    com_ptr<Grabber> grabber;
    grabber.attach(new Grabber);
    com_ptr<IMFActivate> sink;
    com_ptr<IMFMediaSession> session;
    if (!CHECK_HR(S_OK, MFCreateSampleGrabberSinkActivate(PcmType(channels, rate).get(), grabber.get(),
                                                          sink.put())) ||
        !CHECK_HR(S_OK, sink->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE)) ||
        !CHECK_HR(S_OK, MFCreateMediaSession(nullptr, session.put()))) {
        source->Shutdown();
        return;
    }
    const LONG decodersBefore = decoders.Created();
    const com_ptr<IMFTopology> topology =
        PlaybackTopology(source.get(), presentation.get(), stream.get(), sink.get());
    if (CHECK_HR(S_OK, session->SetTopology(0, topology.get())) &&
        AwaitSessionEvent(session.get(), MESessionTopologySet, "MESessionTopologySet")) {
        PROPVARIANT fromStart;
        PropVariantInit(&fromStart);
        Grabbed whole;
        if (PlayToEnd(session.get(), grabber.get(), fromStart, &whole)) {
            CHECK(decoders.Created() > decodersBefore);  // the loader took the registered decoder
            CHECK(TransformNodes(session.get()) == 1);
            CHECK(whole.firstTime == 0);
            CHECK(whole.gaps == 0);
            CHECK(whole.pcm.size() == entry.s16Bytes);
            CHECK(Md5Of(whole.pcm) == entry.s16Md5);
        }

        // The session seeks only from stopped. A position inside sample `target`, 40% in.
        const uint64_t target = entry.totalSamples * 2 / 5;
        PROPVARIANT position;
        PropVariantInit(&position);
        position.vt = VT_I8;
        position.hVal.QuadPart = TimeOfSample(target, rate) + 1;
        Grabbed part;
        if (CHECK_HR(S_OK, session->Stop()) &&
            AwaitSessionEvent(session.get(), MESessionStopped, "MESessionStopped") &&
            PlayToEnd(session.get(), grabber.get(), position, &part) && CHECK(part.samples > 0)) {
            const uint64_t first = SampleStartingAt(part.firstTime, rate);
            const std::size_t offset = static_cast<std::size_t>(first) * channels * 2;
            CHECK(TimeOfSample(first, rate) == part.firstTime);
            CHECK(first <= target && target - first < MaximumBlockSize(path));
            CHECK(part.gaps == 0);
            CHECK(offset <= whole.pcm.size() && part.pcm.size() == whole.pcm.size() - offset &&
                  std::memcmp(part.pcm.data(), whole.pcm.data() + offset, part.pcm.size()) == 0);
        }

        // A position past the end: the session ends at once, and nothing plays.
        position.hVal.QuadPart = TimeOfSample(entry.totalSamples, rate) + UNITS_PER_SECOND;
        Grabbed none;
        if (CHECK_HR(S_OK, session->Stop()) &&
            AwaitSessionEvent(session.get(), MESessionStopped, "MESessionStopped") &&
            PlayToEnd(session.get(), grabber.get(), position, &none))
            CHECK(none.samples == 0);
    }
    CHECK_HR(S_OK, session->Close());
    AwaitSessionEvent(session.get(), MESessionClosed, "MESessionClosed");
    CHECK_HR(S_OK, session->Shutdown());
    CHECK_HR(S_OK, source->Shutdown());
}

// The registration as MediaExtensionManager.RegisterAudioDecoder makes it: FLAC in, PCM
// or float out.
const MFT_REGISTER_TYPE_INFO DECODER_INPUT = {MFMediaType_Audio, FLAC_SUBFORMAT};
const MFT_REGISTER_TYPE_INFO DECODER_OUTPUTS[] = {{MFMediaType_Audio, MFAudioFormat_PCM},
                                                  {MFMediaType_Audio, MFAudioFormat_Float}};

// The platform's enumeration of audio decoders for FLAC input lists the registration,
// and its activate makes a decoder through the factory.
void RegistrationFound(const DecoderFactory& decoders) {
    harness::SetCase("MFTEnumEx");
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    if (!CHECK_HR(S_OK,
                  MFTEnumEx(MFT_CATEGORY_AUDIO_DECODER, MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SYNCMFT,
                            &DECODER_INPUT, &DECODER_OUTPUTS[0], &activates, &count)))
        return;
    if (CHECK(count == 1)) {
        const LONG before = decoders.Created();
        com_ptr<IMFTransform> transform;
        CHECK_HR(S_OK, activates[0]->ActivateObject(IID_IMFTransform, transform.put_void()));
        CHECK(transform && decoders.Created() == before + 1);
        transform.reset();
        CHECK_HR(S_OK, activates[0]->ShutdownObject());
    }
    for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
    CoTaskMemFree(activates);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) harness::Fatal("usage: media_session_test <kestrelvine.dll> <test bench directory>");
    const Component component = LoadComponent(argv[1]);
    const std::string bench = argv[2];
    com_ptr<IMFByteStreamHandler> handler = ActivateHandler(component);
    com_ptr<DecoderFactory> decoders;
    decoders.attach(new DecoderFactory(component));
    if (FAILED(MFTRegisterLocal(decoders.get(), MFT_CATEGORY_AUDIO_DECODER, L"Kestrelvine", 0, 1,
                                &DECODER_INPUT, 2, DECODER_OUTPUTS)))
        harness::Fatal("MFTRegisterLocal failed");
    // Wine 8's topology loader finds the local registration (MFTRegisterLocalByCLSID or a
    // transform node of our own are not needed): Play checks that the session's decoder
    // came from this factory.
    RegistrationFound(*decoders.get());

    // A variety of the subset: block sizes from 16 to 16384 and variable, 8 to 24 bits,
    // 1 to 8 channels, an odd rate, a stream whose STREAMINFO has no sample count. Wine 8
    // plays each of these (its grabber takes 16-bit PCM of up to 8 channels at 96 kHz, and
    // the loader needs no resampler or channel converter, the decoder giving the sink's
    // type), so none is left out.
    const char* const files[] = {
        "subset/01-", "subset/03-", "subset/19-", "subset/23-", "subset/25-", "subset/29-",
        "subset/41-", "subset/43-", "subset/45-", "subset/60-", "subset/63-",
    };
    for (const char* prefix : files) {
        const std::vector<testbench::Entry> entries = harness::ReadManifest(bench, prefix);
        if (!CHECK(entries.size() == 1)) continue;
        Play(handler.get(), *decoders.get(), bench, entries[0]);
    }

    harness::SetCase("shutdown");
    CHECK_HR(S_OK, MFTUnregisterLocal(decoders.get()));
    decoders.reset();
    handler.reset();
    CHECK_HR(S_OK, MFShutdown());
    // Every object of the library has been let go of once the work queues are down.
    CHECK_HR(S_OK, component.canUnloadNow());
    harness::SetCase("");
    return harness::Finish("media_session_test");
}
