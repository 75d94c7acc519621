// Plays arbitrary bytes as a .flac file through the byte-stream handler and the media
// source over the container layer, as a pipeline would: byte 0 chooses a stream that
// seeks (bit 0 clear) or one that reads forward only, byte 1 after how many samples the
// pipeline stops, byte 2 where it starts again (a share of the duration, or of how far
// it got), and the rest is the file. Checks that an open that fails says the stream is
// not FLAC, that every request is answered by one event, that every sample stands on
// the stream's clock (its time t(n), its duration t(n + count) - t(n), each after the
// one before, the first after a start at or before the position asked for), that the
// stream ends, and that nothing is left once the source is shut down.
#include <cstddef>
#include <cstdint>

#include "callback_probe.h"
#include "flac_byte_stream_handler.h"
#include "fuzz_entry.h"
#include "module_object_count.h"
#include "platform_diagnostics.h"
#include "platform_memory_stream.h"
#include "runtime_class.h"
#include "sample_clock.h"

namespace {

// Requests after each start, at most: more than any input of the fuzzer's sizes needs.
constexpr size_t REQUEST_LIMIT = 20000;

void Idle() { Check(PlatformWorkQueueWaitIdle(10000), "the work queue comes to rest"); }

com_ptr<IMFMediaSource> Open(IMFByteStream* stream) {
    com_ptr<IMFByteStreamHandler> handler;
    Check(RuntimeObjectCreateAs<CFlacByteStreamHandler>(handler.put()) == S_OK, "a handler is made");
    HRESULT status = E_UNEXPECTED;
    com_ptr<IMFMediaSource> source;
    com_ptr<CallbackProbe> probe = CallbackProbe::Make([&](IMFAsyncResult* result) {
        MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
        com_ptr<IUnknown> object;
        status = handler->EndCreateObject(result, &type, object.put());
        if (object) object->QueryInterface(IID_IMFMediaSource, source.put_void());
    });
    Check(handler->BeginCreateObject(stream, L"fuzz.flac", MF_RESOLUTION_MEDIASOURCE, nullptr, nullptr,
                                     probe.get(), nullptr) == S_OK,
          "the open begins");
    Check(probe->WaitFor(1), "the open completes");
    Idle();
    probe->Forget();
    Check(SUCCEEDED(status) == static_cast<bool>(source), "a source exactly when the open succeeds",
          status);
    Check(SUCCEEDED(status) || status == MF_E_UNSUPPORTED_BYTESTREAM_TYPE, "a failed open finds no FLAC",
          status);
    return source;
}

// The next event of a generator, queued by now; MEUnknown when there is none.
MediaEventType NextEvent(IMFMediaEventGenerator* generator, com_ptr<IUnknown>* object = nullptr) {
    com_ptr<IMFMediaEvent> event;
    if (generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()) != S_OK) return MEUnknown;
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    if (object != nullptr) {
        PROPVARIANT value;
        PropVariantInit(&value);
        event->GetValue(&value);
        if (value.vt == VT_UNKNOWN) *object = value.punkVal;
        PropVariantClear(&value);
    }
    return type;
}

struct Player {
    IMFMediaSource* source;
    IMFPresentationDescriptor* presentation;
    uint32_t rate;
    com_ptr<IMFMediaStream> stream;
    // Where the last sample ended (-1: no sample since the last start).
    LONGLONG end = -1;
    LONGLONG furthest = 0;

    // Starts at time (or at 0 with a start without position); false when the stream has
    // ended already (at or past its end, or a seek that failed).
    bool Start(LONGLONG time, bool hasPosition) {
        PROPVARIANT position;
        PropVariantInit(&position);
        if (hasPosition) {
            position.vt = VT_I8;
            position.hVal.QuadPart = time;
        }
        Check(source->Start(presentation, &GUID_NULL, &position) == S_OK, "a start is taken");
        Idle();
        for (;;) {
            com_ptr<IUnknown> object;
            const MediaEventType type = NextEvent(source, &object);
            if (type == MEUnknown) break;
            if (type == MENewStream) {
                Check(object && object->QueryInterface(IID_IMFMediaStream, stream.put_void()) == S_OK,
                      "the new stream is a stream");
            }
        }
        Check(static_cast<bool>(stream), "the stream is announced");
        end = -1;
        firstAtOrBefore = hasPosition ? time : 0;
        bool going = true;
        for (MediaEventType type; (type = NextEvent(stream.get())) != MEUnknown;) {
            if (type == MEEndOfStream || type == MEError) going = false;
        }
        return going;
    }

