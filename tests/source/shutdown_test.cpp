// Shutdown at every point of a pipeline's use, and the source's lifetime: afterwards
// every method of the source and of its stream answers MF_E_SHUTDOWN, and once the
// caller lets go nothing is left (no reference cycle, no byte stream, no object of the
// library) — also when a read is in flight at the shutdown, when a subscriber waits on
// an event queue, and when the source is released without a shutdown.
#include "module_object_count.h"
#include "sample_clock.h"
#include "source_session.h"

namespace {

ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Every call of a shut-down source and stream answers MF_E_SHUTDOWN.
void ExpectShutDown(SourceSession& session) {
    IMFMediaSource* source = session.source();
    com_ptr<IMFMediaEvent> event;
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    com_ptr<IMFPresentationDescriptor> presentation;
    DWORD characteristics = 0;
    const PROPVARIANT position = EmptyPosition();
    EXPECT_EQ(source->Start(session.presentation(), nullptr, &position), MF_E_SHUTDOWN);
    EXPECT_EQ(source->Pause(), MF_E_SHUTDOWN);
    EXPECT_EQ(source->Stop(), MF_E_SHUTDOWN);
    EXPECT_EQ(source->Shutdown(), MF_E_SHUTDOWN);
    EXPECT_EQ(source->CreatePresentationDescriptor(presentation.put()), MF_E_SHUTDOWN);
    EXPECT_EQ(source->GetCharacteristics(&characteristics), MF_E_SHUTDOWN);
    IMFMediaEventGenerator* generators[] = {source, session.stream()};
    for (IMFMediaEventGenerator* generator : generators) {
        if (generator == nullptr) continue;
        EXPECT_EQ(generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_SHUTDOWN);
        EXPECT_EQ(generator->BeginGetEvent(probe.get(), nullptr), MF_E_SHUTDOWN);
        EXPECT_EQ(generator->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    }
    if (IMFMediaStream* stream = session.stream()) {
        com_ptr<IMFMediaSource> owner;
        com_ptr<IMFStreamDescriptor> descriptor;
        EXPECT_EQ(stream->RequestSample(nullptr), MF_E_SHUTDOWN);
        EXPECT_EQ(stream->GetMediaSource(owner.put()), MF_E_SHUTDOWN);
        EXPECT_EQ(stream->GetStreamDescriptor(descriptor.put()), MF_E_SHUTDOWN);
        EXPECT_FALSE(owner);
        EXPECT_FALSE(descriptor);
    }
}

using ShutdownTest = SourceTest;

// A pipeline's use, cut short after each step by a shutdown. No events are taken beyond
// the announcement of the stream, so the queues still hold events (with samples, and
// the stream) when the shutdown comes.
TEST_F(ShutdownTest, AtEveryPointOfUseItRefusesEverythingAndLeavesNothing) {
    const FakeStream stream = SineFakeStream(2, 44100, 4096, 12);
    const LONGLONG middle = static_cast<LONGLONG>(SampleTime(20000, 44100));
    com_ptr<IMFAttributes> token;
    ASSERT_EQ(MFCreateAttributes(token.put(), 0), S_OK);
    using Step = std::function<void(SourceSession&)>;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"start",
         [](SourceSession& s) {
             EXPECT_EQ(s.StartEmpty(), S_OK);
             s.SourceEvents();
         }},
        {"request", [&](SourceSession& s) { EXPECT_EQ(s.Request(token.get()), S_OK); }},
        {"request again", [&](SourceSession& s) { EXPECT_EQ(s.Request(token.get()), S_OK); }},
        {"pause", [](SourceSession& s) { EXPECT_EQ(s.source()->Pause(), S_OK); }},
        {"request while paused", [&](SourceSession& s) { EXPECT_EQ(s.Request(token.get()), S_OK); }},
        {"seek", [middle](SourceSession& s) { EXPECT_EQ(s.StartAt(middle), S_OK); }},
        {"request after the seek", [&](SourceSession& s) { EXPECT_EQ(s.Request(token.get()), S_OK); }},
        {"stop", [](SourceSession& s) { EXPECT_EQ(s.source()->Stop(), S_OK); }},
        {"start again", [](SourceSession& s) { EXPECT_EQ(s.StartEmpty(), S_OK); }},
        {"request to the end",
         [&](SourceSession& s) {
             for (int i = 0; i < 5; ++i) {
                 const HRESULT hr = s.Request(token.get());
                 EXPECT_TRUE(hr == S_OK || hr == MF_E_END_OF_STREAM) << "once the end has been found";
             }
         }},
    };
    for (size_t cut = 0; cut <= steps.size(); ++cut) {
        SCOPED_TRACE("shut down after " + std::to_string(cut) + " steps");
        const std::vector<uint8_t> image = FakeImage(stream);
        com_ptr<IMFByteStream> bytes = MemoryStream(image);
        {
            const Opened opened = OpenThroughHandler(bytes.get());
            ASSERT_EQ(opened.status, S_OK);
            SourceSession session(opened.source);
            for (size_t i = 0; i < cut; ++i) steps[i].second(session);
            EXPECT_EQ(session.source()->Shutdown(), S_OK);
            Settle();
            ExpectShutDown(session);
        }
        Settle();
        EXPECT_EQ(ModuleObjectCountGet(), 0) << "the source and its stream are gone";
        EXPECT_EQ(RefsOf(bytes.get()), 1u) << "the byte stream was let go";
        EXPECT_EQ(RefsOf(token.get()), 1u) << "every token was let go";
    }
}

