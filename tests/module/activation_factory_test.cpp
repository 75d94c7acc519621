// The activation factory and its cache slot, on the small test class: what the factory
// answers, when it counts as a live object, and how the cache hands it out.
#include <gtest/gtest.h>

#include "activation_factory.h"
#include "com_test_helpers.h"
#include "factory_cache.h"
#include "module_object_count.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "test_object.h"

namespace {

// Each test gets a cache of its own, because gtest builds a new fixture object per test. The
// object count is shared by the whole process, so a test must bring it back to 0 for the next one.
class ActivationFactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformFaultsReset();
        PlatformClearOriginatedError();
    }
    void TearDown() override {
        // The com_ptr locals of the test body are gone by now, so a count other than 0 below means
        // that a reference leaked.
        FactoryCacheClear(&cache);
        PlatformFaultsReset();
        EXPECT_EQ(ModuleObjectCountGet(), 0);
    }
    HRESULT Get(com_ptr<IActivationFactory>& factory) {
        return FactoryCacheGet(&cache, RuntimeObjectActivate<TestObject>, PartialTrust, factory.put());
    }

    FactoryCache cache = FACTORY_CACHE_INIT;
};

TEST_F(ActivationFactoryTest, FactoryAnswersAsAnActivationFactory) {
    com_ptr<IActivationFactory> factory;
    ASSERT_EQ(Get(factory), S_OK);

    com_ptr<IInspectable> instance;
    ASSERT_EQ(factory->ActivateInstance(instance.put()), S_OK);
    EXPECT_EQ(ReferenceCount(instance.get()), 1u) << "the caller holds the only reference";
    com_ptr<IMediaExtension> extension;
    EXPECT_EQ(instance->QueryInterface(IID_IMediaExtension, extension.put_void()), S_OK);

    // Marshalling and weak references belong to the activated objects; the factory answers for
    // neither.
    const struct {
        const IID* iid;
        HRESULT expected;
    } faces[] = {{&IID_IUnknown, S_OK},           {&IID_IInspectable, S_OK},
                 {&IID_IActivationFactory, S_OK}, {&IID_IWeakReferenceSource, E_NOINTERFACE},
                 {&IID_IMarshal, E_NOINTERFACE},  {&IID_IAgileObject, E_NOINTERFACE}};
    for (const auto& face : faces) {
        com_ptr<IUnknown> result;
        EXPECT_EQ(factory->QueryInterface(*face.iid, result.put_void()), face.expected);
        // Both sides are true for E_NOINTERFACE and false for S_OK, so a refused query must leave
        // a null pointer.
        EXPECT_EQ(result.get() == nullptr, face.expected != S_OK);
    }

    ULONG count = 0;
    IID* iids = nullptr;
    ASSERT_EQ(factory->GetIids(&count, &iids), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(IsEqualGUID(iids[0], IID_IActivationFactory));
    CoTaskMemFree(iids);

    TrustLevel trust = BaseTrust;
    EXPECT_EQ(factory->GetTrustLevel(&trust), S_OK);
    EXPECT_EQ(trust, PartialTrust);

    // The handle starts out non-null, so finding null afterwards shows that the failing call
    // itself cleared it.
    HSTRING name = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(factory->GetRuntimeClassName(&name), E_ILLEGAL_METHOD_CALL);
    EXPECT_EQ(name, nullptr);
    PlatformOriginatedError originated = PlatformLastOriginatedError();
    EXPECT_EQ(originated.count, 1);
    EXPECT_EQ(originated.error, E_ILLEGAL_METHOD_CALL);
    EXPECT_EQ(originated.messageLength, 0u);

    // The calls run in list order before the first comparison. Each lacks one out pointer, and the
    // two GetIids calls show that either one alone is enough to be refused.
    for (HRESULT hr :
         {factory->ActivateInstance(nullptr), factory->GetIids(nullptr, &iids),
          factory->GetIids(&count, nullptr), factory->GetTrustLevel(nullptr),
          factory->GetRuntimeClassName(nullptr), factory->QueryInterface(IID_IUnknown, nullptr),
          FactoryCacheGet(&cache, RuntimeObjectActivate<TestObject>, BaseTrust, nullptr)}) {
        EXPECT_EQ(hr, E_POINTER);
    }
}

// The cache keeps a reference of its own that does not count; every other holder
// makes the factory one live object of the library.
TEST_F(ActivationFactoryTest, CacheHandsOutOneFactoryThatCountsWhileHeld) {
    com_ptr<IActivationFactory> first;
    ASSERT_EQ(Get(first), S_OK);
    EXPECT_EQ(ModuleObjectCountGet(), 1);
    // Taken after the first request, so any allocation made by the second one shows up as a
    // difference.
    const long allocations = PlatformCallCount(PlatformCall::HeapAlloc);

    com_ptr<IActivationFactory> second;
    ASSERT_EQ(Get(second), S_OK);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(PlatformCallCount(PlatformCall::HeapAlloc), allocations) << "served from the cache";
    EXPECT_EQ(ModuleObjectCountGet(), 1);
    // The three references are first, second and the cache's own.
    EXPECT_EQ(ReferenceCount(first.get()), 3u);

    first.reset();
    second.reset();
    // The factory is still allocated here, held by the cache alone, and that reference does not
    // count.
    EXPECT_EQ(ModuleObjectCountGet(), 0);

    // Cleared, the cache makes a new factory on the next request.
    FactoryCacheClear(&cache);
    com_ptr<IActivationFactory> third;
    ASSERT_EQ(Get(third), S_OK);
    EXPECT_EQ(PlatformCallCount(PlatformCall::HeapAlloc), allocations + 1);
    // One reference is third's, the other is the cache's.
    EXPECT_EQ(ReferenceCount(third.get()), 2u);
}

TEST_F(ActivationFactoryTest, AllocationFailuresLeaveTheCacheEmptyAndNothingCounted) {
    // The factory itself.
    PlatformFaultSet(PlatformCall::HeapAlloc, 0, E_OUTOFMEMORY);
    com_ptr<IActivationFactory> factory;
    EXPECT_EQ(Get(factory), E_OUTOFMEMORY);
    EXPECT_FALSE(factory);
    // The failed attempt leaves nothing behind: the next request succeeds without a reset, so the
    // fault fires only once.
    EXPECT_EQ(ModuleObjectCountGet(), 0);

    // Either allocation of an instance.
    ASSERT_EQ(Get(factory), S_OK);
    // With 0 the first allocation fails; with 1 the first succeeds and must be undone when the
    // second fails.
    for (long nth : {0L, 1L}) {
        PlatformFaultSet(PlatformCall::HeapAlloc, nth, E_OUTOFMEMORY);
        IInspectable* instance = reinterpret_cast<IInspectable*>(1);
        EXPECT_EQ(factory->ActivateInstance(&instance), E_OUTOFMEMORY);
        EXPECT_EQ(instance, nullptr);
        // A half-built instance left behind would make this 2.
        EXPECT_EQ(ModuleObjectCountGet(), 1) << "only the factory counts";
    }

    ExpectGetIidsOutOfTaskMemory(factory.get());
}

}  // namespace