    // Requests up to `count` samples; false once the stream has ended.
    bool Request(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Check(stream->RequestSample(nullptr) == S_OK, "a request is taken");
            Idle();
            com_ptr<IUnknown> object;
            const MediaEventType type = NextEvent(stream.get(), &object);
            Check(NextEvent(stream.get()) == MEUnknown, "one event answers a request");
            if (type == MEEndOfStream || type == MEError) {
                Check(stream->RequestSample(nullptr) == MF_E_END_OF_STREAM, "the end is told once");
                return false;
            }
            Check(type == MEMediaSample, "a request is answered", type);
            com_ptr<IMFSample> sample;
            Check(object && object->QueryInterface(IID_IMFSample, sample.put_void()) == S_OK,
                  "a sample event carries a sample");
            CheckClock(sample.get());
        }
        return true;
    }

    void CheckClock(IMFSample* sample) {
        LONGLONG time = -1;
        LONGLONG duration = -1;
        Check(sample->GetSampleTime(&time) == S_OK && time >= 0, "a sample has a time");
        Check(sample->GetSampleDuration(&duration) == S_OK && duration > 0, "a sample has a duration");
        const uint64_t first = SampleAtTime(static_cast<uint64_t>(time), rate);
        Check(SampleTime(first, rate) == static_cast<uint64_t>(time), "a time is t(n)");
        const uint64_t after = SampleAtTime(static_cast<uint64_t>(time + duration), rate);
        Check(SampleTime(after, rate) == static_cast<uint64_t>(time + duration),
              "a duration is t(n + count) - t(n)");
        if (end < 0) {
            Check(time <= firstAtOrBefore,
                  "the first sample of a start holds the position or is before it");
        } else {
            Check(time == end, "a sample starts where the one before ended");
        }
        end = time + duration;
        if (end > furthest) furthest = end;
        DWORD length = 0;
        Check(sample->GetTotalLength(&length) == S_OK && length > 0, "a sample holds bytes");
    }

    LONGLONG firstAtOrBefore = 0;
};

void Play(IMFMediaSource* source, uint8_t stopAfter, uint8_t restartShare) {
    com_ptr<IMFPresentationDescriptor> presentation;
    Check(source->CreatePresentationDescriptor(presentation.put()) == S_OK, "a presentation");
    BOOL selected = FALSE;
    com_ptr<IMFStreamDescriptor> descriptor;
    Check(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.put()) == S_OK,
          "one stream");
    com_ptr<IMFMediaTypeHandler> types;
    Check(descriptor->GetMediaTypeHandler(types.put()) == S_OK, "a type handler");
    com_ptr<IMFMediaType> type;
    Check(types->GetCurrentMediaType(type.put()) == S_OK, "a current type");
    UINT32 rate = 0;
    Check(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate) == S_OK && rate > 0, "a rate");
    UINT64 duration = 0;
    const bool timed = SUCCEEDED(presentation->GetUINT64(MF_PD_DURATION, &duration));

    Player player{source, presentation.get(), rate, nullptr};
    if (player.Start(0, false)) player.Request(stopAfter);
    Check(source->Stop() == S_OK, "a stop is taken");
    Idle();
    const LONGLONG span = timed ? static_cast<LONGLONG>(duration) : player.furthest;
    const LONGLONG restart = span / 256 * restartShare + span % 256 * restartShare / 256;
    if (player.Start(restart, true)) {
        Check(!player.Request(REQUEST_LIMIT), "the stream ends");
    }
}

}  // namespace

KV_FUZZ_ENTRY(FuzzSourceOne) {
    if (size < 3) return 0;
    const DWORD capabilities =
        (data[0] & 1) != 0 ? MFBYTESTREAM_IS_READABLE : PLATFORM_MEMORY_STREAM_CAPABILITIES;
    const long live = PlatformLiveObjectCount();
    {
        com_ptr<IMFByteStream> stream;
        Check(PlatformCreateMemoryByteStream(data + 3, size - 3, capabilities, stream.put()) == S_OK,
              "a byte stream over the input");
        com_ptr<IMFMediaSource> source = Open(stream.get());
        if (source) {
            Play(source.get(), data[1], data[2]);
            Check(source->Shutdown() == S_OK, "the source shuts down");
        }
    }
    Idle();
    Check(ModuleObjectCountGet() == 0, "no handler, source or open is left");
    Check(PlatformLiveObjectCount() == live, "no platform object is left");
    return 0;
}
