// The runtime-class machinery on a small class of its own: interface table, identity,
// reference counts with the weak-reference block, GetIids, the aggregated marshaler,
// the failures of object creation, and when the library's object count falls (for
// runtime classes and for the plain COM objects of ComObject).
#include <gtest/gtest.h>

#include "com_object.h"
#include "com_test_helpers.h"
#include "module_object_count.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "test_object.h"

#include <functional>
#include <vector>

namespace {

// Fixture that ties every test to a library object count of zero on both sides. Locals of a test
// body are destroyed before TearDown runs, so the check there sees whatever their com_ptr releases
// left behind. Faults are reset at both ends so that one armed by a test cannot reach the next
// one, even after a fatal assertion has cut the body short.
class RuntimeClassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformFaultsReset();
        // TestObject::destroyed is static and keeps growing across tests, so only the difference
        // from this snapshot has meaning: 5 here and 6 later makes Destroyed() answer 1.
        destroyedBefore = TestObject::destroyed;
        // A fatal failure in SetUp makes gtest skip the test body, so a leftover object is not
        // mistaken for one the test made itself.
        ASSERT_EQ(ModuleObjectCountGet(), 0);
    }
    void TearDown() override {
        PlatformFaultsReset();
        EXPECT_EQ(ModuleObjectCountGet(), 0) << "an object outlived its test";
    }
    int Destroyed() const { return TestObject::destroyed - destroyedBefore; }

    // Hands the creation reference to the caller, who must release or attach it. ASSERT_EQ cannot
    // be used in a function that returns a value, so a failed creation is only recorded and the
    // caller receives null.
    static TestObject* Make() {
        TestObject* object = nullptr;
        EXPECT_EQ(RuntimeObjectCreate(&object), S_OK);
        return object;
    }
    // Make's object, with its only reference held by the test.
    static com_ptr<TestObject> MakeHeld() {
        com_ptr<TestObject> held;
        // attach takes over the existing reference without adding one. The tests that expect a
        // count of exactly 1 after MakeHeld depend on this.
        held.attach(Make());
        return held;
    }

    int destroyedBefore = 0;
};

// Which base of the object an interface query must point at. None stands for an interface that has
// to be refused.
enum class Face { Main, WeakSource, Marshaler, None };

// Each base with its own vtable can sit at a different address within the object, so the casts
// yield the exact pointer QueryInterface should return. Going through a named interface is
// necessary because TestObject reaches IUnknown along several bases and a direct conversion would
// be ambiguous.
IUnknown* FaceOf(TestObject* object, Face face) {
    switch (face) {
        case Face::Main: return static_cast<IMediaExtension*>(object);
        case Face::WeakSource: return static_cast<IWeakReferenceSource*>(object);
        case Face::Marshaler: return static_cast<IMarshal*>(object);
        case Face::None: break;
    }
    return nullptr;
}

struct InterfaceCase {
    const char* name;
    const IID* iid;
    Face face;
};

// The first six rows mirror TestObject::kInterfaces and must change with it. IAgileObject is a
// marker without methods of its own, so the IMarshal pointer can answer for it. The other rows
// must be refused, among them IWeakReference, which is reached through GetWeakReference and not by
// a query on the object.
const InterfaceCase kInterfaceCases[] = {
    {"IUnknown", &IID_IUnknown, Face::Main},
    {"IInspectable", &IID_IInspectable, Face::Main},
    {"IMediaExtension", &IID_IMediaExtension, Face::Main},
    {"IWeakReferenceSource", &IID_IWeakReferenceSource, Face::WeakSource},
    {"IMarshal", &IID_IMarshal, Face::Marshaler},
    {"IAgileObject", &IID_IAgileObject, Face::Marshaler},
    {"IWeakReference", &IID_IWeakReference, Face::None},
    {"IActivationFactory", &IID_IActivationFactory, Face::None},
    {"IMFTransform", &IID_IMFTransform, Face::None},
    {"IStream", &IID_IStream, Face::None},
};

TEST_F(RuntimeClassTest, QueryInterfaceAnswersExactlyTheListedFacesWithOneIdentity) {
    com_ptr<TestObject> object = MakeHeld();
    IUnknown* identity = Identity(object->Inspectable());
    for (const InterfaceCase& c : kInterfaceCases) {
        SCOPED_TRACE(c.name);
        // A non-null start value makes the later null check prove that the callee cleared the
        // pointer.
        void* result = reinterpret_cast<void*>(1);
        HRESULT hr = object->QueryInterface(*c.iid, &result);
        if (c.face == Face::None) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(ReferenceCount(object.get()->Inspectable()), 1u);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(result, FaceOf(object.get(), c.face));
        // One reference belongs to the test and one to the pointer just returned.
        EXPECT_EQ(ReferenceCount(object->Inspectable()), 2u);
        com_ptr<IUnknown> face;
        // Takes over the reference from the query, so it is dropped at the end of the round and
        // the next row starts from a count of 1 again.
        face.attach(static_cast<IUnknown*>(result));
        EXPECT_EQ(Identity(face.get()), identity);
    }
}

