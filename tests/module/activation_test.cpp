// The component library as the Windows Runtime sees it: its exports, the class ids it
// answers for, the factory caches and unloading, and the identity of the activated
// objects (the decoder and the byte-stream handler). The library is loaded with dlopen,
// as a host loads it.
#include <gtest/gtest.h>

#include "callback_probe.h"
#include "com_test_helpers.h"
#include "component_library.h"
#include "gated_byte_stream.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "platform_memory_stream.h"

#include <string>

namespace {

// canUnloadNow is more than a check here: when it finds no live object it also releases the cached
// factories. Calling it before and after every test therefore reports leaks and gives each test
// cold caches.
class ActivationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Component().getActivationFactory, nullptr);
        PlatformFaultsReset();
        ASSERT_EQ(Component().canUnloadNow(), S_OK) << "a previous test left an object alive";
        PlatformClearOriginatedError();
    }
    void TearDown() override {
        PlatformFaultsReset();
        EXPECT_EQ(Component().canUnloadNow(), S_OK) << "an object outlived its test";
    }
};

// The class id is a std::wstring, not a plain pointer, because some cases contain null characters
// and need an explicit length.
struct ClassIdCase {
    const char* name;
    std::wstring classId;
    HRESULT expected;
    const wchar_t* message;  // of the originated error; null for none
};

// The length 24 counts the null: 11 + 1 + 1 + 11 characters for the embedded one, 23 + 1 for the
// trailing one. Without it the text would stop at the first null, and the trailing case would turn
// into the exact name and succeed. The empty case reaches the library as a null HSTRING, since
// HStringHolder creates no string for empty text.
const ClassIdCase kClassIdCases[] = {
    {"exact", L"Kestrelvine.Kestrelvine", S_OK, nullptr},
    {"other case", L"kestrelvine.kestrelvine", CLASS_E_CLASSNOTAVAILABLE, nullptr},
    {"trailing space", L"Kestrelvine.Kestrelvine ", CLASS_E_CLASSNOTAVAILABLE, nullptr},
    {"missing dot", L"KestrelvineKestrelvine", CLASS_E_CLASSNOTAVAILABLE, nullptr},
    {"prefix", L"Kestrelvine.", CLASS_E_CLASSNOTAVAILABLE, nullptr},
    {"the handler", L"Kestrelvine.FlacByteStreamHandler", S_OK, nullptr},
    {"the handler in another case", L"Kestrelvine.flacbytestreamhandler", CLASS_E_CLASSNOTAVAILABLE,
     nullptr},
    {"a prefix of the handler", L"Kestrelvine.FlacByteStream", CLASS_E_CLASSNOTAVAILABLE, nullptr},
    {"empty", L"", E_INVALIDARG, L"pActivatibleClassId"},
    {"embedded null", std::wstring(L"Kestrelvine\0.Kestrelvine", 24), E_INVALIDARG,
     L"pActivatibleClassId"},
    {"trailing null", std::wstring(L"Kestrelvine.Kestrelvine\0", 24), E_INVALIDARG,
     L"pActivatibleClassId"},
};

TEST_F(ActivationTest, ClassIdMatchesExactlyAndFailuresAreOriginated) {
    for (const ClassIdCase& c : kClassIdCases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of 1 checked below belongs to this case alone.
        PlatformClearOriginatedError();
        HStringHolder classId(c.classId);
        // A non-null start value shows that a failing call writes null itself.
        IActivationFactory* factory = reinterpret_cast<IActivationFactory*>(1);
        EXPECT_EQ(Component().getActivationFactory(classId.Get(), &factory), c.expected);
        const PlatformOriginatedError originated = PlatformLastOriginatedError();
        if (c.expected == S_OK) {
            ASSERT_NE(factory, nullptr);
            // The pointer is raw, so the reference is given back by hand; keeping it would make
            // the check in TearDown answer S_FALSE.
            factory->Release();
            EXPECT_EQ(originated.count, 0);
            continue;
        }
        EXPECT_EQ(factory, nullptr);
        EXPECT_EQ(originated.count, 1);
        EXPECT_EQ(originated.error, c.expected);
        // Built with the reported length, so the whole message is compared. An unknown class is
        // originated without text, a malformed id with the parameter's name.
        EXPECT_EQ(std::wstring(originated.message, originated.messageLength),
                  c.message != nullptr ? c.message : L"");
    }
}

