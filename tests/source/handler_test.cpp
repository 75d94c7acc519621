// The byte-stream handler: opening on a work queue and completing through the caller's
// callback, what it refuses, streams it cannot read and read failures (each failing the
// creation with its own HRESULT), and cancellation.
#include "flac_byte_stream_handler.h"
#include "gated_byte_stream.h"
#include "module_object_count.h"
#include "runtime_class.h"
#include "source_session.h"

namespace {

// The top bit makes this a failure code, and it differs from the codes the tests expect of the
// handler itself, so finding it in a result shows that the injected failure came through
// unchanged.
const HRESULT kInjected = KV_HRESULT(0x80AB0042);

com_ptr<IMFByteStreamHandler> NewHandler() {
    com_ptr<IMFByteStreamHandler> handler;
    EXPECT_EQ(RuntimeObjectCreateAs<CFlacByteStreamHandler>(handler.put()), S_OK);
    return handler;
}

// Release returns the count left after it, which is the count from before the AddRef: an object
// held by one com_ptr alone gives 1. The object must not be null.
ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

std::vector<uint8_t> GoodImage() { return FakeImage(SineFakeStream(2, 44100, 4096, 2)); }

using HandlerTest = SourceTest;

TEST_F(HandlerTest, OpensOnAWorkerThreadAndHandsTheSourceToTheCallback) {
    const FakeStream stream = SineFakeStream(2, 44100, 4096, 4);
    com_ptr<IMFByteStream> bytes = MemoryStream(FakeImage(stream));
    com_ptr<IMFByteStreamHandler> handler = NewHandler();
    com_ptr<IMFAttributes> state;
    ASSERT_EQ(MFCreateAttributes(state.put(), 0), S_OK);
    // This starts as a type that the open must not give, and `ended` below as a failure, so the
    // later checks show that EndCreateObject ran and wrote both.
    MF_OBJECT_TYPE type = MF_OBJECT_BYTESTREAM;
    com_ptr<IUnknown> object;
    HRESULT ended = E_UNEXPECTED;
    // The callback ends the open on the thread that invokes it and writes the test's locals by
    // reference. The test therefore reads them only after WaitFor, and they have to outlive the
    // open.
    com_ptr<CallbackProbe> probe = CallbackProbe::Make(
        [&](IMFAsyncResult* result) { ended = handler->EndCreateObject(result, &type, object.put()); });
    com_ptr<IUnknown> cookie;
    ASSERT_EQ(handler->BeginCreateObject(bytes.get(), L"x.flac",
                                         MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_READ, nullptr,
                                         cookie.put(), probe.get(), state.get()),
              S_OK);
    EXPECT_TRUE(cookie);
    ASSERT_TRUE(probe->WaitFor(1));
    // A second completion could arrive only after the first, so the count is checked after Settle
    // and not straight after WaitFor.
    Settle();
    EXPECT_EQ(probe->Count(), 1u) << "completed once";
    EXPECT_NE(probe->At(0).thread, std::this_thread::get_id());
    EXPECT_EQ(probe->At(0).state.get(), static_cast<IUnknown*>(state.get()));
    EXPECT_EQ(ended, S_OK);
    EXPECT_EQ(type, MF_OBJECT_MEDIASOURCE);
    com_ptr<IMFMediaSource> source;
    ASSERT_EQ(object->QueryInterface(IID_IMFMediaSource, source.put_void()), S_OK);
    // The recorded invocation holds a reference on the state, so it has to go before the state's
    // references are counted. It also puts the probe's count back to 0, which the check after the
    // late cancel relies on.
    probe->Forget();
    EXPECT_EQ(RefsOf(state.get()), 1u) << "the open let go of the caller's state";
    EXPECT_EQ(LastOpenedFormat().channels, 2u);

    EXPECT_EQ(handler->CancelObjectCreation(cookie.get()), S_OK) << "too late: harmless";
    Settle();
    EXPECT_EQ(probe->Count(), 0u);
    DWORD characteristics = 0;
    EXPECT_EQ(source->GetCharacteristics(&characteristics), S_OK) << "the source is unharmed";
    EXPECT_EQ(source->Shutdown(), S_OK);

    // A bare result that no open made is enough here, since these calls test only the arguments: a
    // missing out pointer gives E_POINTER, a missing result E_INVALIDARG.
    com_ptr<IMFAsyncResult> result;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, nullptr, nullptr, result.put()), S_OK);
    EXPECT_EQ(handler->EndCreateObject(result.get(), nullptr, object.put()), E_POINTER);
    EXPECT_EQ(handler->EndCreateObject(result.get(), &type, nullptr), E_POINTER);
    EXPECT_EQ(handler->EndCreateObject(nullptr, &type, object.put()), E_INVALIDARG);
}

