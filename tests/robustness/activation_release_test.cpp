// The activation objects released in every order: the factory, the object's
// IInspectable, its IMFTransform and IMarshal faces and a weak reference, while the
// transform holds an input sample and has output pending. The object lives exactly as
// long as one of its strong references, the weak reference resolves exactly then, the
// held buffer is unlocked and let go, and the library may unload once neither the object
// nor the factory is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "com_test_helpers.h"
#include "component_library.h"
#include "platform_diagnostics.h"
#include "transform_session.h"

namespace {

enum Handle { FACTORY, INSPECTABLE, TRANSFORM, MARSHAL, WEAK, HANDLES };
const char* const HANDLE_NAMES[] = {"factory", "inspectable", "transform", "marshal", "weak"};

TEST(ActivationObjects, ReleasedInEveryOrder) {
    ASSERT_NE(Component().getActivationFactory, nullptr);
    ASSERT_EQ(Component().canUnloadNow(), S_OK);
    const long liveBefore = PlatformLiveObjectCount();
    const long releasedLockedBefore = PlatformBuffersReleasedLocked();
    std::array<int, HANDLES> order = {0, 1, 2, 3, 4};
    int orders = 0;
    do {
        std::string name;
        for (int h : order) name += std::string(HANDLE_NAMES[h]) + " ";
        SCOPED_TRACE("released in the order " + name);
        ++orders;

        std::array<IUnknown*, HANDLES> held = {};
        IActivationFactory* factory = KestrelvineFactory().detach();
        ASSERT_NE(factory, nullptr);
        IInspectable* instance = nullptr;
        ASSERT_EQ(factory->ActivateInstance(&instance), S_OK);
        IMFTransform* transform = nullptr;
        IMarshal* marshal = nullptr;
        IWeakReferenceSource* source = nullptr;
        IWeakReference* weak = nullptr;
        ASSERT_EQ(instance->QueryInterface(IID_IMFTransform, reinterpret_cast<void**>(&transform)),
                  S_OK);
        ASSERT_EQ(instance->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
        ASSERT_EQ(instance->QueryInterface(IID_IWeakReferenceSource, reinterpret_cast<void**>(&source)),
                  S_OK);
        ASSERT_EQ(source->GetWeakReference(&weak), S_OK);
        source->Release();
        held = {factory, instance, transform, marshal, weak};

        // Streaming: the whole stream as one input sample, one output sample out with more
        // pending, and the sample sent again, now held.
        com_ptr<IMFSample> input = InputSample(Written().bytes.data(), Written().bytes.size(), 0);
        com_ptr<IMFMediaBuffer> inputBuffer;
        ASSERT_EQ(input->GetBufferByIndex(0, inputBuffer.put()), S_OK);
        {
            TransformSession session(transform);
            ASSERT_EQ(session.Negotiate(), S_OK);
            ASSERT_EQ(transform->ProcessInput(0, input.get(), 0), S_OK);
            ASSERT_EQ(session.Output(), S_OK);
            ASSERT_EQ(transform->ProcessInput(0, input.get(), 0), S_OK);
            ASSERT_EQ(transform->ProcessInput(0, input.get(), 0), MF_E_NOTACCEPTING);
        }
        input.reset();

        for (int h : order) {
            held[h]->Release();
            held[h] = nullptr;
            const bool objectAlive = held[INSPECTABLE] || held[TRANSFORM] || held[MARSHAL];
            if (held[WEAK]) {
                IInspectable* resolved = reinterpret_cast<IInspectable*>(1);
                EXPECT_EQ(static_cast<IWeakReference*>(held[WEAK])->Resolve(IID_IMFTransform, &resolved),
                          S_OK);
                EXPECT_EQ(resolved != nullptr, objectAlive) << "after releasing the " << HANDLE_NAMES[h];
                if (resolved) resolved->Release();
            }
            if (objectAlive) {
                DWORD ready = 0;
                IMFTransform* face = nullptr;
                IUnknown* any = held[INSPECTABLE] ? held[INSPECTABLE]
                                : held[TRANSFORM] ? held[TRANSFORM]
                                                  : held[MARSHAL];
                ASSERT_EQ(any->QueryInterface(IID_IMFTransform, reinterpret_cast<void**>(&face)), S_OK);
                EXPECT_EQ(face->GetOutputStatus(&ready), S_OK);
                EXPECT_EQ(ready, static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY));
                face->Release();
            } else {
                // The held buffer is back with its owner alone.
                EXPECT_EQ(ReferenceCount(inputBuffer.get()), 1u)
                    << "after releasing the " << HANDLE_NAMES[h];
            }
            EXPECT_EQ(Component().canUnloadNow(), objectAlive || held[FACTORY] ? S_FALSE : S_OK)
                << "after releasing the " << HANDLE_NAMES[h];
        }
        inputBuffer.reset();
        EXPECT_EQ(PlatformBuffersReleasedLocked(), releasedLockedBefore)
            << "the held buffer was left locked";
        EXPECT_EQ(PlatformLiveObjectCount(), liveBefore) << "media objects left behind";
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 120);
}

// Null out pointers on the activated objects' own methods, through the real library:
// refused, nothing created or counted, and the objects go on working.
TEST(ActivationObjects, RefuseNullOutPointers) {
    ASSERT_NE(Component().getActivationFactory, nullptr);
    ASSERT_EQ(Component().canUnloadNow(), S_OK);
    const long stringsBefore = PlatformLiveStringCount();
    {
        com_ptr<IActivationFactory> factory = KestrelvineFactory();
        ASSERT_TRUE(factory);
        com_ptr<IInspectable> object;
        ASSERT_EQ(factory->ActivateInstance(object.put()), S_OK);
        com_ptr<IWeakReferenceSource> source;
        ASSERT_EQ(object->QueryInterface(IID_IWeakReferenceSource, source.put_void()), S_OK);
        com_ptr<IWeakReference> weak;
        ASSERT_EQ(source->GetWeakReference(weak.put()), S_OK);
        com_ptr<IMediaExtension> extension;
        ASSERT_EQ(object->QueryInterface(IID_IMediaExtension, extension.put_void()), S_OK);
        ULONG count = 0;
        IID* iids = nullptr;
        struct Call {
            const char* name;
            std::function<HRESULT()> call;
        };
        const Call calls[] = {
            {"factory ActivateInstance", [&] { return factory->ActivateInstance(nullptr); }},
            {"factory QueryInterface",
             [&] { return factory->QueryInterface(IID_IActivationFactory, nullptr); }},
            {"factory GetIids count", [&] { return factory->GetIids(nullptr, &iids); }},
            {"factory GetIids block", [&] { return factory->GetIids(&count, nullptr); }},
            {"factory GetTrustLevel", [&] { return factory->GetTrustLevel(nullptr); }},
            {"object QueryInterface", [&] { return object->QueryInterface(IID_IMFTransform, nullptr); }},
            {"object GetIids count", [&] { return object->GetIids(nullptr, &iids); }},
            {"object GetIids block", [&] { return object->GetIids(&count, nullptr); }},
            {"object GetRuntimeClassName", [&] { return object->GetRuntimeClassName(nullptr); }},
            {"object GetTrustLevel", [&] { return object->GetTrustLevel(nullptr); }},
            {"object GetWeakReference", [&] { return source->GetWeakReference(nullptr); }},
            {"weak Resolve", [&] { return weak->Resolve(IID_IMFTransform, nullptr); }},
        };
        for (const Call& c : calls) EXPECT_EQ(c.call(), E_POINTER) << c.name;
        // SetProperties does not look at its argument.
        EXPECT_EQ(extension->SetProperties(nullptr), S_OK);
        EXPECT_EQ(iids, nullptr);
        EXPECT_EQ(PlatformLiveStringCount(), stringsBefore);
        // Only the three faces held here: no refused call took a reference.
        EXPECT_EQ(ReferenceCount(object.get()), 3u);
        com_ptr<IInspectable> another;
        EXPECT_EQ(factory->ActivateInstance(another.put()), S_OK);
    }
    EXPECT_EQ(Component().canUnloadNow(), S_OK);
}

}  // namespace
