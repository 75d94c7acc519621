// How the media source's tests drive it: the fixture that checks that nothing is left
// (library objects, platform objects) once the work queue has finished, opening
// through the handler as the source resolver does, and a session that starts, pauses,
// stops and requests as a pipeline does and collects the events of the source and its
// stream.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callback_probe.h"
#include "com_ptr.h"
#include "fake_frame_supplier.h"
#include "gated_byte_stream.h"
#include "platform_api.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "platform_memory_stream.h"

class SourceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    long liveObjects_ = 0;
};

// Waits until the work queue has run everything queued so far.
void Settle();

struct SourceEvent {
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    LONGLONG time = -1;           // a VT_I8 value; -1 for other values
    com_ptr<IUnknown> object;     // a VT_UNKNOWN value
    bool hasActualStart = false;  // MF_EVENT_SOURCE_ACTUAL_START
    UINT64 actualStart = 0;
};

// What an MEMediaSample event carried.
struct DeliveredSample {
    LONGLONG time = -1;
    LONGLONG duration = -1;
    std::vector<uint8_t> bytes;
    bool discontinuity = false;
    bool cleanPoint = false;
    com_ptr<IUnknown> token;
};
DeliveredSample Delivered(const SourceEvent& event);

// The events queued on a generator so far, without waiting.
std::vector<SourceEvent> TakeEvents(IMFMediaEventGenerator* generator);
std::vector<MediaEventType> TypesOf(const std::vector<SourceEvent>& events);
std::string NameOf(MediaEventType type);

com_ptr<IMFByteStream> MemoryStream(const std::vector<uint8_t>& bytes,
                                    DWORD capabilities = PLATFORM_MEMORY_STREAM_CAPABILITIES);

// BeginCreateObject through a new handler; the callback's EndCreateObject answers (or
// the handler's creation, or BeginCreateObject, when either fails).
struct Opened {
    HRESULT status = E_UNEXPECTED;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    com_ptr<IMFMediaSource> source;
};
Opened OpenThroughHandler(IMFByteStream* stream);
// A source over the fake stream's image; a test failure (and null) when it does not open.
com_ptr<IMFMediaSource> OpenSource(const FakeStream& stream,
                                   DWORD capabilities = PLATFORM_MEMORY_STREAM_CAPABILITIES);

// The same over a gated byte stream, which *gate receives (open: nothing is held).
com_ptr<IMFMediaSource> OpenGatedSource(const FakeStream& stream, com_ptr<GatedByteStream>* gate);

PROPVARIANT EmptyPosition();
PROPVARIANT TimePosition(LONGLONG time);

// A source as a pipeline drives it, with the stream it announced.
class SourceSession {
  public:
    explicit SourceSession(com_ptr<IMFMediaSource> source);
    ~SourceSession();

    HRESULT StartEmpty();
    HRESULT StartAt(LONGLONG time);
    HRESULT Request(IUnknown* token = nullptr);
    // Lets go of the source, its presentation and its stream without shutting it down
    // (which the session's end does otherwise).
    void LetGo();
    // Requests one sample after the other until the stream answers with something else
    // than a sample (which ends the list); at most `limit` requests.
    std::vector<SourceEvent> RequestUntilEnd(size_t limit = 1000);

    // Settles, then takes the events queued since the last call (the stream's once the
    // source has announced it).
    std::vector<SourceEvent> SourceEvents();
    std::vector<SourceEvent> StreamEvents();

    IMFMediaSource* source() const { return source_.get(); }
    IMFPresentationDescriptor* presentation() const { return presentation_.get(); }
    IMFMediaStream* stream() const { return stream_.get(); }

  private:
    com_ptr<IMFMediaSource> source_;
    com_ptr<IMFPresentationDescriptor> presentation_;
    com_ptr<IMFMediaStream> stream_;
};
