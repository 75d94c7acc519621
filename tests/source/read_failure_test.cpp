// Failures after the source has opened: a read that fails while answering a request, a
// seek that fails while starting, a sample that cannot be made. Each is reported once,
// as MEError with the failure; the stream has ended then (MF_E_END_OF_STREAM) until a
// new start. Short reads change nothing, and a work item that cannot be queued fails
// its call without changing the state.
#include "sample_clock.h"
#include "source_session.h"

namespace {

// A failing HRESULT that the tests compare with what comes back, so a status replaced by another
// failure on its way to the caller would show.
const HRESULT kInjected = KV_HRESULT(0x80AB0043);
using Types = std::vector<MediaEventType>;

// Twelve stereo frames of 4096 samples. Four of them fill one delivered sample (16384 samples), so
// a run to the end gives three media samples and then the end of the stream.
FakeStream Stream() { return SineFakeStream(2, 44100, 4096, 12); }

using ReadFailureTest = SourceTest;

struct MidStreamFailure {
    const char* name;
    PlatformCall call;
};

TEST_F(ReadFailureTest, AFailureAnsweringARequestIsReportedOnceAndEndsTheStream) {
    const MidStreamFailure failures[] = {
        {"read", PlatformCall::ByteStreamRead},
        {"sample", PlatformCall::MFCreateSample},
        {"buffer", PlatformCall::MFCreateMemoryBuffer},
    };
    // Each failure gets a session of its own, so the state one failure leaves behind cannot hide
    // or cause the next.
    for (const MidStreamFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        SourceSession session(OpenSource(Stream()));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        session.StreamEvents();
        ASSERT_EQ(TypesOf(session.RequestUntilEnd(1)), Types{MEMediaSample});

        // Set only now, after one sample has been delivered, so that opening and starting are not
        // hit. The fault strikes once: the starts and requests further down succeed without a
        // reset.
        PlatformFaultSet(failure.call, 0, kInjected);
        ASSERT_EQ(session.Request(), S_OK) << "the failure comes as an event";
        const std::vector<SourceEvent> answer = session.StreamEvents();
        ASSERT_EQ(TypesOf(answer), Types{MEError});
        EXPECT_EQ(answer[0].status, kInjected);
        EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM) << "not reported again";
        EXPECT_TRUE(session.SourceEvents().empty()) << "no end of presentation after an error";

        // A start that continues repositions the supplier, whose position the failure
        // left undefined, to where the stream stood.
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        ASSERT_EQ(TypesOf(session.StreamEvents()), Types{MEStreamStarted});
        const std::vector<SourceEvent> resumed = session.RequestUntilEnd(1);
        ASSERT_EQ(TypesOf(resumed), Types{MEMediaSample}) << "a new start plays again";
        // The first sample took samples 0 to 16383 and the failed request delivered nothing, so
        // playing goes on at sample 16384, which is 16384 * 10000000 / 44100 = 3715192 in units of
        // 100 ns.
        EXPECT_EQ(Delivered(resumed[0]).time, static_cast<LONGLONG>(SampleTime(16384, 44100)));
        // Marked although the time follows on from the last sample: after a failure the supplier
        // is positioned anew, unlike a plain start while started, which continues without the
        // mark.
        EXPECT_TRUE(Delivered(resumed[0]).discontinuity);

        // The stream is started here, so a start at a position counts as a seek and is announced
        // by MEStreamSeeked, where the empty start above gave MEStreamStarted.
        ASSERT_EQ(session.StartAt(0), S_OK);
        session.SourceEvents();
        ASSERT_EQ(TypesOf(session.StreamEvents()), Types{MEStreamSeeked});
        const std::vector<SourceEvent> again = session.RequestUntilEnd(1);
        ASSERT_EQ(TypesOf(again), Types{MEMediaSample});
        EXPECT_EQ(Delivered(again[0]).time, 0);
        PlatformFaultsReset();
    }
}

