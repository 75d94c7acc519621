// Call orders a careless or hostile caller makes: starts it cannot start from, a
// presentation that leaves the stream out, requests beyond the end, many calls in a row
// before any work is done, and the caller's own events through the generators.
#include "sample_clock.h"
#include "source_session.h"

namespace {

using Types = std::vector<MediaEventType>;
constexpr uint32_t kRate = 44100;

FakeStream Stream() { return SineFakeStream(2, kRate, 4096, 8); }

using HostileCallsTest = SourceTest;

TEST_F(HostileCallsTest, StartRefusesWhatItCannotStartFromAndChangesNothing) {
    SourceSession session(OpenSource(Stream()));
    // A presentation that does not describe the source's stream.
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    IMFMediaType* types[] = {type.get()};
    com_ptr<IMFStreamDescriptor> foreignStream;
    ASSERT_EQ(MFCreateStreamDescriptor(5, 1, types, foreignStream.put()), S_OK);
    IMFStreamDescriptor* streams[] = {foreignStream.get()};
    com_ptr<IMFPresentationDescriptor> foreign;
    ASSERT_EQ(MFCreatePresentationDescriptor(1, streams, foreign.put()), S_OK);

    const GUID otherFormat = MFMediaType_Audio;
    const PROPVARIANT empty = EmptyPosition();
    const PROPVARIANT negative = TimePosition(-1);
    PROPVARIANT wrongKind = EmptyPosition();
    wrongKind.vt = VT_R8;
    wrongKind.dblVal = 1.0;
    IMFMediaSource* source = session.source();
    IMFPresentationDescriptor* ours = session.presentation();
    const struct {
        const char* name;
        HRESULT hr;
        HRESULT expected;
    } cases[] = {
        {"no presentation", source->Start(nullptr, nullptr, &empty), E_INVALIDARG},
        {"no position", source->Start(ours, nullptr, nullptr), E_INVALIDARG},
        {"another time format", source->Start(ours, &otherFormat, &empty), MF_E_UNSUPPORTED_TIME_FORMAT},
        {"a position that is no time", source->Start(ours, nullptr, &wrongKind),
         MF_E_UNSUPPORTED_TIME_FORMAT},
        {"a negative position", source->Start(ours, nullptr, &negative), E_INVALIDARG},
        {"another presentation", source->Start(foreign.get(), nullptr, &empty), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hr, c.expected) << c.name;
    }
    EXPECT_TRUE(session.SourceEvents().empty());
    EXPECT_EQ(source->Pause(), MF_E_INVALID_STATE_TRANSITION) << "still stopped";
}

// A start whose presentation deselects the stream starts the source alone: no stream
// events, and the stream takes no requests until a start selects it again.
TEST_F(HostileCallsTest, APresentationThatLeavesTheStreamOut) {
    SourceSession session(OpenSource(Stream()));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    com_ptr<IMFPresentationDescriptor> without;
    ASSERT_EQ(session.presentation()->Clone(without.put()), S_OK);
    ASSERT_EQ(without->DeselectStream(0), S_OK);
    const PROPVARIANT empty = EmptyPosition();
    ASSERT_EQ(session.source()->Start(without.get(), nullptr, &empty), S_OK);
    EXPECT_EQ(session.Request(), MF_E_INVALIDREQUEST);
    EXPECT_EQ(TypesOf(session.SourceEvents()), Types{MESourceStarted});
    EXPECT_TRUE(session.StreamEvents().empty());
    ASSERT_EQ(session.source()->Stop(), S_OK);
    EXPECT_EQ(TypesOf(session.SourceEvents()), Types{MESourceStopped});
    EXPECT_TRUE(session.StreamEvents().empty()) << "the stream was not started";

    ASSERT_EQ(session.StartEmpty(), S_OK);
    EXPECT_EQ(TypesOf(session.SourceEvents()), (Types{MEUpdatedStream, MESourceStarted}));
    EXPECT_EQ(TypesOf(session.StreamEvents()), Types{MEStreamStarted});
    EXPECT_EQ(TypesOf(session.RequestUntilEnd(1)), Types{MEMediaSample});
}

// Requests made before the end is found are accepted (here while the first read is
// held); the one that finds it gets MEEndOfStream, later ones are dropped with their
// tokens, and new ones are refused until a start, after which they are accepted at once.
TEST_F(HostileCallsTest, RequestsBeyondTheEnd) {
    com_ptr<GatedByteStream> gated;
    SourceSession session(OpenGatedSource(Stream(), &gated));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    gated->Close(GatedByteStream::Gate::Read);
    com_ptr<IMFAttributes> tokens[4];
    for (com_ptr<IMFAttributes>& token : tokens) {
        ASSERT_EQ(MFCreateAttributes(token.put(), 0), S_OK);
        ASSERT_EQ(session.Request(token.get()), S_OK);
        ASSERT_TRUE(gated->WaitUntilHeld());
    }
    gated->Open();
    EXPECT_EQ(TypesOf(session.StreamEvents()), (Types{MEMediaSample, MEMediaSample, MEEndOfStream}));
    EXPECT_EQ(TypesOf(session.SourceEvents()), Types{MEEndOfPresentation}) << "once";
    for (const com_ptr<IMFAttributes>& token : tokens) {
        EXPECT_EQ(token->AddRef(), 2u) << "every token let go";
        token->Release();
    }
    EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM);