// The resolver may have read from the stream before: the file is read from its start.
TEST_F(HandlerTest, ReadsTheStreamFromItsStartWhereverItStands) {
    com_ptr<IMFByteStream> bytes = MemoryStream(GoodImage());
    // The image's header begins at 0, so an open that read on from here would miss the beginning
    // of it.
    ASSERT_EQ(bytes->SetCurrentPosition(100), S_OK);
    const Opened opened = OpenThroughHandler(bytes.get());
    ASSERT_EQ(opened.status, S_OK);
    EXPECT_EQ(opened.source->Shutdown(), S_OK);
}

TEST_F(HandlerTest, RefusesWhatItDoesNotServe) {
    com_ptr<IMFByteStream> bytes = MemoryStream(FakeImage(SineFakeStream(1, 8000, 1000, 1)));
    com_ptr<IMFByteStreamHandler> handler = NewHandler();
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    struct Case {
        const char* name;
        IMFByteStream* stream;
        DWORD flags;
        IMFAsyncCallback* callback;
    };
    // Each case has one thing wrong and is otherwise acceptable, so the E_INVALIDARG can be put
    // down to the thing its name gives.
    const Case cases[] = {
        {"no stream", nullptr, MF_RESOLUTION_MEDIASOURCE, probe.get()},
        {"no callback", bytes.get(), MF_RESOLUTION_MEDIASOURCE, nullptr},
        {"a byte stream asked for", bytes.get(), MF_RESOLUTION_BYTESTREAM, probe.get()},
    };
    for (const Case& c : cases) {
        // The cookie starts as a non-null value, so finding null afterwards shows that the refusal
        // cleared it. It is a raw pointer because a com_ptr would try to release the made-up
        // address.
        IUnknown* cookie = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(handler->BeginCreateObject(c.stream, nullptr, c.flags, nullptr, &cookie, c.callback,
                                             nullptr),
                  E_INVALIDARG)
            << c.name;
        EXPECT_EQ(cookie, nullptr) << c.name;
    }
    QWORD bytesNeeded = 7;
    EXPECT_EQ(handler->GetMaxNumberOfBytesRequiredForResolution(&bytesNeeded), E_NOTIMPL);
    EXPECT_EQ(handler->GetMaxNumberOfBytesRequiredForResolution(nullptr), E_POINTER);
    EXPECT_EQ(handler->CancelObjectCreation(nullptr), E_INVALIDARG);
    EXPECT_EQ(handler->CancelObjectCreation(bytes.get()), S_OK) << "a foreign cookie is harmless";
    // A refusal is reported by the return value alone. Settle gives a callback that was queued by
    // mistake time to show up in the count.
    Settle();
    EXPECT_EQ(probe->Count(), 0u);
}