// Shutdown does not wait for a read in flight: the work item that reads lets go of the
// supplier (and the byte stream) when its read comes back, and answers nothing.
TEST_F(ShutdownTest, ShutdownWhileAReadIsInFlight) {
    com_ptr<GatedByteStream> gated;
    {
        SourceSession session(OpenGatedSource(SineFakeStream(2, 44100, 4096, 8), &gated));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        session.StreamEvents();
        gated->Close(GatedByteStream::Gate::Read);
        ASSERT_EQ(session.Request(), S_OK);
        ASSERT_TRUE(gated->WaitUntilHeld());
        EXPECT_EQ(session.source()->Shutdown(), S_OK);
        ExpectShutDown(session);
    }
    EXPECT_GT(ModuleObjectCountGet(), 0) << "the reading work item holds the source";
    EXPECT_GT(RefsOf(gated.get()), 1u) << "and the byte stream";
    gated->Open();
    Settle();
    EXPECT_EQ(ModuleObjectCountGet(), 0);
    EXPECT_EQ(RefsOf(gated.get()), 1u);
}

// A subscriber that waits on the source's queue and holds the source (as a media
// session does) would keep both alive; Shutdown tells it and lets go of it.
TEST_F(ShutdownTest, AWaitingSubscriberIsToldAndLetGo) {
    SourceSession session(OpenSource(SineFakeStream(1, 8000, 1000, 2)));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    struct Subscription {
        IMFMediaEventGenerator* generator;
        HRESULT ended = S_OK;
        com_ptr<CallbackProbe> probe;
    };
    Subscription subscriptions[] = {{session.source(), S_OK, nullptr},
                                    {session.stream(), S_OK, nullptr}};
    for (Subscription& subscription : subscriptions) {
        Subscription* s = &subscription;
        s->probe = CallbackProbe::Make([s](IMFAsyncResult* result) {
            com_ptr<IMFMediaEvent> event;
            s->ended = s->generator->EndGetEvent(result, event.put());
        });
        // The state holds the source, as a session's subscription does.
        ASSERT_EQ(s->generator->BeginGetEvent(s->probe.get(), session.source()), S_OK);
    }
    EXPECT_EQ(session.source()->Shutdown(), S_OK);
    for (Subscription& subscription : subscriptions) {
        ASSERT_TRUE(subscription.probe->WaitFor(1));
        EXPECT_EQ(subscription.probe->At(0).status, MF_E_SHUTDOWN);
        EXPECT_EQ(subscription.ended, MF_E_SHUTDOWN);
        subscription.probe->Forget();
    }
}

// Released without Shutdown (once its events are taken), the source goes with its
// stream and lets go of the byte stream: the two do not hold each other.
TEST_F(ShutdownTest, ReleasedWithoutShutdownItFreesEverything) {
    com_ptr<IMFByteStream> bytes = MemoryStream(FakeImage(SineFakeStream(2, 44100, 4096, 8)));
    com_ptr<IMFMediaStream> stream;
    {
        Opened opened = OpenThroughHandler(bytes.get());
        ASSERT_EQ(opened.status, S_OK);
        SourceSession session(std::move(opened.source));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        ASSERT_EQ(session.Request(), S_OK);
        session.StreamEvents();
        stream = session.stream();
        session.LetGo();
    }
    EXPECT_GT(ModuleObjectCountGet(), 0) << "the stream holds the source";
    com_ptr<IMFMediaSource> owner;
    ASSERT_EQ(stream->GetMediaSource(owner.put()), S_OK);
    owner.reset();
    stream.reset();
    Settle();
    EXPECT_EQ(ModuleObjectCountGet(), 0);
    EXPECT_EQ(RefsOf(bytes.get()), 1u);
}

}  // namespace
