// Hostile callers of IMFTransform: every method with every null pointer and wrong
// stream id, in every state of a stream, changes nothing (the stream then goes on
// exactly as without the call); calls in wrong orders get their documented answers and
// leave a usable object; a flush or a drain at any point of a stream loses only the
// frames it must, and the clock restarts where it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bench_stream.h"
#include "kestrelvine.h"
#include "platform_diagnostics.h"
#include "transform_session.h"

namespace {

// States a pipeline can leave the transform in between two calls.
enum class State { FRESH, NEGOTIATED, HOLDING_INPUT, OUTPUT_PENDING, DRAINING };

// The suites below take their parameters from this array, not from the enum, so a state added to
// the enum is not run until it is listed here too.
const State STATES[] = {State::FRESH, State::NEGOTIATED, State::HOLDING_INPUT, State::OUTPUT_PENDING,
                        State::DRAINING};

// Gives the suffix of the test name, which GoogleTest wants unique and made of letters, digits and
// underscores.
const char* StateName(State state) {
    switch (state) {
        case State::FRESH: return "fresh";
        case State::NEGOTIATED: return "negotiated";
        case State::HOLDING_INPUT: return "holding_input";
        case State::OUTPUT_PENDING: return "output_pending";
        // DRAINING lands here, and so would a new state without its own case, giving two tests the
        // same name.
        default: return "draining";
    }
}

// Enter stops after this many bytes and Finish resumes at the same offset. Both must use this
// constant, or bytes would be skipped or repeated and the PCM would no longer match.
constexpr size_t FIRST_INPUT = 30000;

// Brings a transform into the state; HOLDING_INPUT holds the first FIRST_INPUT bytes,
// OUTPUT_PENDING has decoded one full output sample from the whole stream.
void Enter(TransformSession& session, State state) {
    if (state == State::FRESH) return;
    // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
    // carries on with a transform that is not in the state it asked for.
    ASSERT_EQ(session.Negotiate(), S_OK);
    if (state == State::NEGOTIATED) return;
    // Only the states that already hold data get this message. Finish never sends it, so a run
    // from FRESH or NEGOTIATED also shows that the stream decodes without it.
    ASSERT_EQ(session.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING), S_OK);
    if (state == State::HOLDING_INPUT) {
        // No output is asked for here, so the transform is left with input it has not yet been
        // told to decode.
        ASSERT_EQ(session.Input(0, FIRST_INPUT, 500), S_OK);
        return;
    }
    // The whole stream goes in as one sample, so a single output call cannot empty it and Finish
    // has no more input to give for this state.
    ASSERT_EQ(session.Input(0, Written().bytes.size(), 500), S_OK);
    ASSERT_EQ(session.Output(), S_OK);
    DWORD ready = 0;
    ASSERT_EQ(session.transform->GetOutputStatus(&ready), S_OK);
    // Proves that output is still waiting after the first sample. Without this check the state
    // could silently turn into one where everything had been delivered.
    ASSERT_EQ(ready, static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY));
    if (state == State::DRAINING) {
        // The drain is requested while output is still pending, so the refused call falls between
        // the request and the delivery of the remaining frames.
        ASSERT_EQ(session.Message(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    }
}

// What a pipeline does next from the state, to the end of the stream.
void Finish(TransformSession& session, State state) {
    // The state must be the one given to Enter, because it alone tells which types and bytes the
    // transform has already received.
    if (state == State::FRESH) {
        ASSERT_EQ(session.Negotiate(), S_OK);
    }
    // Pending output is taken before more input is offered, since a transform that still holds
    // input answers MF_E_NOTACCEPTING, as the input_twice order below shows. In FRESH and
    // NEGOTIATED nothing has been fed yet, so this asks an empty transform for output.
    session.Pull();
    if (state == State::HOLDING_INPUT) {
        // The time 9 differs from the 500 of the first part, so the delivered times depend on both
        // samples keeping their own time.
        ASSERT_EQ(session.Input(FIRST_INPUT, Written().bytes.size(), 9), S_OK);
        session.Pull();
    } else if (state == State::FRESH || state == State::NEGOTIATED) {
        ASSERT_EQ(session.Input(0, Written().bytes.size(), 500), S_OK);
        session.Pull();
    }
    // Asks for what the transform still keeps back at the end of the stream. From DRAINING this is
    // a second drain in the same stream, and it must be accepted as well.
    ASSERT_EQ(session.Message(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    session.Pull();
}

// The expected answer is the same for every state, so a row fits here only if the refusal does not
// depend on types being set or data being held. For example, a null input sample must give
// E_POINTER even before any type is set.
struct BadCall {
    const char* name;
    HRESULT expected;
    // Called once on each new transform, between Enter and Finish. Checks inside the lambda report
    // under the row's name through the caller's trace.
    std::function<HRESULT(IMFTransform*)> call;
};

// The record borrows the sample without adding a reference, so the caller must keep it alive
// during the call. The other fields stay zero, which means stream 0, no status and no events.
MFT_OUTPUT_DATA_BUFFER RecordFor(IMFSample* sample) {
    MFT_OUTPUT_DATA_BUFFER record = {};
    record.pSample = sample;
    return record;
}

// Samples that would change the stream if a refused call took them anyway.
IMFSample* StrayInput() {
    // Made at the first call and kept until the program ends; callers borrow the pointer. The time
    // 77 is used by no real input here, so a sample wrongly taken shows up in the delivered times
    // or in the PCM. A first call between two live object counts would raise the second one.
    static com_ptr<IMFSample> sample = InputSample(Written().bytes.data(), 5000, 77);
    return sample.get();
}
IMFSample* StrayOutput() {
    // One shared sample serves all rows, which works because a refused call must not write to it.
    static com_ptr<IMFSample> sample = OutputSample(STREAM_BUFFER_BYTES);
    return sample.get();
}

// ProcessOutput with arguments that must be refused before anything is touched,
// including the status word.
HRESULT RefusedOutput(IMFTransform* t, DWORD flags, DWORD count, bool nullArray, bool nullStatus,
                      bool nullSample) {
    // Two records are always filled in, so with a count of 2 the array really has two entries and
    // the count is the only wrong argument. Only the first record can lose its sample.
    MFT_OUTPUT_DATA_BUFFER records[2] = {RecordFor(nullSample ? nullptr : StrayOutput()),
                                         RecordFor(StrayOutput())};
    // A recognisable value that the transform has no reason to write, so any write to the word is
    // noticed, even a write of zero.
    DWORD status = 0xABCD;
    const HRESULT hr =
        t->ProcessOutput(flags, count, nullArray ? nullptr : records, nullStatus ? nullptr : &status);
    // With nullStatus the word is never passed and this holds trivially; in the other rows it
    // shows that the arguments are checked before the status is set.
    EXPECT_EQ(status, 0xABCDu) << "a refused ProcessOutput wrote the status word";
    return hr;
}

// A table: a call a row.
// clang-format off
const BadCall BAD_CALLS[] = {
    {"limits_null_1", E_POINTER, [](IMFTransform* t) { DWORD a, b, c; return t->GetStreamLimits(nullptr, &a, &b, &c); }},
    {"limits_null_2", E_POINTER, [](IMFTransform* t) { DWORD a, b, c; return t->GetStreamLimits(&a, nullptr, &b, &c); }},
    {"limits_null_3", E_POINTER, [](IMFTransform* t) { DWORD a, b, c; return t->GetStreamLimits(&a, &b, nullptr, &c); }},
    {"limits_null_4", E_POINTER, [](IMFTransform* t) { DWORD a, b, c; return t->GetStreamLimits(&a, &b, &c, nullptr); }},
    {"count_null_1", E_POINTER, [](IMFTransform* t) { DWORD a; return t->GetStreamCount(nullptr, &a); }},
    {"count_null_2", E_POINTER, [](IMFTransform* t) { DWORD a; return t->GetStreamCount(&a, nullptr); }},
    {"stream_ids", E_NOTIMPL, [](IMFTransform* t) { return t->GetStreamIDs(0, nullptr, 0, nullptr); }},
    {"input_info_null", E_POINTER, [](IMFTransform* t) { return t->GetInputStreamInfo(0, nullptr); }},
    {"input_info_null_stream_1", E_POINTER, [](IMFTransform* t) { return t->GetInputStreamInfo(1, nullptr); }},
    {"input_info_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { MFT_INPUT_STREAM_INFO i; return t->GetInputStreamInfo(1, &i); }},
    {"output_info_null", E_POINTER, [](IMFTransform* t) { return t->GetOutputStreamInfo(0, nullptr); }},
    {"output_info_stream_max", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { MFT_OUTPUT_STREAM_INFO i; return t->GetOutputStreamInfo(0xFFFFFFFF, &i); }},
    {"attributes", E_NOTIMPL, [](IMFTransform* t) { return t->GetAttributes(nullptr); }},
    {"input_attributes", E_NOTIMPL, [](IMFTransform* t) { return t->GetInputStreamAttributes(1, nullptr); }},
    {"output_attributes", E_NOTIMPL, [](IMFTransform* t) { return t->GetOutputStreamAttributes(0, nullptr); }},
    {"delete_stream", E_NOTIMPL, [](IMFTransform* t) { return t->DeleteInputStream(0); }},
    {"add_streams", E_NOTIMPL, [](IMFTransform* t) { return t->AddInputStreams(1, nullptr); }},
    {"input_available_null", MF_E_NO_MORE_TYPES, [](IMFTransform* t) { return t->GetInputAvailableType(0, 0, nullptr); }},
    {"input_available_stream_1", MF_E_NO_MORE_TYPES, [](IMFTransform* t) { IMFMediaType* m = nullptr; return t->GetInputAvailableType(1, 0, &m); }},
    {"output_available_null", E_INVALIDARG, [](IMFTransform* t) { return t->GetOutputAvailableType(1, 1, nullptr); }},
    {"output_available_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { IMFMediaType* m = nullptr; return t->GetOutputAvailableType(1, 0, &m); }},
    {"output_available_past_the_offers", MF_E_NO_MORE_TYPES, [](IMFTransform* t) { IMFMediaType* m = nullptr; return t->GetOutputAvailableType(0, OUTPUT_KIND_COUNT, &m); }},
    {"set_input_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { return t->SetInputType(1, FlacInputType(1, 8000).get(), 0); }},
    {"set_input_stream_1_null", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { return t->SetInputType(1, nullptr, 0); }},
    {"set_input_flags_2", E_INVALIDARG, [](IMFTransform* t) { return t->SetInputType(0, nullptr, 2); }},
    {"set_input_stream_before_flags", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { return t->SetInputType(7, nullptr, 3); }},
    {"set_output_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { return t->SetOutputType(1, nullptr, 0); }},
    {"set_output_flags_4", E_INVALIDARG, [](IMFTransform* t) { return t->SetOutputType(0, nullptr, 4); }},
    {"input_current_null", E_POINTER, [](IMFTransform* t) { return t->GetInputCurrentType(0, nullptr); }},
    {"input_current_null_stream_1", E_POINTER, [](IMFTransform* t) { return t->GetInputCurrentType(1, nullptr); }},
    {"input_current_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { IMFMediaType* m = nullptr; return t->GetInputCurrentType(1, &m); }},
    {"output_current_null", E_POINTER, [](IMFTransform* t) { return t->GetOutputCurrentType(0, nullptr); }},
    {"output_current_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { IMFMediaType* m = nullptr; return t->GetOutputCurrentType(1, &m); }},
    {"input_status_null", E_POINTER, [](IMFTransform* t) { return t->GetInputStatus(0, nullptr); }},
    {"input_status_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { DWORD f = 0xABCD; HRESULT hr = t->GetInputStatus(1, &f); EXPECT_EQ(f, 0xABCDu); return hr; }},
    {"output_status_null", E_POINTER, [](IMFTransform* t) { return t->GetOutputStatus(nullptr); }},
    {"output_bounds", E_NOTIMPL, [](IMFTransform* t) { return t->SetOutputBounds(-1, 1); }},
    {"process_event", E_NOTIMPL, [](IMFTransform* t) { return t->ProcessEvent(0, nullptr); }},
    {"message_d3d", E_NOTIMPL, [](IMFTransform* t) { return t->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0); }},
    {"input_null_sample", E_POINTER, [](IMFTransform* t) { return t->ProcessInput(0, nullptr, 0); }},
    {"input_null_sample_stream_1", E_POINTER, [](IMFTransform* t) { return t->ProcessInput(1, nullptr, 1); }},
    {"input_stream_1", MF_E_INVALIDSTREAMNUMBER, [](IMFTransform* t) { return t->ProcessInput(1, StrayInput(), 0); }},
    {"input_flags_1", E_INVALIDARG, [](IMFTransform* t) { return t->ProcessInput(0, StrayInput(), 1); }},
    {"output_flags_1", E_INVALIDARG, [](IMFTransform* t) { return RefusedOutput(t, 1, 1, false, false, false); }},
    {"output_null_array", E_POINTER, [](IMFTransform* t) { return RefusedOutput(t, 0, 1, true, false, false); }},
    {"output_null_status", E_POINTER, [](IMFTransform* t) { return RefusedOutput(t, 0, 1, false, true, false); }},
    {"output_count_0", E_INVALIDARG, [](IMFTransform* t) { return RefusedOutput(t, 0, 0, false, false, false); }},
    {"output_count_2", E_INVALIDARG, [](IMFTransform* t) { return RefusedOutput(t, 0, 2, false, false, false); }},
    {"output_null_sample", E_INVALIDARG, [](IMFTransform* t) { return RefusedOutput(t, 0, 1, false, false, true); }},
    {"query_null_out", E_POINTER, [](IMFTransform* t) { return t->QueryInterface(IID_IMFTransform, nullptr); }},
    {"query_unknown_interface", E_NOINTERFACE, [](IMFTransform* t) {
         // Starts as a non-null pointer, its own address, so the check below can tell that a
         // failed QueryInterface really cleared it, as COM requires.
         void* out = &out;
         HRESULT hr = t->QueryInterface(IID_IMFMediaType, &out);
         EXPECT_EQ(out, nullptr);
         return hr;
     }},
};
// clang-format on

class BadArguments : public ::testing::TestWithParam<State> {};

// Each refused call, made in the state, leaves the stream to go on exactly as without it.
TEST_P(BadArguments, ChangeNothingInAnyState) {
    // The reference is the same Enter and Finish without a bad call between them, so both runs cut
    // the input alike and their sample times can be compared directly.
    const State state = GetParam();
    std::vector<uint8_t> reference;
    std::vector<LONGLONG> referenceTimes;
    {
        com_ptr<IMFTransform> transform = FreshTransform(false);
        TransformSession session(transform.get());
        Enter(session, state);
        Finish(session, state);
        reference = session.Pcm();
        for (const DeliveredSample& d : session.delivered) referenceTimes.push_back(d.time);
        // Ties the reference to the known PCM. Otherwise a fault common to both runs would make
        // them agree and pass.
        ASSERT_EQ(reference, Written().pcm);
    }
    for (const BadCall& bad : BAD_CALLS) {
        SCOPED_TRACE(bad.name);
        // Each row gets a new transform, so a call that does harm cannot spoil the rows after it.
        com_ptr<IMFTransform> transform = FreshTransform(false);
        TransformSession session(transform.get());
        Enter(session, state);
        EXPECT_EQ(bad.call(transform.get()), bad.expected);
        Finish(session, state);
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the whole
        // PCM.
        EXPECT_TRUE(session.Pcm() == reference)
            << session.Pcm().size() << " of " << reference.size() << " bytes";
        // Times are compared apart from the bytes, because a refused call could shift the clock
        // and leave the PCM untouched.
        std::vector<LONGLONG> times;
        for (const DeliveredSample& d : session.delivered) times.push_back(d.time);
        EXPECT_EQ(times, referenceTimes);
    }
}

INSTANTIATE_TEST_SUITE_P(States, BadArguments, ::testing::ValuesIn(STATES),
                         [](const ::testing::TestParamInfo<State>& info) {
                             return std::string(StateName(info.param));
                         });

// --- Calls in the wrong order ---

enum class Op {
    INPUT,
    OUTPUT,
    SET_TYPES,
    SET_INPUT_TYPE,
    // Declares one channel at 22050 Hz, which the stream does not have. In
    // types_changed_while_streaming the next accepted input therefore makes the output call answer
    // MF_E_TRANSFORM_STREAM_CHANGE, and an offered type must be set again before output succeeds.
    OTHER_INPUT_TYPE,
    CLEAR_INPUT_TYPE,
    CLEAR_OUTPUT_TYPE,
    OFFERED_OUTPUT_TYPE,
    BEGIN,
    FLUSH,
    DRAIN,
    END_OF_STREAM
};

struct Step {
    Op op;
    // Compared exactly, so a different error code fails the step just as an unexpected success
    // does.
    HRESULT expected;
};

struct Order {
    const char* name;
    // Run in turn on one transform, so each expected answer depends on all the steps before it;
    // inserting or moving a step can change the answers that follow.
    std::vector<Step> steps;
};

// A table: a case a row.
// clang-format off
const Order ORDERS[] = {
    {"input_before_types",
     {{Op::INPUT, MF_E_TRANSFORM_TYPE_NOT_SET}, {Op::SET_INPUT_TYPE, S_OK}, {Op::INPUT, MF_E_TRANSFORM_TYPE_NOT_SET},
      {Op::CLEAR_INPUT_TYPE, S_OK}, {Op::SET_TYPES, S_OK}, {Op::INPUT, S_OK}, {Op::OUTPUT, S_OK}}},
    {"output_before_input",
     {{Op::OUTPUT, MF_E_TRANSFORM_TYPE_NOT_SET}, {Op::SET_TYPES, S_OK}, {Op::OUTPUT, MF_E_TRANSFORM_NEED_MORE_INPUT},
      {Op::BEGIN, S_OK}, {Op::OUTPUT, MF_E_TRANSFORM_NEED_MORE_INPUT}, {Op::DRAIN, S_OK},
      {Op::OUTPUT, MF_E_TRANSFORM_NEED_MORE_INPUT}}},
    {"input_twice",
     {{Op::SET_TYPES, S_OK}, {Op::INPUT, S_OK}, {Op::INPUT, MF_E_NOTACCEPTING}, {Op::INPUT, MF_E_NOTACCEPTING},
      {Op::OUTPUT, S_OK}, {Op::INPUT, S_OK}}},
    {"types_changed_while_streaming",
     {{Op::SET_TYPES, S_OK}, {Op::BEGIN, S_OK}, {Op::INPUT, S_OK},
      {Op::OTHER_INPUT_TYPE, MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING},
      {Op::CLEAR_INPUT_TYPE, MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING},
      {Op::CLEAR_OUTPUT_TYPE, S_OK}, {Op::OUTPUT, MF_E_TRANSFORM_TYPE_NOT_SET}, {Op::INPUT, MF_E_TRANSFORM_TYPE_NOT_SET},
      {Op::OFFERED_OUTPUT_TYPE, S_OK}, {Op::INPUT, MF_E_NOTACCEPTING}, {Op::OUTPUT, S_OK}, {Op::INPUT, S_OK},
      {Op::OUTPUT, S_OK},
      {Op::CLEAR_INPUT_TYPE, S_OK}, {Op::OTHER_INPUT_TYPE, S_OK}, {Op::INPUT, MF_E_TRANSFORM_TYPE_NOT_SET},
      {Op::OUTPUT, MF_E_TRANSFORM_TYPE_NOT_SET}, {Op::OFFERED_OUTPUT_TYPE, S_OK}, {Op::INPUT, S_OK},
      {Op::OUTPUT, MF_E_TRANSFORM_STREAM_CHANGE}, {Op::OFFERED_OUTPUT_TYPE, S_OK}, {Op::OUTPUT, S_OK}}},
    {"messages_out_of_place",
     {{Op::FLUSH, S_OK}, {Op::DRAIN, S_OK}, {Op::END_OF_STREAM, S_OK}, {Op::SET_TYPES, S_OK}, {Op::DRAIN, S_OK},
      {Op::DRAIN, S_OK}, {Op::INPUT, S_OK}, {Op::BEGIN, S_OK}, {Op::BEGIN, S_OK}, {Op::END_OF_STREAM, S_OK},
      {Op::FLUSH, S_OK}, {Op::FLUSH, S_OK}, {Op::OUTPUT, MF_E_TRANSFORM_NEED_MORE_INPUT}, {Op::INPUT, S_OK},
      {Op::DRAIN, S_OK}, {Op::INPUT, MF_E_NOTACCEPTING}, {Op::OUTPUT, MF_E_TRANSFORM_NEED_MORE_INPUT},
      {Op::INPUT, S_OK}, {Op::FLUSH, S_OK}}},
};
// clang-format on

void PrintTo(const Order& order, std::ostream* out) { *out << order.name; }

class WrongOrder : public ::testing::TestWithParam<Order> {};

TEST_P(WrongOrder, GetsTheDocumentedAnswersAndLeavesAUsableObject) {
    // Counted before the transform exists and again after the inner block has released it and the
    // session, so any difference is an object that was left behind.
    const long liveBefore = PlatformLiveObjectCount();
    {
        com_ptr<IMFTransform> transform = FreshTransform(false);
        TransformSession session(transform.get());
        size_t offset = 0;
        int index = 0;
        for (const Step& step : GetParam().steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            HRESULT hr = S_OK;
            // There is no default: an Op without a case would leave hr at S_OK and pass wherever
            // S_OK is expected.
            switch (step.op) {
                case Op::INPUT:
                    hr = session.Input(offset, 7000, 100);
                    // Only accepted input moves the offset, so a refused step offers the same
                    // bytes again. In input_twice the first input takes bytes 0 to 6999, both
                    // refused ones offer 7000 to 13999, and the last one delivers them.
                    if (hr == S_OK) offset += 7000;
                    break;
                case Op::OUTPUT: hr = session.Output(); break;
                case Op::SET_TYPES: hr = session.Negotiate(); break;
                case Op::SET_INPUT_TYPE:
                    // The temporary type lives until the end of this full expression, so the raw
                    // pointer is valid for the whole call.
                    hr = transform->SetInputType(0, FlacInputType(2, 44100).get(), 0);
                    break;
                case Op::OTHER_INPUT_TYPE:
                    hr = transform->SetInputType(0, FlacInputType(1, 22050).get(), 0);
                    break;
                // The answer depends on the input held: in types_changed_while_streaming it is
                // refused right after an input and accepted once the later input has been through
                // an output call.
                case Op::CLEAR_INPUT_TYPE: hr = transform->SetInputType(0, nullptr, 0); break;
                // Accepted even with input held, and the input survives: once an output type is
                // set again, new input is still refused and the next output call succeeds.
                case Op::CLEAR_OUTPUT_TYPE: hr = transform->SetOutputType(0, nullptr, 0); break;
                case Op::OFFERED_OUTPUT_TYPE: hr = SetOfferedOutputType(transform.get(), 0); break;
                case Op::BEGIN: hr = session.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING); break;
                // The offset is not moved back, so the flushed bytes are never sent again. In
                // messages_out_of_place bytes 0 to 6999 are flushed and the next input starts at
                // 7000, wherever that falls within a frame.
                case Op::FLUSH: hr = session.Message(MFT_MESSAGE_COMMAND_FLUSH); break;
                case Op::DRAIN: hr = session.Message(MFT_MESSAGE_COMMAND_DRAIN); break;
                case Op::END_OF_STREAM: hr = session.Message(MFT_MESSAGE_NOTIFY_END_OF_STREAM); break;
            }
            EXPECT_EQ(hr, step.expected);
        }
        // Whatever came out is the stream's own frames, in order, each whole.
        std::vector<ExpectedFrame> frames = Frames(Written().frameCount());
        // Flushed frames, and those no step asked for, are legitimately absent, so any frame may
        // be missing. A row such as output_before_input delivers none at all.
        for (ExpectedFrame& f : frames) f.optional = true;
        EXPECT_TRUE(MatchesFrames(session.Pcm(), Written().pcm, Written().PcmOffsets(), frames));
        // Runs on the same transform in whatever condition the last step left it, which may be
        // with input held or types cleared. It must come after the PCM check and inside the block,
        // while the transform is alive.
        ExpectDecodesWholeStream(transform.get());
    }
    EXPECT_EQ(PlatformLiveObjectCount(), liveBefore) << "media objects outlived the transform";
}

INSTANTIATE_TEST_SUITE_P(Sequences, WrongOrder, ::testing::ValuesIn(ORDERS),
                         [](const ::testing::TestParamInfo<Order>& info) {
                             // The row names become test names, so they must be unique within the
                             // table and contain only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
