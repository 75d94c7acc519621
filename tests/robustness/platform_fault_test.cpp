// Every platform call that a pipeline's session makes through the transform, failed in
// turn at each of its uses within each transform call: the failure comes back from that
// call unchanged (or as the one translation the transform documents for it), the
// session goes on, the object then decodes a whole stream bit-exactly, and no media
// object, lock or reference is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrelvine.h"
#include "platform_diagnostics.h"
#include "platform_faults.h"
#include "transform_session.h"

namespace {

const HRESULT INJECTED = static_cast<HRESULT>(0x80AB0002);

// A step prepares its arguments (platform calls of the test's own), then makes exactly
// one transform call, the only thing a fault is armed for.
struct SessionStep {
    const char* name;
    std::function<std::function<HRESULT()>(TransformSession&)> prepare;
};

std::function<HRESULT()> InputStep(TransformSession& session, size_t offset, size_t size,
                                   LONGLONG time) {
    auto sample =
        std::make_shared<com_ptr<IMFSample>>(InputSample(Written().bytes.data() + offset, size, time));
    return [&session, sample] { return session.transform->ProcessInput(0, sample->get(), 0); };
}

std::function<HRESULT()> OutputStep(TransformSession& session) {
    auto sample = std::make_shared<com_ptr<IMFSample>>(OutputSample(STREAM_BUFFER_BYTES));
    return [&session, sample] { return ProcessOutputInto(session.transform, sample->get()).hr; };
}

const std::vector<SessionStep>& Steps() {
    static const std::vector<SessionStep> steps = [] {
        std::vector<SessionStep> s;
        s.push_back({"set_input_type", [](TransformSession& t) {
                         auto type = std::make_shared<com_ptr<IMFMediaType>>(FlacInputType(2, 44100));
                         return std::function<HRESULT()>(
                             [&t, type] { return t.transform->SetInputType(0, type->get(), 0); });
                     }});
        s.push_back({"set_input_type_again", [](TransformSession& t) {
                         auto type = std::make_shared<com_ptr<IMFMediaType>>(FlacInputType(2, 44100));
                         return std::function<HRESULT()>(
                             [&t, type] { return t.transform->SetInputType(0, type->get(), 0); });
                     }});
        s.push_back({"get_offer", [](TransformSession& t) {
                         return std::function<HRESULT()>([&t] {
                             com_ptr<IMFMediaType> offer;
                             return t.transform->GetOutputAvailableType(0, 0, offer.put());
                         });
                     }});
        s.push_back({"set_output_type", [](TransformSession& t) {
                         // The offer as a separate type object, made before any fault is armed.
                         auto type = std::make_shared<com_ptr<IMFMediaType>>();
                         com_ptr<IMFMediaType> offer;
                         EXPECT_EQ(t.transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
                         EXPECT_EQ(MFCreateMediaType(type->put()), S_OK);
                         if (offer) {
                             EXPECT_EQ(offer->CopyAllItems(type->get()), S_OK);
                         }
                         return std::function<HRESULT()>(
                             [&t, type] { return t.transform->SetOutputType(0, type->get(), 0); });
                     }});
        s.push_back({"get_current_types", [](TransformSession& t) {
                         return std::function<HRESULT()>([&t] {
                             com_ptr<IMFMediaType> type;
                             return t.transform->GetInputCurrentType(0, type.put());
                         });
                     }});
        s.push_back({"begin_streaming", [](TransformSession& t) {
                         return std::function<HRESULT()>(
                             [&t] { return t.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING); });
                     }});
        const std::vector<size_t>& frames = Written().frameStarts;
        const size_t cuts[] = {0, 7000, frames[19] + 10, frames.back()};
        for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
            const size_t offset = cuts[i], size = cuts[i + 1] - cuts[i];
            const LONGLONG time = static_cast<LONGLONG>(1000 * (i + 1));
            s.push_back({"input", [offset, size, time](TransformSession& t) {
                             return InputStep(t, offset, size, time);
                         }});
            for (int k = 0; k < 2; ++k)
                s.push_back({"output", [](TransformSession& t) { return OutputStep(t); }});
        }
        s.push_back({"drain", [](TransformSession& t) {
                         return std::function<HRESULT()>(
                             [&t] { return t.Message(MFT_MESSAGE_COMMAND_DRAIN); });
                     }});
        for (int k = 0; k < 2; ++k)
            s.push_back({"output", [](TransformSession& t) { return OutputStep(t); }});
        s.push_back({"flush", [](TransformSession& t) {
                         return std::function<HRESULT()>(
                             [&t] { return t.Message(MFT_MESSAGE_COMMAND_FLUSH); });
                     }});
        return s;
    }();
    return steps;
}