// One way for an open to fail: an image and capabilities to open it with, the platform call to
// make fail, if any, and the HRESULT the creation must end with.
struct OpenFailure {
    const char* name;
    std::vector<uint8_t> image;
    DWORD capabilities;
    PlatformCall call;  // Count: no fault
    // Counted from zero: 0 fails the first such call, 1 lets the first through and fails the
    // second, as the two ByteStreamRead cases do for the header and the frame table.
    long nth;
    HRESULT expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case;
// without it the struct would be dumped as raw bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

std::vector<OpenFailure> OpenFailures() {
    // Clearing the frames afterwards keeps a valid format, so the image has a good header and an
    // empty frame table.
    FakeStream frameless = SineFakeStream(2, 44100, 4096, 1);
    frameless.frames.clear();
    const DWORD all = PLATFORM_MEMORY_STREAM_CAPABILITIES;
    const PlatformCall none = PlatformCall::Count;
    // Streams that cannot be read as FLAC end in MF_E_UNSUPPORTED_BYTESTREAM_TYPE, while a failing
    // platform call keeps its own code. The injected cases use a good image with every capability,
    // so nothing but the fault can stop them.
    return {
        {"NotAStreamItKnows", std::vector<uint8_t>(4096, 0x5A), all, none, 0,
         MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
        {"Empty", {}, all, none, 0, MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
        {"NoFrame", FakeImage(frameless), all, none, 0, MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
        {"NotReadable", GoodImage(), MFBYTESTREAM_IS_SEEKABLE, none, 0,
         MF_E_UNSUPPORTED_BYTESTREAM_TYPE},
        {"CapabilitiesFail", GoodImage(), all, PlatformCall::ByteStreamGetCapabilities, 0, kInjected},
        {"LengthFails", GoodImage(), all, PlatformCall::ByteStreamGetLength, 0, kInjected},
        {"HeaderReadFails", GoodImage(), all, PlatformCall::ByteStreamRead, 0, kInjected},
        {"FrameTableReadFails", GoodImage(), all, PlatformCall::ByteStreamRead, 1, kInjected},
        {"EventQueueFails", GoodImage(), all, PlatformCall::MFCreateEventQueue, 1, kInjected},
        {"DescriptorFails", GoodImage(), all, PlatformCall::MFCreatePresentationDescriptor, 0,
         kInjected},
        {"MediaTypeFails", GoodImage(), all, PlatformCall::MFCreateMediaType, 0, kInjected},
    };
}

class OpenFailureTest : public SourceTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, CreationFailsWithItsReasonAndLeavesNothing) {
    const OpenFailure& c = GetParam();
    com_ptr<IMFByteStream> bytes = MemoryStream(c.image, c.capabilities);
    // The fault is set once the byte stream exists, so that making the stream cannot be what
    // fails.
    if (c.call != PlatformCall::Count) PlatformFaultSet(c.call, c.nth, kInjected);
    const Opened opened = OpenThroughHandler(bytes.get());
    EXPECT_EQ(opened.status, c.expected);
    EXPECT_EQ(opened.type, MF_OBJECT_INVALID);
    EXPECT_FALSE(opened.source);
    // The one reference left is the test's own `bytes`; a higher count would mean that the failed
    // open still holds the stream.
    EXPECT_EQ(RefsOf(bytes.get()), 1u) << "the byte stream is let go";
}

INSTANTIATE_TEST_SUITE_P(Streams, OpenFailureTest, ::testing::ValuesIn(OpenFailures()),
                         [](const ::testing::TestParamInfo<OpenFailure>& info) {
                             // The name becomes part of the test's name, where GoogleTest takes
                             // only letters, digits and underscores and wants no duplicates. A new
                             // case needs a name that fits.
                             return info.param.name;
                         });

TEST_F(HandlerTest, EveryAllocationFailureFailsTheOpenAndLeavesNothing) {
    com_ptr<IMFByteStream> bytes = MemoryStream(GoodImage());
    // Each round fails one allocation further on, until the open no longer reaches the failing one
    // and succeeds. If an open made 12 allocations, rounds 0 to 11 would fail and round 12 would
    // end the loop.
    for (long nth = 0;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        // This bound ends the loop if the open never succeeds; raise it if an open comes to need
        // 100 allocations or more.
        ASSERT_LT(nth, 100);
        PlatformFaultsReset();
        PlatformFaultSet(PlatformCall::HeapAlloc, nth, E_OUTOFMEMORY);
        const Opened opened = OpenThroughHandler(bytes.get());
        // In the last round the fault has not fired yet. Clearing it here keeps it from hitting
        // the source's Shutdown or the checks below.
        PlatformFaultsReset();
        if (opened.status == S_OK) {
            ASSERT_TRUE(opened.source);
            EXPECT_EQ(opened.source->Shutdown(), S_OK);
            break;
        }
        EXPECT_EQ(opened.status, E_OUTOFMEMORY);
        EXPECT_FALSE(opened.source);
        // The objects may be released on the worker thread after the callback, so the count is
        // taken once that work is over.
        Settle();
        EXPECT_EQ(ModuleObjectCountGet(), 0);
    }
}

// The caller cannot be told when its callback cannot be invoked: the source made for it
// is shut down and freed.
TEST_F(HandlerTest, AnOpenThatCannotCompleteDropsItsSource) {
    com_ptr<IMFByteStream> bytes = MemoryStream(GoodImage());
    com_ptr<IMFByteStreamHandler> handler = NewHandler();
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    // The callback is invoked at the end of the open, after BeginCreateObject has returned, so
    // this failure cannot show in its result. The work item below is queued inside
    // BeginCreateObject, which can still report it.
    PlatformFaultSet(PlatformCall::MFInvokeCallback, 0, kInjected);
    ASSERT_EQ(handler->BeginCreateObject(bytes.get(), nullptr, MF_RESOLUTION_MEDIASOURCE, nullptr,
                                         nullptr, probe.get(), nullptr),
              S_OK);
    Settle();
    EXPECT_EQ(probe->Count(), 0u);
    PlatformFaultSet(PlatformCall::MFPutWorkItem, 0, kInjected);
    EXPECT_EQ(handler->BeginCreateObject(bytes.get(), nullptr, MF_RESOLUTION_MEDIASOURCE, nullptr,
                                         nullptr, probe.get(), nullptr),
              kInjected)
        << "an open that cannot be queued fails at once";
}

// Cancelling a pending open completes it at once, while its read is still held; the
// source it then makes is shut down; nothing is completed twice or left behind.
TEST_F(HandlerTest, CancellingAPendingOpenCompletesItAtOnce) {
    com_ptr<IMFByteStream> bytes = MemoryStream(GoodImage());
    com_ptr<GatedByteStream> gated = GatedByteStream::Over(bytes.get());
    gated->Close(GatedByteStream::Gate::Capabilities);
    com_ptr<IMFByteStreamHandler> handler = NewHandler();
    HRESULT ended = E_UNEXPECTED;
    // This starts as the type of a successful open, so MF_OBJECT_INVALID below shows that the
    // cancelled end overwrote it.
    MF_OBJECT_TYPE type = MF_OBJECT_MEDIASOURCE;
    com_ptr<IUnknown> object;
    com_ptr<CallbackProbe> probe = CallbackProbe::Make(
        [&](IMFAsyncResult* result) { ended = handler->EndCreateObject(result, &type, object.put()); });
    com_ptr<IUnknown> cookie;
    ASSERT_EQ(handler->BeginCreateObject(gated.get(), nullptr, MF_RESOLUTION_MEDIASOURCE, nullptr,
                                         cookie.put(), probe.get(), nullptr),
              S_OK);
    ASSERT_TRUE(gated->WaitUntilHeld());
    EXPECT_EQ(handler->CancelObjectCreation(cookie.get()), S_OK);
    // The gate is still closed here, so this completion can come only from the cancel and not from
    // the open itself.
    ASSERT_TRUE(probe->WaitFor(1)) << "completed while the open is still held";
    EXPECT_EQ(ended, MF_E_OPERATION_CANCELLED);
    EXPECT_EQ(type, MF_OBJECT_INVALID);
    EXPECT_FALSE(object);

    // With the handler and the cookie gone, the test no longer keeps the open alive through them.
    handler.reset();
    cookie.reset();
    EXPECT_GT(ModuleObjectCountGet(), 0) << "the pending open keeps the library loaded";
    gated->Open();
    Settle();
    EXPECT_EQ(probe->Count(), 1u) << "completed once";
    // The probe's record may keep the library's objects alive, so it is dropped before they are
    // counted.
    probe->Forget();
    EXPECT_EQ(ModuleObjectCountGet(), 0) << "the source it made afterwards went";
    EXPECT_EQ(RefsOf(gated.get()), 1u);
}

// The caller may let go of the handler and the cookie at once: the open still completes.
TEST_F(HandlerTest, AnOpenOutlivesItsHandlerAndCookie) {
    com_ptr<IMFByteStream> bytes = MemoryStream(GoodImage());
    com_ptr<GatedByteStream> gated = GatedByteStream::Over(bytes.get());
    gated->Close(GatedByteStream::Gate::Read);
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    {
        com_ptr<IMFByteStreamHandler> handler = NewHandler();
        com_ptr<IUnknown> cookie;
        ASSERT_EQ(handler->BeginCreateObject(gated.get(), nullptr, MF_RESOLUTION_MEDIASOURCE, nullptr,
                                             cookie.put(), probe.get(), nullptr),
                  S_OK);
        // The scope may end only when the open is inside its read; otherwise the handler and
        // cookie could go before the work had begun.
        ASSERT_TRUE(gated->WaitUntilHeld());
    }
    EXPECT_GT(ModuleObjectCountGet(), 0);
    gated->Open();
    ASSERT_TRUE(probe->WaitFor(1));
    Settle();
    // The handler is gone, so EndCreateObject cannot be called; the outcome is taken from what the
    // probe recorded. The copy keeps the object for the checks below.
    const CallbackProbe::Invocation done = probe->At(0);
    EXPECT_EQ(done.status, S_OK);
    com_ptr<IMFMediaSource> source;
    ASSERT_TRUE(done.object);
    ASSERT_EQ(done.object->QueryInterface(IID_IMFMediaSource, source.put_void()), S_OK);
    probe->Forget();
    EXPECT_EQ(source->Shutdown(), S_OK);
}

}  // namespace