TEST_F(ActivationTest, ExportsRefuseNullOutPointersAndClassicClasses) {
    HStringHolder classId(KESTRELVINE_CLASS_ID);
    EXPECT_EQ(Component().getActivationFactory(classId.Get(), nullptr), E_POINTER);
    EXPECT_EQ(Component().getClassObject(IID_IMFTransform, IID_IUnknown, nullptr), E_POINTER);

    void* object = reinterpret_cast<void*>(1);
    // The interface id only serves as some class id; the export offers no classic class under it.
    EXPECT_EQ(Component().getClassObject(IID_IMFTransform, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // None of the three refusals above is originated, unlike the failures for a bad class id.
    EXPECT_EQ(PlatformLastOriginatedError().count, 0);
}

// One factory is cached and shared until DllCanUnloadNow finds no live object; then it
// is released, and the next request makes a new one.
TEST_F(ActivationTest, FactoryIsCachedUntilTheLibraryMayUnload) {
    com_ptr<IActivationFactory> first = KestrelvineFactory();
    // The first factory already exists, so an unchanged count proves that the second request
    // allocated nothing.
    const long allocations = PlatformCallCount(PlatformCall::HeapAlloc);
    com_ptr<IActivationFactory> second = KestrelvineFactory();
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(PlatformCallCount(PlatformCall::HeapAlloc), allocations);
    EXPECT_EQ(Component().canUnloadNow(), S_FALSE) << "the factory is held";

    com_ptr<IInspectable> object;
    ASSERT_EQ(first->ActivateInstance(object.put()), S_OK);
    // With both factory references gone, the activated object is the only thing left to keep the
    // library loaded.
    first.reset();
    second.reset();
    EXPECT_EQ(Component().canUnloadNow(), S_FALSE) << "an object is alive";
    object.reset();
    // This successful check also empties the cache, which is why the request below has to
    // allocate.
    EXPECT_EQ(Component().canUnloadNow(), S_OK);

    // A new baseline is needed because ActivateInstance has allocated since the first one.
    const long beforeNew = PlatformCallCount(PlatformCall::HeapAlloc);
    com_ptr<IActivationFactory> third = KestrelvineFactory();
    EXPECT_EQ(PlatformCallCount(PlatformCall::HeapAlloc), beforeNew + 1) << "a new factory";
}

// The library's two classes: the face each has beside IMediaExtension, which the other
// does not answer for.
struct LibraryClass {
    const char* name;
    const wchar_t* classId;
    const IID* face;
    const IID* otherFace;
};
// gtest finds this by argument lookup and prints the parameter by name; otherwise it would print
// the raw bytes of the struct.
void PrintTo(const LibraryClass& c, std::ostream* os) { *os << c.name; }

// The two rows mirror each other: the face of one class is the face that the other must refuse.
const LibraryClass kLibraryClasses[] = {
    {"Decoder", KESTRELVINE_CLASS_ID, &IID_IMFTransform, &IID_IMFByteStreamHandler},
    {"ByteStreamHandler", HANDLER_CLASS_ID, &IID_IMFByteStreamHandler, &IID_IMFTransform},
};

// Combines the leak checks of ActivationTest with a class parameter, so every TEST_P below runs
// once per library class.
class ActivatedClassTest : public ActivationTest, public ::testing::WithParamInterface<LibraryClass> {};

// The values index the faces array in the test below, so their order matters: Identity must be 0,
// the slot filled in advance. None stands last and is handled before any indexing.
enum class Face { Identity, WeakSource, Marshaler, Own, None };

struct FaceCase {
    const char* name;
    const IID* iid;
    Face face;
};

TEST_P(ActivatedClassTest, ObjectAnswersForExactlyItsInterfacesWithOneIdentity) {
    const LibraryClass& library = GetParam();
    const FaceCase faceCases[] = {
        {"IUnknown", &IID_IUnknown, Face::Identity},
        {"IInspectable", &IID_IInspectable, Face::Identity},
        {"IMediaExtension", &IID_IMediaExtension, Face::Identity},
        {"IWeakReferenceSource", &IID_IWeakReferenceSource, Face::WeakSource},
        {"IMarshal", &IID_IMarshal, Face::Marshaler},
        {"IAgileObject", &IID_IAgileObject, Face::Marshaler},
        {"its own face", library.face, Face::Own},
        {"the other class's face", library.otherFace, Face::None},
        {"IActivationFactory", &IID_IActivationFactory, Face::None},
        {"IWeakReference", &IID_IWeakReference, Face::None},
        {"IMFAttributes", &IID_IMFAttributes, Face::None},
        {"IPropertySet", &IID_IPropertySet, Face::None},
    };
    com_ptr<IInspectable> object = Activate(library.classId);
    ASSERT_TRUE(object);
    EXPECT_EQ(ReferenceCount(object.get()), 1u) << "the caller holds the only reference";
    // Slot 0 starts with the activated pointer, so IUnknown, IInspectable and IMediaExtension must
    // all return that same address. The other slots take the first pointer returned for their face
    // and hold later queries to it: IMarshal fills slot 2, and IAgileObject must then match it.
    void* faces[5] = {object.get(), nullptr, nullptr, nullptr, nullptr};
    for (const FaceCase& c : faceCases) {
        SCOPED_TRACE(c.name);
        com_ptr<IUnknown> face;
        const HRESULT hr = object->QueryInterface(*c.iid, face.put_void());
        if (c.face == Face::None) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_FALSE(face);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        // One reference is object's and one is face's: whichever interface was asked for, the
        // count is the same shared one.
        EXPECT_EQ(ReferenceCount(object.get()), 2u);
        // A reference to the slot, so the assignment below is stored in the array for later cases.
        void*& expected = faces[static_cast<int>(c.face)];
        if (expected == nullptr) {
            expected = face.get();
        }
        EXPECT_EQ(face.get(), expected) << "one pointer per face";
        // Asking any face for IUnknown must lead back to the same address, which is how COM
        // callers tell whether two pointers are one object.
        EXPECT_EQ(Identity(face.get()), object.get());
    }
    // Each face released its reference at the end of its round, so only the caller's is left.
    EXPECT_EQ(ReferenceCount(object.get()), 1u);
}

TEST_P(ActivatedClassTest, ObjectDescribesItsRuntimeClass) {
    const LibraryClass& library = GetParam();
    com_ptr<IInspectable> object = Activate(library.classId);
    ASSERT_TRUE(object);
    ULONG count = 0;
    IID* iids = nullptr;
    ASSERT_EQ(object->GetIids(&count, &iids), S_OK);
    // The list leaves out IUnknown, IInspectable and the two marshaling interfaces, although the
    // object answers for them. The order is checked too, with the class's own face last.
    ASSERT_EQ(count, 3u);
    EXPECT_TRUE(IsEqualGUID(iids[0], IID_IMediaExtension));
    EXPECT_TRUE(IsEqualGUID(iids[1], IID_IWeakReferenceSource));
    EXPECT_TRUE(IsEqualGUID(iids[2], *library.face));
    // The array is task memory that the callee allocated and the caller must free.
    CoTaskMemFree(iids);

    HSTRING name = nullptr;
    ASSERT_EQ(object->GetRuntimeClassName(&name), S_OK);
    EXPECT_EQ(WindowsGetStringLen(name), std::wcslen(library.classId));
    EXPECT_EQ(StringOf(name), library.classId);
    WindowsDeleteString(name);

    // Starts at a value other than the expected one, so the check fails if the call writes
    // nothing.
    TrustLevel trust = FullTrust;
    EXPECT_EQ(object->GetTrustLevel(&trust), S_OK);
    EXPECT_EQ(trust, BaseTrust);

    com_ptr<IMediaExtension> extension;
    ASSERT_EQ(object->QueryInterface(IID_IMediaExtension, extension.put_void()), S_OK);
    // Null properties are accepted, so a host without any configuration can make the call.
    EXPECT_EQ(extension->SetProperties(nullptr), S_OK);
}

// The name function makes each class readable in the test name. gtest requires these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Classes, ActivatedClassTest, ::testing::ValuesIn(kLibraryClasses),
                         [](const ::testing::TestParamInfo<LibraryClass>& info) {
                             return info.param.name;
                         });

// Each class has its own factory, cached until the library may unload.
TEST_F(ActivationTest, EachClassHasItsOwnCachedFactory) {
    HStringHolder handlerId(HANDLER_CLASS_ID);
    com_ptr<IActivationFactory> decoder = KestrelvineFactory();
    com_ptr<IActivationFactory> handler, handlerAgain;
    ASSERT_EQ(Component().getActivationFactory(handlerId.Get(), handler.put()), S_OK);
    ASSERT_EQ(Component().getActivationFactory(handlerId.Get(), handlerAgain.put()), S_OK);
    EXPECT_NE(handler.get(), decoder.get());
    EXPECT_EQ(handlerAgain.get(), handler.get());
    // Only the handler's factory is still held, so the S_FALSE below shows that the live count
    // covers both classes and not just the decoder.
    decoder.reset();
    EXPECT_EQ(Component().canUnloadNow(), S_FALSE) << "the handler's factory is held";
}

// The handler's open runs on the platform's work queue and keeps the library loaded
// until it has completed, also once the caller has let go of the handler. This library
// reads no container yet, so the open fails as for a stream without FLAC frames.
TEST_F(ActivationTest, APendingOpenKeepsTheLibraryLoaded) {
    // The four characters are the FLAC stream marker and the other 60 bytes are zero, so the
    // stream looks like FLAC at its start but holds no frame.
    const BYTE bytes[64] = {'f', 'L', 'a', 'C'};
    com_ptr<IMFByteStream> memory;
    ASSERT_EQ(PlatformCreateMemoryByteStream(bytes, sizeof bytes, PLATFORM_MEMORY_STREAM_CAPABILITIES,
                                             memory.put()),
              S_OK);
    com_ptr<GatedByteStream> gated = GatedByteStream::Over(memory.get());
    // The gate is closed before the open starts, so the work item is sure to stop at the
    // capabilities call. Without it the open could finish before the check for a pending one.
    gated->Close(GatedByteStream::Gate::Capabilities);
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    {
        com_ptr<IInspectable> object = Activate(HANDLER_CLASS_ID);
        ASSERT_TRUE(object);
        com_ptr<IMFByteStreamHandler> handler;
        ASSERT_EQ(object->QueryInterface(IID_IMFByteStreamHandler, handler.put_void()), S_OK);
        ASSERT_EQ(handler->BeginCreateObject(gated.get(), nullptr, MF_RESOLUTION_MEDIASOURCE, nullptr,
                                             nullptr, probe.get(), nullptr),
                  S_OK);
        // Waits inside the scope, so the open has reached the gate before the handler and the
        // object are released at the closing brace.
        ASSERT_TRUE(gated->WaitUntilHeld());
    }
    // The test no longer holds the handler or the object, so only the pending open can be keeping
    // the library loaded.
    EXPECT_EQ(Component().canUnloadNow(), S_FALSE) << "the open is pending";
    gated->Open();
    ASSERT_TRUE(probe->WaitFor(1));
    // The callback may arrive while the work item is still finishing and holding references; the
    // unload check is reliable only once the queue is idle.
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    EXPECT_EQ(probe->At(0).status, MF_E_UNSUPPORTED_BYTESTREAM_TYPE);
    EXPECT_FALSE(probe->At(0).object);
    probe->Forget();
    EXPECT_EQ(Component().canUnloadNow(), S_OK);
}

TEST_F(ActivationTest, WeakReferenceFollowsTheActivatedObject) {
    // Declared outside the block so that it outlives the object.
    com_ptr<IWeakReference> weak;
    {
        com_ptr<IInspectable> object = ActivateKestrelvine();
        ASSERT_TRUE(object);
        com_ptr<IWeakReferenceSource> source;
        ASSERT_EQ(object->QueryInterface(IID_IWeakReferenceSource, source.put_void()), S_OK);
        ASSERT_EQ(source->GetWeakReference(weak.put()), S_OK);
        com_ptr<IInspectable> resolved;
        ASSERT_EQ(weak->Resolve(IID_IMFTransform, resolved.put()), S_OK);
        EXPECT_EQ(Identity(resolved.get()), object.get());
    }
    EXPECT_EQ(Component().canUnloadNow(), S_OK) << "a weak reference keeps no object alive";
    IInspectable* dead = reinterpret_cast<IInspectable*>(1);
    // Resolving a dead object is a success with a null pointer, so callers must test the pointer
    // and not only the HRESULT.
    EXPECT_EQ(weak->Resolve(IID_IMFTransform, &dead), S_OK);
    EXPECT_EQ(dead, nullptr);
}

TEST_F(ActivationTest, AllocationFailuresLeaveNothingAliveAndNothingCached) {
    // The factory's own allocation: nothing is cached, the next request makes one.
    HStringHolder classId(KESTRELVINE_CLASS_ID);
    // Index 0 fails the very next heap allocation. The fault is used up by it, so the request
    // after this one succeeds without a reset.
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, E_OUTOFMEMORY);
    IActivationFactory* failed = reinterpret_cast<IActivationFactory*>(1);
    EXPECT_EQ(Component().getActivationFactory(classId.Get(), &failed), E_OUTOFMEMORY);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(Component().canUnloadNow(), S_OK);

    // The weak-reference block, then the object.
    com_ptr<IActivationFactory> factory = KestrelvineFactory();
    ASSERT_TRUE(factory);
    // Failing the second allocation is the harder case: the weak-reference block already exists
    // and must be freed again.
    for (long nth : {0L, 1L}) {
        SCOPED_TRACE(nth);
        PlatformFaultSet(PlatformCall::HeapAlloc, nth, E_OUTOFMEMORY);
        IInspectable* instance = reinterpret_cast<IInspectable*>(1);
        EXPECT_EQ(factory->ActivateInstance(&instance), E_OUTOFMEMORY);
        EXPECT_EQ(instance, nullptr);
    }
    // Until this reset the factory itself would make the check answer S_FALSE and hide whether an
    // instance was left counted.
    factory.reset();
    EXPECT_EQ(Component().canUnloadNow(), S_OK) << "no object was left counted";
}