// Uses raw pointers because the return values of AddRef and Release are under test. The count runs
// 1 after creation, 2 after AddRef, 3 after the query, then 2, 1 and 0. The first release goes
// through the IMarshal face, which shows that the faces share one count.
TEST_F(RuntimeClassTest, ObjectLivesUntilItsLastStrongReference) {
    TestObject* object = Make();
    EXPECT_EQ(ModuleObjectCountGet(), 1);
    EXPECT_EQ(object->AddRef(), 2u);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    EXPECT_EQ(marshal->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(Destroyed(), 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_EQ(ModuleObjectCountGet(), 0);
}

TEST_F(RuntimeClassTest, WeakReferenceResolvesOnlyWhileTheObjectLives) {
    // Declared outside the block so that it outlives the object and can be asked again after the
    // object's death.
    com_ptr<IWeakReference> weak;
    {
        com_ptr<TestObject> object = MakeHeld();
        ASSERT_EQ(object->GetWeakReference(weak.put()), S_OK);
        EXPECT_EQ(ReferenceCount(object->Inspectable()), 1u) << "a weak reference holds no strong count";

        com_ptr<IInspectable> resolved;
        ASSERT_EQ(weak->Resolve(IID_IMediaExtension, resolved.put()), S_OK);
        EXPECT_EQ(Identity(resolved.get()), Identity(object->Inspectable()));
        EXPECT_EQ(ReferenceCount(object->Inspectable()), 2u);

        IInspectable* none = reinterpret_cast<IInspectable*>(1);
        EXPECT_EQ(weak->Resolve(IID_IMFTransform, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        resolved.reset();
        // Back to 1 only if the refused Resolve above left no strong reference behind.
        EXPECT_EQ(ReferenceCount(object->Inspectable()), 1u);
    }
    // The object is destroyed although the weak reference is still held.
    EXPECT_EQ(Destroyed(), 1);
    IInspectable* dead = reinterpret_cast<IInspectable*>(1);
    // A dead target is reported as success with a null pointer, so callers of Resolve must test
    // the pointer and not only the HRESULT.
    EXPECT_EQ(weak->Resolve(IID_IUnknown, &dead), S_OK);
    EXPECT_EQ(dead, nullptr);
}

TEST_F(RuntimeClassTest, InspectableAnswersComeFromTheClass) {
    com_ptr<TestObject> object = MakeHeld();
    ULONG count = 99;
    IID* iids = nullptr;
    ASSERT_EQ(object->GetIids(&count, &iids), S_OK);
    // Just the table entries whose last field is true are reported, in table order: two of
    // TestObject's six. IUnknown, IInspectable, IMarshal and IAgileObject can be queried but are
    // not listed.
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(IsEqualGUID(iids[0], IID_IMediaExtension));
    EXPECT_TRUE(IsEqualGUID(iids[1], IID_IWeakReferenceSource));
    // The array is task memory owned by the caller, just as the string below must be deleted by
    // the caller.
    CoTaskMemFree(iids);

    HSTRING name = nullptr;
    ASSERT_EQ(object->GetRuntimeClassName(&name), S_OK);
    EXPECT_EQ(StringOf(name), L"Test.Object");
    WindowsDeleteString(name);

    // Starts at a value other than the expected one, so a call that succeeds without writing
    // anything would be noticed.
    TrustLevel trust = BaseTrust;
    ASSERT_EQ(object->GetTrustLevel(&trust), S_OK);
    EXPECT_EQ(trust, PartialTrust);
}

TEST_F(RuntimeClassTest, NullOutPointersAnswerEPointer) {
    com_ptr<TestObject> object = MakeHeld();
    com_ptr<IWeakReference> weak;
    ASSERT_EQ(object->GetWeakReference(weak.put()), S_OK);
    ULONG count = 0;
    IID* iids = nullptr;
    // Each entry passes null for one out pointer and is run later by the loop, so a failure is
    // reported under its own label. GetIids appears twice because either of its two pointers may
    // be missing.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"QueryInterface", [&] { return object->QueryInterface(IID_IUnknown, nullptr); }},
        {"GetIids count", [&] { return object->GetIids(nullptr, &iids); }},
        {"GetIids block", [&] { return object->GetIids(&count, nullptr); }},
        {"GetRuntimeClassName", [&] { return object->GetRuntimeClassName(nullptr); }},
        {"GetTrustLevel", [&] { return object->GetTrustLevel(nullptr); }},
        {"GetWeakReference", [&] { return object->GetWeakReference(nullptr); }},
        {"Resolve", [&] { return weak->Resolve(IID_IUnknown, nullptr); }},
        {"RuntimeObjectCreate", [&] { return RuntimeObjectCreate<TestObject>(nullptr); }},
        {"RuntimeObjectActivate", [&] { return RuntimeObjectActivate<TestObject>(nullptr); }},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call.second(), E_POINTER) << call.first;
    }
    // None of the refused calls may keep a reference. An object leaked by the two creation calls
    // would show up in TearDown's count instead.
    EXPECT_EQ(ReferenceCount(object->Inspectable()), 1u);
}

// The weak-reference block is allocated first, the object second.
TEST_F(RuntimeClassTest, AllocationFailureLeavesNothingBehind) {
    // With 0 the block itself fails. With 1 the block already exists when the object's allocation
    // fails, so creation has to undo the first step.
    for (long nth : {0L, 1L}) {
        SCOPED_TRACE(nth);
        PlatformFaultsReset();
        PlatformFaultSet(PlatformCall::HeapAlloc, nth, E_OUTOFMEMORY);
        TestObject* object = reinterpret_cast<TestObject*>(1);
        EXPECT_EQ(RuntimeObjectCreate(&object), E_OUTOFMEMORY);
        EXPECT_EQ(object, nullptr);
        // Nothing may be allocated after the failure: one call in the first round, two in the
        // second. This needs the call count to start over in each round, hence the reset inside
        // the loop.
        EXPECT_EQ(PlatformCallCount(PlatformCall::HeapAlloc), nth + 1);
        EXPECT_EQ(ModuleObjectCountGet(), 0);
        // The constructor never ran, so no destructor may run either.
        EXPECT_EQ(Destroyed(), 0);
    }
}

TEST_F(RuntimeClassTest, MarshalerForwardsOrReportsOutOfMemoryWhenMissing) {
    for (bool marshalerFails : {false, true}) {
        SCOPED_TRACE(marshalerFails ? "marshaler failed" : "marshaler made");
        PlatformFaultsReset();
        if (marshalerFails) {
            // A missing marshaler does not make creation fail. The object still answers
            // IID_IMarshal, and the error surfaces only when a method of that face is called.
            PlatformFaultSet(PlatformCall::CoCreateFreeThreadedMarshaler, 0, E_OUTOFMEMORY);
        }
        // Taken before creation, so the difference is the object's own marshaler: 1 when it was
        // made, 0 when it failed.
        const long liveBefore = PlatformLiveObjectCount();
        com_ptr<TestObject> object = MakeHeld();
        ASSERT_TRUE(object);
        EXPECT_EQ(PlatformLiveObjectCount(), liveBefore + (marshalerFails ? 0 : 1));
        com_ptr<IMarshal> marshal;
        ASSERT_EQ(object->QueryInterface(IID_IMarshal, marshal.put_void()), S_OK);

        CLSID unmarshalClass = GUID_NULL;
        HRESULT hr = marshal->GetUnmarshalClass(IID_IUnknown, object->Inspectable(), 0, nullptr, 0,
                                                &unmarshalClass);
        if (!marshalerFails) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(IsEqualGUID(unmarshalClass, CLSID_InProcFreeMarshaler));
            EXPECT_EQ(ReferenceCount(object->Inspectable()), 2u) << "forwarding keeps the count";
            continue;
        }
        DWORD size = 0;
        void* unmarshaled = reinterpret_cast<void*>(1);
        // GetUnmarshalClass was already called above, so its entry just returns the stored result.
        // The other entries make their calls when the loop reaches them.
        const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
            {"GetUnmarshalClass", [&] { return hr; }},
            {"GetMarshalSizeMax",
             [&] { return marshal->GetMarshalSizeMax(IID_IUnknown, nullptr, 0, nullptr, 0, &size); }},
            {"MarshalInterface",
             [&] { return marshal->MarshalInterface(nullptr, IID_IUnknown, nullptr, 0, nullptr, 0); }},
            {"UnmarshalInterface",
             [&] { return marshal->UnmarshalInterface(nullptr, IID_IUnknown, &unmarshaled); }},
            {"ReleaseMarshalData", [&] { return marshal->ReleaseMarshalData(nullptr); }},
            {"DisconnectObject", [&] { return marshal->DisconnectObject(0); }},
        };
        for (const auto& call : calls) {
            EXPECT_EQ(call.second(), E_OUTOFMEMORY) << call.first;
        }
        EXPECT_EQ(unmarshaled, nullptr) << "no stale interface pointer for the caller";
    }
}

