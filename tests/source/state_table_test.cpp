// The state × call table of docs/media_source.md, row by row: the source is brought into
// a state the way a pipeline brings it there, then one call is made, and its HRESULT and
// the events that follow on the source and on the stream are compared with the row.
#include "sample_clock.h"
#include "source_session.h"

namespace {

// The values index kStateNames, and those of Call index kCallNames, so an enumerator that is added
// or moved needs the same change in its array.
enum class State { Fresh, Stopped, Started, Paused, ShutDown };
enum class Call { StartEmpty, StartAt, Pause, Stop, Request, Shutdown, Presentation, Characteristics };

constexpr uint32_t kRate = 44100;
// Eight such blocks make a stream of 32768 samples, about 0.74 s at 44100 Hz, so sample 10000 and
// sample 16384 both lie well inside it.
constexpr uint32_t kBlock = 4096;
// Stereo: one sample holds 16384 samples (four frames) of the eight.
constexpr uint64_t kFirstSampleEnd = 16384;
// Inside the third frame, which starts at 8192.
const LONGLONG kPosition = static_cast<LONGLONG>(SampleTime(10000, kRate));

using Events = std::vector<MediaEventType>;

// One expectation. Both event lists are compared whole and in order, so an empty list means that
// nothing may arrive, not that events are ignored.
struct Row {
    State state;
    Call call;
    HRESULT result;
    Events sourceEvents;
    Events streamEvents;
    LONGLONG startTime;  // the value of the source's start or seek event; -1: none expected
};

const char* const kStateNames[] = {"Fresh", "Stopped", "Started", "Paused", "ShutDown"};
const char* const kCallNames[] = {"StartEmpty", "StartAt",  "Pause",        "Stop",
                                  "Request",    "Shutdown", "Presentation", "Characteristics"};

// Where a start without position goes on after one delivered sample: 16384 / 44100, about 0.37 s.
// The Started and Paused rows expect it, while the Stopped row expects 0, because a stop gives up
// the position.
const LONGLONG kContinueTime = static_cast<LONGLONG>(SampleTime(kFirstSampleEnd, kRate));

// clang-format off
const Row kRows[] = {
    // A source that has never started (its stream is not announced yet, so it cannot be asked for samples).
    {State::Fresh, Call::StartEmpty, S_OK, {MENewStream, MESourceStarted}, {MEStreamStarted}, 0},
    {State::Fresh, Call::StartAt, S_OK, {MENewStream, MESourceStarted}, {MEStreamStarted}, kPosition},
    {State::Fresh, Call::Pause, MF_E_INVALID_STATE_TRANSITION, {}, {}, -1},
    {State::Fresh, Call::Stop, S_OK, {MESourceStopped}, {}, -1},
    {State::Fresh, Call::Shutdown, S_OK, {}, {}, -1},
    {State::Fresh, Call::Presentation, S_OK, {}, {}, -1},
    {State::Fresh, Call::Characteristics, S_OK, {}, {}, -1},
    // Started, one sample delivered, then stopped.
    {State::Stopped, Call::StartEmpty, S_OK, {MEUpdatedStream, MESourceStarted}, {MEStreamStarted}, 0},
    {State::Stopped, Call::StartAt, S_OK, {MEUpdatedStream, MESourceStarted}, {MEStreamStarted}, kPosition},
    {State::Stopped, Call::Pause, MF_E_INVALID_STATE_TRANSITION, {}, {}, -1},
    {State::Stopped, Call::Stop, S_OK, {MESourceStopped}, {MEStreamStopped}, -1},
    {State::Stopped, Call::Request, MF_E_MEDIA_SOURCE_WRONGSTATE, {}, {}, -1},
    {State::Stopped, Call::Shutdown, S_OK, {}, {}, -1},
    {State::Stopped, Call::Presentation, S_OK, {}, {}, -1},
    {State::Stopped, Call::Characteristics, S_OK, {}, {}, -1},
    // Started, one sample delivered.
    {State::Started, Call::StartEmpty, S_OK, {MEUpdatedStream, MESourceStarted}, {MEStreamStarted}, kContinueTime},
    {State::Started, Call::StartAt, S_OK, {MEUpdatedStream, MESourceSeeked}, {MEStreamSeeked}, kPosition},
    {State::Started, Call::Pause, S_OK, {MESourcePaused}, {MEStreamPaused}, -1},
    {State::Started, Call::Stop, S_OK, {MESourceStopped}, {MEStreamStopped}, -1},
    {State::Started, Call::Request, S_OK, {}, {MEMediaSample}, -1},
    {State::Started, Call::Shutdown, S_OK, {}, {}, -1},
    {State::Started, Call::Presentation, S_OK, {}, {}, -1},
    {State::Started, Call::Characteristics, S_OK, {}, {}, -1},
    // Started, one sample delivered, then paused.
    {State::Paused, Call::StartEmpty, S_OK, {MEUpdatedStream, MESourceStarted}, {MEStreamStarted}, kContinueTime},
    {State::Paused, Call::StartAt, S_OK, {MEUpdatedStream, MESourceSeeked}, {MEStreamSeeked}, kPosition},
    {State::Paused, Call::Pause, MF_E_INVALID_STATE_TRANSITION, {}, {}, -1},
    {State::Paused, Call::Stop, S_OK, {MESourceStopped}, {MEStreamStopped}, -1},
    {State::Paused, Call::Request, S_OK, {}, {}, -1},  // waits for the next start
    {State::Paused, Call::Shutdown, S_OK, {}, {}, -1},
    {State::Paused, Call::Presentation, S_OK, {}, {}, -1},
    {State::Paused, Call::Characteristics, S_OK, {}, {}, -1},
    // Started, one sample delivered, then shut down.
    {State::ShutDown, Call::StartEmpty, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::StartAt, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Pause, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Stop, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Request, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Shutdown, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Presentation, MF_E_SHUTDOWN, {}, {}, -1},
    {State::ShutDown, Call::Characteristics, MF_E_SHUTDOWN, {}, {}, -1},
};
// clang-format on

std::string NameOfRow(const Row& row) {
    return std::string(kStateNames[static_cast<int>(row.state)]) + "_" +
           kCallNames[static_cast<int>(row.call)];
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in Row's namespace. A
// failure then shows the row's name instead of its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << NameOfRow(row); }
// Names of parameterized tests must be unique and made of letters, digits and underscores, as in
// Paused_StartAt. That holds while no pair of state and call occurs twice in kRows.
std::string RowName(const ::testing::TestParamInfo<Row>& info) { return NameOfRow(info.param); }

// SourceTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StateTableTest : public SourceTest, public ::testing::WithParamInterface<Row> {};

// Brings the session's source into the state, leaving no events behind.
void Reach(SourceSession& session, State state) {
    // A newly opened source is in this state already, and it has no stream yet that could answer
    // the request below.
    if (state == State::Fresh) return;
    ASSERT_EQ(session.StartEmpty(), S_OK);
    // Taking these events gives the session its stream, which the check and the request below
    // need.
    session.SourceEvents();
    ASSERT_NE(session.stream(), nullptr);
    ASSERT_EQ(session.Request(), S_OK);
    // Only the source's events were taken so far, so MEStreamStarted is still queued ahead of the
    // sample. The delivered sample also moves the position away from 0, which lets the StartEmpty
    // rows tell going on from starting over.
    ASSERT_EQ(TypesOf(session.StreamEvents()), (Events{MEStreamStarted, MEMediaSample}));
    switch (state) {
        case State::Stopped: ASSERT_EQ(session.source()->Stop(), S_OK); break;
        case State::Paused: ASSERT_EQ(session.source()->Pause(), S_OK); break;
        case State::ShutDown: ASSERT_EQ(session.source()->Shutdown(), S_OK); break;
        // Started is reached already and needs no further call.
        default: break;
    }
    // The events of the transition are taken here, so that they cannot pass for answers to the
    // call under test.
    session.SourceEvents();
    session.StreamEvents();
}

// Returns the call's HRESULT for the row to judge. What a call hands out is checked here instead,
// since a row has no field for it.
HRESULT Make(SourceSession& session, Call call) {
    IMFMediaSource* source = session.source();
    switch (call) {
        case Call::StartEmpty: return session.StartEmpty();
        // Sample 10000 lies between the frame starts 8192 and 12288. The rows expect the start or
        // seek event to carry this very time, not that of the frame.
        case Call::StartAt: return session.StartAt(kPosition);
        case Call::Pause: return source->Pause();
        case Call::Stop: return source->Stop();
        case Call::Request: return session.Request();
        case Call::Shutdown: return source->Shutdown();
        case Call::Presentation: {
            com_ptr<IMFPresentationDescriptor> copy;
            const HRESULT hr = source->CreatePresentationDescriptor(copy.put());
            // A descriptor must come exactly when the call succeeds: with MF_E_SHUTDOWN the
            // pointer has to stay null.
            EXPECT_EQ(copy.get() != nullptr, SUCCEEDED(hr));
            EXPECT_NE(copy.get(), session.presentation()) << "a new copy each time";
            return hr;
        }
        case Call::Characteristics: {
            DWORD characteristics = 0;
            const HRESULT hr = source->GetCharacteristics(&characteristics);
            // After a shutdown the call fails and characteristics keeps its 0, so the flags are
            // compared only on success.
            if (SUCCEEDED(hr)) {
                EXPECT_EQ(characteristics,
                          static_cast<DWORD>(MFMEDIASOURCE_CAN_PAUSE | MFMEDIASOURCE_CAN_SEEK));
            }
            return hr;
        }
    }
    // Every enumerator returns above; this is for a value outside the enum.
    return E_UNEXPECTED;
}

// Joined into text so that a mismatch prints event names rather than numbers. Order and repeats
// still count, since each event adds its name in turn.
std::string Names(const Events& events) {
    std::string names;
    for (MediaEventType type : events) names += NameOf(type) + " ";
    return names;
}

TEST_P(StateTableTest, CallAnswersAndSendsTheEventsOfItsRow) {
    const Row& row = GetParam();
    SourceSession session(OpenSource(SineFakeStream(2, kRate, kBlock, 8)));
    // Reach and Make call through this pointer, so the test ends here when the source did not
    // open.
    ASSERT_TRUE(session.source());
    Reach(session, row.state);

    EXPECT_EQ(Make(session, row.call), row.result);
    // The source's events have to be taken first: on a Fresh row they bring the stream, and
    // without it StreamEvents would return an empty list even though MEStreamStarted was sent.
    const std::vector<SourceEvent> sourceEvents = session.SourceEvents();
    const std::vector<SourceEvent> streamEvents = session.StreamEvents();
    EXPECT_EQ(Names(TypesOf(sourceEvents)), Names(row.sourceEvents)) << "on the source";
    EXPECT_EQ(Names(TypesOf(streamEvents)), Names(row.streamEvents)) << "on the stream";
    for (const SourceEvent& event : sourceEvents) {
        EXPECT_EQ(event.status, S_OK) << NameOf(event.type);
    }
    for (const SourceEvent& event : streamEvents) {
        EXPECT_EQ(event.status, S_OK) << NameOf(event.type);
    }
    // Rows with -1 end here. The others have the announcement at index 0 and the start or seek at
    // index 1: StartAt while started gives MEUpdatedStream, then MESourceSeeked with kPosition.
    if (row.startTime < 0) return;
    ASSERT_EQ(sourceEvents.size(), 2u);
    EXPECT_EQ(sourceEvents[1].time, row.startTime);
    // The size is asserted before the index, because the comparison of names above lets the test
    // go on after a mismatch.
    ASSERT_EQ(streamEvents.size(), 1u);
    EXPECT_EQ(streamEvents[0].time, row.startTime) << "the stream's start has the source's time";
    EXPECT_EQ(sourceEvents[0].object.get() != nullptr, true) << "the stream comes with its announcement";
}

// Makes one test of each row, so a failing pair is reported by its name and the other rows still
// run.
INSTANTIATE_TEST_SUITE_P(Rows, StateTableTest, ::testing::ValuesIn(kRows), RowName);

}  // namespace
