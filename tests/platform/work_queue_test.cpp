// Asynchronous results and the work queue: a work item's callback runs once, on a
// worker thread, with the result that carries its state; MFInvokeCallback runs a
// result's own callback with its object and status; nothing is held afterwards.
#include <algorithm>

#include "platform_test_support.h"

namespace {

using ConcurrencyWorkQueueTest = PlatformTest;

TEST_F(ConcurrencyWorkQueueTest, WorkItemRunsOnceOnAnotherThreadWithItsState) {
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    com_ptr<IMFAttributes> state;
    ASSERT_EQ(MFCreateAttributes(state.put(), 0), S_OK);
    // Taken before the queue sees the state, as the value to return to once the work is done.
    const ULONG stateRefs = CurrentRefs(state.get());
    ASSERT_EQ(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, probe.get(), state.get()), S_OK);
    ASSERT_EQ(MFPutWorkItem2(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, 0, probe.get(), nullptr), S_OK);
    ASSERT_TRUE(probe->WaitFor(2));
    // Seeing two callbacks is not enough: the queue may still hold references just after them, and
    // a surplus run could still come. Once it is idle, both the count and the references are
    // final.
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    EXPECT_EQ(probe->Count(), 2u) << "each item runs once";

    for (size_t i = 0; i < 2; ++i) {
        const CallbackProbe::Invocation call = probe->At(i);
        EXPECT_NE(call.thread, std::this_thread::get_id());
        EXPECT_EQ(call.status, S_OK);
        EXPECT_FALSE(call.object) << "a work item's result has no object";
    }
    // The two items may run in either order, so the states are searched for and not expected at
    // fixed positions.
    std::vector<IUnknown*> states = {probe->At(0).state.get(), probe->At(1).state.get()};
    EXPECT_NE(std::find(states.begin(), states.end(), state.get()), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), nullptr), states.end());
    // The recorded invocations hold the state too, so they must go before the reference counts are
    // compared.
    probe->Forget();
    EXPECT_EQ(CurrentRefs(state.get()), stateRefs) << "the queue let go of the state";
    EXPECT_EQ(CurrentRefs(probe.get()), 1u) << "and of the callback";
}

TEST_F(ConcurrencyWorkQueueTest, InvokeCallbackRunsTheResultsCallbackWithItsObjectAndStatus) {
    com_ptr<IMFAttributes> object;
    ASSERT_EQ(MFCreateAttributes(object.put(), 0), S_OK);
    // A value the callback cannot deliver, so a null seen later proves that it ran and found no
    // state.
    IUnknown* stateSeen = reinterpret_cast<IUnknown*>(1);
    com_ptr<CallbackProbe> probe =
        CallbackProbe::Make([&](IMFAsyncResult* result) { stateSeen = result->GetStateNoAddRef(); });
    com_ptr<IMFAsyncResult> result;
    ASSERT_EQ(MFCreateAsyncResult(object.get(), probe.get(), nullptr, result.put()), S_OK);
    com_ptr<IUnknown> none = nullptr;
    EXPECT_EQ(result->GetState(none.put()), E_POINTER) << "made without a state";
    EXPECT_FALSE(none);
    EXPECT_EQ(result->GetStatus(), S_OK);
    // Set before the invocation, since this is the status the callback is expected to find.
    ASSERT_EQ(result->SetStatus(E_ABORT), S_OK);
    ASSERT_EQ(MFInvokeCallback(result.get()), S_OK);
    // Gives up the test's reference while the callback may still be pending, so the queue has to
    // keep the result alive by itself.
    result.reset();
    ASSERT_TRUE(probe->WaitFor(1));
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    EXPECT_EQ(probe->At(0).status, E_ABORT);
    EXPECT_EQ(probe->At(0).object.get(), static_cast<IUnknown*>(object.get()));
    EXPECT_EQ(stateSeen, nullptr);
    probe->Forget();
    // Only the local pointer is left: the result held the object, and the recorded invocation held
    // it too until Forget.
    EXPECT_EQ(CurrentRefs(object.get()), 1u) << "the result went with the invocation";
}

TEST_F(ConcurrencyWorkQueueTest, ManyItemsAllRunAndTheQueueComesToRest) {
    // Atomic because callbacks may run on several worker threads at once.
    std::atomic<int> runs{0};
    com_ptr<CallbackProbe> probe = CallbackProbe::Make([&](IMFAsyncResult*) { ++runs; });
    constexpr int kItems = 200;
    std::vector<std::thread> putters;
    for (int t = 0; t < 4; ++t) {
        putters.emplace_back([&] {
            // 4 threads put 50 items each, which makes the 200 expected below.
            for (int i = 0; i < kItems / 4; ++i) {
                EXPECT_EQ(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, probe.get(), nullptr), S_OK);
            }
        });
    }
    // All items must be in before the wait, or the queue could be found idle between two puts.
    for (std::thread& putter : putters) putter.join();
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    EXPECT_EQ(runs.load(), kItems);
    probe->Forget();
}

TEST_F(ConcurrencyWorkQueueTest, RefusesWhatItCannotRun) {
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    EXPECT_EQ(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_UNDEFINED, probe.get(), nullptr),
              MF_E_INVALID_WORKQUEUE);
    EXPECT_EQ(MFPutWorkItem(0x00010000, probe.get(), nullptr), MF_E_INVALID_WORKQUEUE);
    // A result may be made without a callback; it is refused only when it is to be invoked or
    // queued.
    com_ptr<IMFAsyncResult> withoutCallback;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, nullptr, nullptr, withoutCallback.put()), S_OK);
    EXPECT_EQ(MFInvokeCallback(withoutCallback.get()), E_INVALIDARG);
    EXPECT_EQ(MFInvokeCallback(nullptr), E_INVALIDARG);
    EXPECT_EQ(MFPutWorkItemEx(MFASYNC_CALLBACK_QUEUE_STANDARD, withoutCallback.get()), E_INVALIDARG);
    EXPECT_EQ(MFCreateAsyncResult(nullptr, nullptr, nullptr, nullptr), E_POINTER);
    // Gives an item that was queued in spite of its error the time to run, so that the count of 0
    // means something.
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    EXPECT_EQ(probe->Count(), 0u);
}

}  // namespace
