/*
 * Fails each platform call on demand and checks that the chosen use, and no other, returns the
 * injected error. A table row pairs a call with a lambda that makes the call once and turns its
 * outcome into an HRESULT, so one test body serves all rows. The fixture builds what the lambdas
 * borrow and resets the fault state last, so its own calls are not counted. A separate test checks
 * that work the platform does inside a call is neither failed nor counted.
 */
#include <functional>

#include "platform_memory_stream.h"
#include "platform_test_support.h"

namespace {

// Objects made before a fault is armed, so that making them does not count.
struct Objects {
    // The raw pointers here each own one reference, taken in SetUp and given back in TearDown; the
    // table's lambdas only borrow them.
    IMFMediaType* type = nullptr;
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    IMFByteStream* stream = nullptr;
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    IMFAsyncResult* result = nullptr;  // with the probe as its callback
    // Lives as long as the fixture because an asynchronous read may still write here after
    // BeginRead has returned.
    BYTE bytes[4] = {};                // read into by the byte stream
};

// One use of a call whose result shows whether the injected failure fired.
struct FaultCase {
    // Also becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    PlatformCall call;
    // Must make the call under test exactly once per use: the test skips one use and expects the
    // second to fail, and it expects a count of 1 after a single use.
    std::function<HRESULT(Objects&)> use;
};
// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The high bit is set, so FAILED() holds for it, and comparing for equality tells it apart from
// other errors such as E_UNEXPECTED.
const HRESULT kInjected = KV_HRESULT(0x80AB0001);
// The derived fields have to agree: 2 channels of 16 bits give a block of 4 bytes, and 44100
// blocks a second give 176400 bytes.
const WAVEFORMATEX kPcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// Takes the pointer by reference because arguments are evaluated in no fixed order: a copy could
// be made while the pointer is still null, before the creating call stores the object, and the
// object would leak. The null check covers the uses where creation failed.
template <typename T>
HRESULT Released(HRESULT hr, T* const& object) {
    if (object) object->Release();
    return hr;
}

// A table: a case a row.
// clang-format off
const FaultCase kFaultCases[] = {
    {"HeapAlloc", PlatformCall::HeapAlloc,
     [](Objects&) {
       void* p = HeapAlloc(GetProcessHeap(), 0, 8);
       HeapFree(GetProcessHeap(), 0, p);
       // The allocator reports failure by a null pointer and not by an HRESULT, so null is
       // translated into the code the test compares with.
       return p ? S_OK : kInjected;
     }},
    {"CoTaskMemAlloc", PlatformCall::CoTaskMemAlloc,
     [](Objects&) {
       void* p = CoTaskMemAlloc(8);
       CoTaskMemFree(p);
       return p ? S_OK : kInjected;
     }},
    {"MFCreateMediaType", PlatformCall::MFCreateMediaType,
     [](Objects&) { IMFMediaType* t = nullptr; return Released(MFCreateMediaType(&t), t); }},
    {"MFCreateAttributes", PlatformCall::MFCreateAttributes,
     [](Objects&) { IMFAttributes* a = nullptr; return Released(MFCreateAttributes(&a, 0), a); }},
    {"MFCreateSample", PlatformCall::MFCreateSample,
     [](Objects&) { IMFSample* s = nullptr; return Released(MFCreateSample(&s), s); }},
    {"MFCreateMemoryBuffer", PlatformCall::MFCreateMemoryBuffer,
     [](Objects&) { IMFMediaBuffer* b = nullptr; return Released(MFCreateMemoryBuffer(4, &b), b); }},
    {"CoCreateFreeThreadedMarshaler", PlatformCall::CoCreateFreeThreadedMarshaler,
     [](Objects&) { IUnknown* m = nullptr; return Released(CoCreateFreeThreadedMarshaler(nullptr, &m), m); }},
    {"WindowsCreateString", PlatformCall::WindowsCreateString,
     [](Objects&) {
       HSTRING s = nullptr;
       const HRESULT hr = WindowsCreateString(L"x", 1, &s);
       // Accepts a null handle, so the failed creation needs no branch of its own.
       WindowsDeleteString(s);
       return hr;
     }},
    {"MFInitMediaTypeFromWaveFormatEx", PlatformCall::MFInitMediaTypeFromWaveFormatEx,
     [](Objects& o) { return MFInitMediaTypeFromWaveFormatEx(o.type, &kPcm, sizeof(kPcm)); }},
    {"MFCreateWaveFormatExFromMFMediaType", PlatformCall::MFCreateWaveFormatExFromMFMediaType,
     [](Objects& o) {
       WAVEFORMATEX* f = nullptr;
       const HRESULT hr = MFCreateWaveFormatExFromMFMediaType(o.type, &f, nullptr);
       // Ignores null, which is what f still holds if the conversion failed before allocating.
       CoTaskMemFree(f);
       return hr;
     }},
    {"AttributesSet", PlatformCall::AttributesSet,
     [](Objects& o) { IMFMediaType* t = o.type; return t->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1); }},
    {"AttributesGet", PlatformCall::AttributesGet,
     [](Objects& o) { IMFMediaType* t = o.type; UINT32 v; return t->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &v); }},
    {"AttributesCompare", PlatformCall::AttributesCompare,
     [](Objects& o) { IMFMediaType* t = o.type; BOOL r; return t->Compare(t, MF_ATTRIBUTES_MATCH_OUR_ITEMS, &r); }},
    {"MediaTypeGetMajorType", PlatformCall::MediaTypeGetMajorType,
     [](Objects& o) { IMFMediaType* t = o.type; GUID g; return t->GetMajorType(&g); }},
    {"MediaTypeIsEqual", PlatformCall::MediaTypeIsEqual,
     [](Objects& o) { IMFMediaType* t = o.type; DWORD f; return t->IsEqual(t, &f); }},
    {"MediaBufferLock", PlatformCall::MediaBufferLock,
     [](Objects& o) {
       BYTE* d;
       const HRESULT hr = o.buffer->Lock(&d, nullptr, nullptr);
       // Unlocks only after a successful Lock, so that locks and unlocks stay balanced over
       // repeated uses of the same buffer.
       if (SUCCEEDED(hr)) o.buffer->Unlock();
       return hr;
     }},
    {"MediaBufferUnlock", PlatformCall::MediaBufferUnlock,
     [](Objects& o) {
       BYTE* d;
       // Needed only so that there is a lock to undo; the result under test is that of Unlock.
       o.buffer->Lock(&d, nullptr, nullptr);
       return o.buffer->Unlock();  // a failed Unlock leaves the buffer locked: counted, not fatal
     }},
    {"MediaBufferGetMaxLength", PlatformCall::MediaBufferGetMaxLength,
     [](Objects& o) { IMFMediaBuffer* b = o.buffer; DWORD n; return b->GetMaxLength(&n); }},
    {"MediaBufferSetCurrentLength", PlatformCall::MediaBufferSetCurrentLength,
     [](Objects& o) { IMFMediaBuffer* b = o.buffer; return b->SetCurrentLength(1); }},
    {"SampleConvertToContiguousBuffer", PlatformCall::SampleConvertToContiguousBuffer,
     [](Objects& o) {
       IMFMediaBuffer* b = nullptr;
       return Released(o.sample->ConvertToContiguousBuffer(&b), b);
     }},
    {"SampleGetBufferByIndex", PlatformCall::SampleGetBufferByIndex,
     [](Objects& o) {
       IMFMediaBuffer* b = nullptr;
       // Index 0 is the one buffer SetUp added. The reference returned with it is dropped at once,
       // as the sample keeps its own.
       return Released(o.sample->GetBufferByIndex(0, &b), b);
     }},
    {"SampleSetSampleTime", PlatformCall::SampleSetSampleTime,
     [](Objects& o) { IMFSample* s = o.sample; return s->SetSampleTime(1); }},
    {"SampleSetSampleDuration", PlatformCall::SampleSetSampleDuration,
     [](Objects& o) { IMFSample* s = o.sample; return s->SetSampleDuration(1); }},
    {"MFCreateAsyncResult", PlatformCall::MFCreateAsyncResult,
     [](Objects&) { IMFAsyncResult* r = nullptr; return Released(MFCreateAsyncResult(nullptr, nullptr, nullptr, &r), r); }},
    {"MFInvokeCallback", PlatformCall::MFInvokeCallback,
     [](Objects& o) { return MFInvokeCallback(o.result); }},
    {"MFPutWorkItem", PlatformCall::MFPutWorkItem,
     [](Objects& o) { return MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, o.probe.get(), nullptr); }},
    {"MFCreateMediaEvent", PlatformCall::MFCreateMediaEvent,
     [](Objects&) { IMFMediaEvent* e = nullptr; return Released(MFCreateMediaEvent(MEError, GUID_NULL, S_OK, nullptr, &e), e); }},
    {"MFCreateEventQueue", PlatformCall::MFCreateEventQueue,
     [](Objects&) { IMFMediaEventQueue* q = nullptr; return Released(MFCreateEventQueue(&q), q); }},
    {"MFCreateStreamDescriptor", PlatformCall::MFCreateStreamDescriptor,
     [](Objects& o) { IMFStreamDescriptor* d = nullptr; return Released(MFCreateStreamDescriptor(0, 1, &o.type, &d), d); }},
    {"MFCreatePresentationDescriptor", PlatformCall::MFCreatePresentationDescriptor,
     [](Objects&) { IMFPresentationDescriptor* d = nullptr; return Released(MFCreatePresentationDescriptor(0, nullptr, &d), d); }},
    {"MFCreateFile", PlatformCall::MFCreateFile,
     [](Objects&) {
       IMFByteStream* f = nullptr;
       // On Linux this path names the running program, so there is a file to open without shipping
       // one with the tests.
       return Released(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, L"/proc/self/exe", &f), f);
     }},
    {"ByteStreamGetCapabilities", PlatformCall::ByteStreamGetCapabilities,
     [](Objects& o) { DWORD c; return o.stream->GetCapabilities(&c); }},
    {"ByteStreamGetLength", PlatformCall::ByteStreamGetLength,
     [](Objects& o) { QWORD n; return o.stream->GetLength(&n); }},
    {"ByteStreamSetCurrentPosition", PlatformCall::ByteStreamSetCurrentPosition,
     [](Objects& o) { return o.stream->SetCurrentPosition(1); }},
    {"ByteStreamSeek", PlatformCall::ByteStreamSeek,
     [](Objects& o) { QWORD p; return o.stream->Seek(msoBegin, 2, 0, &p); }},
    {"ByteStreamRead", PlatformCall::ByteStreamRead,
     [](Objects& o) { ULONG n; return o.stream->Read(o.bytes, 1, &n); }},
    {"ByteStreamBeginRead", PlatformCall::ByteStreamBeginRead,
     [](Objects& o) {
       const HRESULT hr = o.stream->BeginRead(o.bytes, 1, o.probe.get(), nullptr);
       // Lets the queued read finish before the next use starts another one into the same bytes.
       PlatformWorkQueueWaitIdle(10000);
       return hr;
     }},
    {"ByteStreamEndRead", PlatformCall::ByteStreamEndRead,
     [](Objects& o) {
       // Stays in place if the callback never runs, so a lost callback matches neither S_OK nor
       // kInjected and fails the test.
       HRESULT ended = E_UNEXPECTED;
       com_ptr<CallbackProbe> reader = CallbackProbe::Make([&](IMFAsyncResult* r) { ULONG n; ended = o.stream->EndRead(r, &n); });
       // BeginRead is not the armed call in this row, so its failure is reported as E_UNEXPECTED
       // and cannot pass for the injected one.
       if (FAILED(o.stream->BeginRead(o.bytes, 1, reader.get(), nullptr))) return E_UNEXPECTED;
       // The callback writes to ended, a local captured by reference, from a worker thread. The
       // wait has to come before ended is read and before it goes out of scope.
       PlatformWorkQueueWaitIdle(10000);
       reader->Forget();  // its invocation holds the read, which holds the probe
       return ended;
     }},
};
// clang-format on