TEST_F(ReadFailureTest, AFailedSeekIsReportedOnceAfterTheStartEvents) {
    SourceSession session(OpenSource(Stream()));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    // Set after the first start, so that it meets the repositioning for the start below. Sample
    // 20000 lies in the fifth frame (16384 to 20479), away from the beginning.
    PlatformFaultSet(PlatformCall::ByteStreamSetCurrentPosition, 0, kInjected);
    ASSERT_EQ(session.StartAt(static_cast<LONGLONG>(SampleTime(20000, 44100))), S_OK);
    // The source's own events show a normal seek; the failure appears on the stream's queue alone,
    // behind MEStreamSeeked.
    EXPECT_EQ(TypesOf(session.SourceEvents()), (Types{MEUpdatedStream, MESourceSeeked}));
    const std::vector<SourceEvent> events = session.StreamEvents();
    ASSERT_EQ(TypesOf(events), (Types{MEStreamSeeked, MEError}));
    EXPECT_EQ(events[1].status, kInjected);
    // No request was needed to end the stream: the failed seek did it, so the first request is
    // already refused.
    EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM);
}

TEST_F(ReadFailureTest, ShortReadsChangeNothing) {
    const FakeStream stream = Stream();
    std::vector<std::vector<uint8_t>> plain;
    {
        SourceSession session(OpenSource(stream));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        session.StreamEvents();
        for (const SourceEvent& answer : session.RequestUntilEnd())
            if (answer.type == MEMediaSample) plain.push_back(Delivered(answer).bytes);
    }
    // Set before the second source is opened, so that the reads made while opening come back short
    // too. The first session is gone by then and its samples are complete.
    PlatformByteStreamShortReads(7);
    SourceSession session(OpenSource(stream));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    std::vector<std::vector<uint8_t>> shortened;
    const std::vector<SourceEvent> answers = session.RequestUntilEnd();
    for (const SourceEvent& answer : answers)
        if (answer.type == MEMediaSample) shortened.push_back(Delivered(answer).bytes);
    // Compares sample by sample, so the boundaries between samples must agree as well as the
    // bytes.
    EXPECT_EQ(shortened, plain);
    EXPECT_EQ(answers.back().type, static_cast<MediaEventType>(MEEndOfStream));
}

// A call whose work item cannot be queued fails and leaves the state as it was.
TEST_F(ReadFailureTest, ACallWhoseWorkCannotBeQueuedFailsAndChangesNothing) {
    SourceSession session(OpenSource(Stream()));
    PlatformFaultSet(PlatformCall::MFPutWorkItem, 0, kInjected);
    EXPECT_EQ(session.StartEmpty(), kInjected);
    // A stopped source refuses to pause, so this answer shows that the failed start did not move
    // it to started.
    EXPECT_EQ(session.source()->Pause(), MF_E_INVALID_STATE_TRANSITION) << "still stopped";
    EXPECT_TRUE(session.SourceEvents().empty());

    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    PlatformFaultSet(PlatformCall::MFPutWorkItem, 0, kInjected);
    com_ptr<IMFAttributes> token;
    ASSERT_EQ(MFCreateAttributes(token.put(), 0), S_OK);
    EXPECT_EQ(session.Request(token.get()), kInjected);
    // AddRef returns the new count: one for the test's pointer and one for this call. A request
    // still queued would make it 3.
    EXPECT_EQ(token->AddRef(), 2u) << "the refused request let go of its token";
    token->Release();
    EXPECT_TRUE(session.StreamEvents().empty());
    EXPECT_EQ(TypesOf(session.RequestUntilEnd(1)), Types{MEMediaSample}) << "the next request works";

    PlatformFaultSet(PlatformCall::MFPutWorkItem, 0, kInjected);
    EXPECT_EQ(session.source()->Pause(), kInjected);
    // Had the failed pause taken effect, this request would wait for the next start instead of
    // being answered.
    EXPECT_EQ(TypesOf(session.RequestUntilEnd(1)), Types{MEMediaSample}) << "still started";
}

}  // namespace