TEST_F(RuntimeClassTest, PlatformFailuresOfInspectableAnswersPassThrough) {
    com_ptr<TestObject> object = MakeHeld();
    ExpectGetIidsOutOfTaskMemory(object.get());

    PlatformFaultSet(PlatformCall::WindowsCreateString, 0, E_OUTOFMEMORY);
    HSTRING name = nullptr;
    EXPECT_EQ(object->GetRuntimeClassName(&name), E_OUTOFMEMORY);
    EXPECT_EQ(name, nullptr);
}

// Records the library's object count when it is destroyed. As a base listed before
// FtmBase it goes after the marshaler has been let go, the last part of the object.
struct DestructionProbe {
    ~DestructionProbe() { countWhenDestroyed = ModuleObjectCountGet(); }
    // -1 can never be a real count, so it shows that the destructor has not run yet. The tests set
    // it back before each object.
    static inline LONG countWhenDestroyed = -1;
};

// Bases are destroyed in reverse order of their listing, so moving DestructionProbe behind FtmBase
// would make it record the count before the marshaler is released and weaken the test.
class ProbedRuntimeObject final
    : public RuntimeClass<ProbedRuntimeObject, IMediaExtension, DestructionProbe, FtmBase> {
  public:
    static constexpr InterfaceEntry<ProbedRuntimeObject> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<ProbedRuntimeObject, IMediaExtension>, false},
        {&IID_IMarshal, InterfaceFace<ProbedRuntimeObject, IMarshal>, false},
    };
    static constexpr WCHAR kRuntimeClassName[] = L"Test.Probed";
    static constexpr TrustLevel kTrustLevel = BaseTrust;
    STDMETHODIMP SetProperties(IPropertySet*) override { return S_OK; }
};

