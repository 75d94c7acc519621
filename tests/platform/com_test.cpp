/*
 * Checks COM lifetime rules: who owns a reference, which object counts it, and when the object is
 * freed. Outer is a small object on the stack that embeds the free-threaded marshaler and exposes
 * its count, so a test can see which calls reach the outer object. The other tests use the
 * marshaler alone and four common media objects. Leaks are found by comparing the platform's live
 * object count before and after.
 */
#include "platform_test_support.h"

namespace {

// An object that aggregates the free-threaded marshaler the way a component does.
class Outer final : public IUnknown {
  public:
    // Passing this makes the marshaler part of this object. What comes back is the marshaler's own
    // IUnknown, whose references don't count here, so the two objects don't keep each other alive.
    HRESULT Init() { return CoCreateFreeThreadedMarshaler(this, &marshaler_); }
    ~Outer() {
        // Drops the one reference Init received, which frees the marshaler; the pointer is null if
        // Init was never called.
        if (marshaler_) marshaler_->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // IUnknown is answered here and not passed on, because COM identity requires the same
        // pointer whichever interface the caller asks through.
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // No AddRef is needed here: the pointer the marshaler hands out counts on this object, so
        // refs has already risen when the call returns.
        if (riid == IID_IMarshal && marshaler_) return marshaler_->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A plain counter is enough because the test uses the object from one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the stack

    ULONG refs = 1;
    IUnknown* marshaler_ = nullptr;
};

using FreeThreadedMarshalerTest = PlatformTest;

TEST_F(FreeThreadedMarshalerTest, AggregatesIntoItsOuterObject) {
    const long objects = PlatformLiveObjectCount();
    {
        // The inner scope runs the destructor before the last live count is taken.
        Outer outer;
        ASSERT_EQ(outer.Init(), S_OK);
        EXPECT_EQ(PlatformLiveObjectCount(), objects + 1);
        EXPECT_EQ(outer.refs, 1u) << "creating the marshaler takes no reference on the outer object";

        IMarshal* marshal = nullptr;
        ASSERT_EQ(outer.QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
        EXPECT_EQ(outer.refs, 2u) << "the IMarshal face counts on the outer object";
        IUnknown* identity = nullptr;
        // This takes refs from 2 to 3, and the two releases below bring it back to 1.
        ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer))
            << "the IMarshal face has the outer identity";
        identity->Release();

        CLSID unmarshaler = GUID_NULL;
        DWORD size = 0;
        EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, &outer, 0, nullptr, 0, &unmarshaler), S_OK);
        EXPECT_EQ(unmarshaler, CLSID_InProcFreeMarshaler);
        EXPECT_EQ(marshal->GetMarshalSizeMax(IID_IUnknown, &outer, 0, nullptr, 0, &size), S_OK);
        EXPECT_GT(size, 0u);
        marshal->Release();
        EXPECT_EQ(outer.refs, 1u);

        // The non-delegating face answers only for itself and IMarshal.
        IUnknown* inner = outer.marshaler_;
        // A non-null start shows that a failed query clears the result.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(inner->QueryInterface(IID_IMFAttributes, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
    }
    EXPECT_EQ(PlatformLiveObjectCount(), objects) << "released with its outer object";
}

TEST_F(FreeThreadedMarshalerTest, WorksWithoutAnOuterObjectAndRefusesANullResult) {
    IUnknown* marshaler = nullptr;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &marshaler), S_OK);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(marshaler->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    // With no outer object both pointers count on the marshaler itself: 1 from creation, 2 after
    // the query, then 1 and 0.
    EXPECT_EQ(marshal->Release(), 1u);
    EXPECT_EQ(marshaler->Release(), 0u);
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, nullptr), E_INVALIDARG);
}

using ReferenceCountTest = PlatformTest;

// Every object kind counts its references and goes away with the last one.
TEST_F(ReferenceCountTest, EveryObjectCountsAndFreesItself) {
    const long objects = PlatformLiveObjectCount();
    IMFAttributes* attributes = nullptr;
    IMFMediaType* type = nullptr;
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    ASSERT_EQ(MFCreateAttributes(&attributes, 0), S_OK);
    ASSERT_EQ(MFCreateMediaType(&type), S_OK);
    ASSERT_EQ(MFCreateSample(&sample), S_OK);
    ASSERT_EQ(MFCreateMemoryBuffer(8, &buffer), S_OK);
    EXPECT_EQ(PlatformLiveObjectCount(), objects + 4);
    ASSERT_EQ(sample->AddBuffer(buffer), S_OK);
    ASSERT_EQ(attributes->SetUnknown(MF_MT_WRAPPED_TYPE, type), S_OK);
    // The result is compared with what AddRef returned, because the four objects have different
    // counts: the type and the buffer are also held by others.
    for (IUnknown* object : {static_cast<IUnknown*>(attributes), static_cast<IUnknown*>(type),
                             static_cast<IUnknown*>(sample), static_cast<IUnknown*>(buffer)}) {
        const ULONG raised = object->AddRef();
        EXPECT_EQ(object->Release(), raised - 1);
    }
    EXPECT_EQ(type->Release(), 1u) << "the attribute store still holds the type";
    EXPECT_EQ(buffer->Release(), 1u) << "the sample still holds the buffer";
    // Freeing the store also drops the last reference to the type, and freeing the sample does the
    // same for the buffer. Both raw pointers are dead after that, and all four objects are gone.
    EXPECT_EQ(attributes->Release(), 0u);
    EXPECT_EQ(sample->Release(), 0u);
    EXPECT_EQ(PlatformLiveObjectCount(), objects);
}

}  // namespace