class PlatformFaultTest : public PlatformTest, public ::testing::WithParamInterface<FaultCase> {
  protected:
    // The base runs first so that its live counts are taken before anything is made here; TearDown
    // then has to return to those counts.
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_EQ(MFCreateMediaType(&objects_.type), S_OK);
        // Fills in the attributes that later rows read, such as the channel count and the major
        // type, and makes the type convertible back to a wave format.
        ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(objects_.type, &kPcm, sizeof(kPcm)), S_OK);
        ASSERT_EQ(MFCreateMemoryBuffer(16, &objects_.buffer), S_OK);
        ASSERT_EQ(MFCreateSample(&objects_.sample), S_OK);
        ASSERT_EQ(objects_.sample->AddBuffer(objects_.buffer), S_OK);
        // The test makes nine uses in all and a read takes one byte at most, so 16 bytes are
        // enough for no read to reach the end.
        const BYTE content[16] = {};
        ASSERT_EQ(PlatformCreateMemoryByteStream(content, sizeof content,
                                                 PLATFORM_MEMORY_STREAM_CAPABILITIES, &objects_.stream),
                  S_OK);
        ASSERT_EQ(MFCreateAsyncResult(nullptr, objects_.probe.get(), nullptr, &objects_.result), S_OK);
        // Comes last so that the creating calls above, some of which are themselves under test, do
        // not add to the counts.
        PlatformFaultsReset();
    }
    void TearDown() override {
        // Rows such as MFPutWorkItem return before their callback has run, so the queue must be
        // idle before the probe and the result are let go.
        PlatformWorkQueueWaitIdle(10000);
        // Drops the invocations the probe recorded along with the references they hold; otherwise
        // the base would count those objects as leaked.
        objects_.probe->Forget();
        objects_.result->Release();
        objects_.stream->Release();
        objects_.sample->Release();
        objects_.buffer->Release();
        objects_.type->Release();
        // Runs after the releases because it compares the live counts with those taken in SetUp.
        PlatformTest::TearDown();
    }
    HRESULT Use() { return GetParam().use(objects_); }

    // Hides the base's private counter of the same name; the base's own methods go on using
    // theirs.
    Objects objects_;
};