// The same probe on the plain ComObject base, which has no marshaler.
class ProbedComObject final : public ComObject<ProbedComObject, IAgileObject, DestructionProbe> {
  public:
    static constexpr InterfaceEntry<ProbedComObject> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<ProbedComObject, IAgileObject>, false},
        {&IID_IAgileObject, InterfaceFace<ProbedComObject, IAgileObject>, false},
    };
};

// DllCanUnloadNow on another thread answers S_OK as soon as the count is zero, so the
// count may fall only once none of the object's code is left to run: after every
// destructor, the marshaler's release and the weak-reference block's.
TEST_F(RuntimeClassTest, ObjectCountFallsOnlyAfterTheObjectIsGone) {
    DestructionProbe::countWhenDestroyed = -1;
    ProbedRuntimeObject* runtimeObject = nullptr;
    ASSERT_EQ(RuntimeObjectCreate(&runtimeObject), S_OK);
    com_ptr<IWeakReference> weak;
    ASSERT_EQ(runtimeObject->GetWeakReference(weak.put()), S_OK);
    EXPECT_EQ(ModuleObjectCountGet(), 1);
    // The weak reference is still held here, yet the count must reach zero: only the object itself
    // is counted.
    EXPECT_EQ(runtimeObject->Release(), 0u);
    EXPECT_EQ(DestructionProbe::countWhenDestroyed, 1) << "a runtime class";
    EXPECT_EQ(ModuleObjectCountGet(), 0);

    DestructionProbe::countWhenDestroyed = -1;
    ProbedComObject* comObject = nullptr;
    ASSERT_EQ(ComObjectCreate(&comObject), S_OK);
    com_ptr<IUnknown> face;
    ASSERT_EQ(comObject->QueryInterface(IID_IAgileObject, face.put_void()), S_OK);
    // The query raised the count to 2, so this release leaves the object alive through face alone.
    EXPECT_EQ(comObject->Release(), 1u);
    EXPECT_EQ(ModuleObjectCountGet(), 1);
    // The test no longer owns anything through comObject, so the variable can serve as the out
    // pointer. It still holds the old address, which makes the null check below meaningful.
    EXPECT_EQ(face->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&comObject)), E_NOINTERFACE);
    EXPECT_EQ(comObject, nullptr);
    face.reset();
    EXPECT_EQ(DestructionProbe::countWhenDestroyed, 1) << "a plain COM object";
    EXPECT_EQ(ModuleObjectCountGet(), 0);

    // A creation that fails must leave the library count where it was.
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, E_OUTOFMEMORY);
    EXPECT_EQ(ComObjectCreate(&comObject), E_OUTOFMEMORY);
    EXPECT_EQ(comObject, nullptr);
    EXPECT_EQ(ModuleObjectCountGet(), 0);
}

}  // namespace