constexpr int CALLS = static_cast<int>(PlatformCall::Count);

// Uses of each platform call by each step of the session, counted on a clean run.
std::vector<std::vector<long>> CountUses() {
    std::vector<std::vector<long>> uses;
    com_ptr<IMFTransform> transform = FreshTransform(false);
    TransformSession session(transform.get());
    for (const SessionStep& step : Steps()) {
        auto call = step.prepare(session);
        PlatformFaultsReset();
        call();
        std::vector<long> counts(CALLS);
        for (int c = 0; c < CALLS; ++c) counts[c] = PlatformCallCount(static_cast<PlatformCall>(c));
        uses.push_back(counts);
    }
    PlatformFaultsReset();
    return uses;
}

// What the transform answers when the call fails, where it is not the failure itself:
// allocation failures are E_OUTOFMEMORY, a failed comparison of input types is a
// refused type, an unreadable sample time counts as 0, and an unlock result is ignored.
HRESULT ExpectedAnswer(PlatformCall call, HRESULT clean) {
    switch (call) {
        case PlatformCall::HeapAlloc:
        case PlatformCall::CoTaskMemAlloc: return E_OUTOFMEMORY;
        case PlatformCall::MediaTypeIsEqual: return MF_E_INVALIDTYPE;
        case PlatformCall::SampleGetSampleTime:
        case PlatformCall::MediaBufferUnlock: return clean;
        default: return INJECTED;
    }
}

TEST(PlatformFaults, EachFailureIsAnsweredAndTheObjectStaysUsable) {
    const std::vector<std::vector<long>> uses = CountUses();
    // The clean answers, to compare the translated ones with.
    std::vector<HRESULT> clean;
    {
        com_ptr<IMFTransform> transform = FreshTransform(false);
        TransformSession session(transform.get());
        for (const SessionStep& step : Steps()) clean.push_back(step.prepare(session)());
    }
    const long liveBefore = PlatformLiveObjectCount();
    int faults = 0;
    for (size_t j = 0; j < Steps().size(); ++j) {
        for (int c = 0; c < CALLS; ++c) {
            for (long nth = 0; nth < uses[j][c]; ++nth) {
                const PlatformCall call = static_cast<PlatformCall>(c);
                SCOPED_TRACE("step " + std::to_string(j) + " (" + Steps()[j].name + "), platform call " +
                             std::to_string(c) + ", use " + std::to_string(nth));
                ++faults;
                const long releasedLockedBefore = PlatformBuffersReleasedLocked();
                const long unbalancedBefore = PlatformUnbalancedUnlocks();
                {
                    com_ptr<IMFTransform> transform = FreshTransform(false);
                    TransformSession session(transform.get());
                    for (size_t k = 0; k < Steps().size(); ++k) {
                        auto step = Steps()[k].prepare(session);
                        if (k != j) {
                            step();
                            continue;
                        }
                        PlatformFaultSet(call, nth, INJECTED);
                        const HRESULT hr = step();
                        PlatformFaultsReset();
                        EXPECT_EQ(hr, ExpectedAnswer(call, clean[j]));
                    }
                    ExpectDecodesWholeStream(transform.get());
                }
                EXPECT_EQ(PlatformLiveObjectCount(), liveBefore) << "media objects left behind";
                // A failed unlock leaves its buffer locked: nothing the transform can mend.
                if (call != PlatformCall::MediaBufferUnlock) {
                    EXPECT_EQ(PlatformBuffersReleasedLocked(), releasedLockedBefore)
                        << "a buffer released while locked";
                }
                EXPECT_EQ(PlatformUnbalancedUnlocks(), unbalancedBefore) << "an unlock without a lock";
            }
        }
    }
    RecordProperty("faults", faults);
    EXPECT_GT(faults, 20);
}

}  // namespace