    ASSERT_EQ(session.StartAt(0), S_OK);
    EXPECT_EQ(session.Request(), S_OK) << "accepted before the start is carried out";
    session.SourceEvents();
    EXPECT_EQ(TypesOf(session.StreamEvents()), (Types{MEStreamSeeked, MEMediaSample}));
}

// Calls made in a row, before the work item has done anything, are carried out in
// their order, each with the state its predecessors left.
TEST_F(HostileCallsTest, CallsInARowKeepTheirOrder) {
    SourceSession session(OpenSource(SineFakeStream(2, kRate, 4096, 16)));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    const LONGLONG later = static_cast<LONGLONG>(SampleTime(20000, kRate));
    IMFMediaSource* source = session.source();
    EXPECT_EQ(session.Request(), S_OK);
    EXPECT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(session.Request(), S_OK);
    EXPECT_EQ(session.StartAt(later), S_OK);
    EXPECT_EQ(session.Request(), S_OK);
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(session.Request(), MF_E_MEDIA_SOURCE_WRONGSTATE);
    EXPECT_EQ(source->Pause(), MF_E_INVALID_STATE_TRANSITION);
    EXPECT_EQ(session.StartEmpty(), S_OK);
    EXPECT_EQ(session.Request(), S_OK);

    EXPECT_EQ(TypesOf(session.SourceEvents()),
              (Types{MESourcePaused, MEUpdatedStream, MESourceSeeked, MESourceStopped, MEUpdatedStream,
                     MESourceStarted}));
    const std::vector<SourceEvent> events = session.StreamEvents();
    ASSERT_EQ(TypesOf(events), (Types{MEMediaSample, MEStreamPaused, MEStreamSeeked, MEMediaSample,
                                      MEMediaSample, MEStreamStopped, MEStreamStarted, MEMediaSample}));
    EXPECT_EQ(Delivered(events[0]).time, 0);
    EXPECT_EQ(Delivered(events[3]).time, static_cast<LONGLONG>(SampleTime(16384, kRate)))
        << "the request made while paused, answered from the frame that holds the position";
    EXPECT_EQ(Delivered(events[4]).time, static_cast<LONGLONG>(SampleTime(32768, kRate)))
        << "and the next one after it";
    EXPECT_EQ(Delivered(events[7]).time, 0) << "a start after the stop begins at 0";
}

TEST_F(HostileCallsTest, TheCallersOwnEventsGoThroughTheQueues) {
    SourceSession session(OpenSource(Stream()));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    const PROPVARIANT time = TimePosition(42);
    EXPECT_EQ(session.source()->QueueEvent(MEError, GUID_NULL, E_ABORT, &time), S_OK);
    EXPECT_EQ(session.stream()->QueueEvent(MEStreamPaused, GUID_NULL, S_OK, nullptr), S_OK);
    const std::vector<SourceEvent> sourceEvents = session.SourceEvents();
    ASSERT_EQ(TypesOf(sourceEvents), Types{MEError});
    EXPECT_EQ(sourceEvents[0].status, E_ABORT);
    EXPECT_EQ(sourceEvents[0].time, 42);
    EXPECT_EQ(TypesOf(session.StreamEvents()), Types{MEStreamPaused});
}

}  // namespace