// Without its marshaler the object still activates and works; only IMarshal's methods
// report the missing marshaler.
TEST_F(ActivationTest, FailedMarshalerDoesNotFailActivation) {
    // Set before activation, so the fault is already waiting whenever the object creates its
    // marshaler.
    PlatformFaultSet(PlatformCall::CoCreateFreeThreadedMarshaler, 0, E_OUTOFMEMORY);
    com_ptr<IInspectable> object = ActivateKestrelvine();
    ASSERT_TRUE(object);
    com_ptr<IMarshal> marshal;
    ASSERT_EQ(object->QueryInterface(IID_IMarshal, marshal.put_void()), S_OK);
    CLSID unmarshalClass = GUID_NULL;
    // The query for IMarshal succeeded, so a caller first learns of the problem here, from the
    // same error code that the fault injected.
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, object.get(), 0, nullptr, 0, &unmarshalClass),
              E_OUTOFMEMORY);
    com_ptr<IMFTransform> transform;
    ASSERT_EQ(object->QueryInterface(IID_IMFTransform, transform.put_void()), S_OK);
    DWORD inputs = 0, outputs = 0;
    EXPECT_EQ(transform->GetStreamCount(&inputs, &outputs), S_OK);
    EXPECT_EQ(inputs, 1u);
}

}  // namespace