// The fault fires on the chosen use only, with the chosen result, and leaks nothing.
TEST_P(PlatformFaultTest, FailsTheChosenUseOnly) {
    const FaultCase& c = GetParam();
    // The second argument is the number of uses to let pass first, here none; without a fourth
    // argument the fault fires once.
    PlatformFaultSet(c.call, 0, kInjected);
    EXPECT_EQ(Use(), kInjected);
    EXPECT_EQ(Use(), S_OK) << "a fault fires once";

    // The skip is counted from this point and not from the start of the test: two uses have gone
    // by already, yet the next one still passes and the one after it fails.
    PlatformFaultSet(c.call, 1, kInjected);
    EXPECT_EQ(Use(), S_OK);
    EXPECT_EQ(Use(), kInjected);
    EXPECT_EQ(Use(), S_OK);
    // Two uses before the second arming and three after it make five, so arming a fault does not
    // restart the count.
    EXPECT_GE(PlatformCallCount(c.call), 5);

    // The fourth argument makes the fault fire on two uses in a row before it is spent.
    PlatformFaultSet(c.call, 0, kInjected, 2);
    EXPECT_EQ(Use(), kInjected);
    EXPECT_EQ(Use(), kInjected);
    EXPECT_EQ(Use(), S_OK);

    // Armed and then reset before any use: the reset must both cancel the fault and clear the
    // count, which is why one more use brings it to exactly 1.
    PlatformFaultSet(c.call, 0, kInjected);
    PlatformFaultsReset();
    EXPECT_EQ(Use(), S_OK);
    EXPECT_EQ(PlatformCallCount(c.call), 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, PlatformFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

using PlatformFaultInternalTest = PlatformTest;

// The platform's own work inside a call neither fails nor counts as a use.
TEST_F(PlatformFaultInternalTest, InternalWorkIsNotInjected) {
    // Stays armed for the whole test, since no attribute is set directly here; a fault that
    // reached internal work would make the conversion below fail.
    PlatformFaultSet(PlatformCall::AttributesSet, 0, kInjected);
    PlatformFaultSet(PlatformCall::MFCreateMemoryBuffer, 0, kInjected);
    IMFMediaType* type = nullptr;
    ASSERT_EQ(MFCreateMediaType(&type), S_OK);
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type, &kPcm, sizeof(kPcm)), S_OK);  // sets many attributes
    type->Release();
    EXPECT_EQ(PlatformCallCount(PlatformCall::AttributesSet), 0);
    IMFSample* sample = nullptr;
    ASSERT_EQ(MFCreateSample(&sample), S_OK);
    // The first pass takes the armed failure and leaves buffer null. The second succeeds and adds
    // its buffer twice, giving the sample two entries to join.
    for (int i = 0; i < 2; ++i) {
        IMFMediaBuffer* buffer = nullptr;
        ASSERT_EQ(MFCreateMemoryBuffer(4, &buffer), i == 0 ? kInjected : S_OK);
        if (buffer) {
            sample->AddBuffer(buffer);
            sample->AddBuffer(buffer);
            // The sample holds references of its own, so the local one can go before the join.
            buffer->Release();
        }
    }
    IMFMediaBuffer* joined = nullptr;
    EXPECT_EQ(sample->ConvertToContiguousBuffer(&joined), S_OK) << "joining makes its buffer itself";
    joined->Release();
    sample->Release();
}

}  // namespace
