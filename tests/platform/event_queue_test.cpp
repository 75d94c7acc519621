// Events and the event queue: an event keeps what it was made with; the queue gives
// its events in order, to one subscriber at a time, each once; Shutdown drops them,
// wakes a waiting reader, tells a pending subscriber and refuses everything after.
#include "platform_test_support.h"

namespace {

// The number is stored in the PROPVARIANT itself, so the value can be copied freely and needs no
// PropVariantClear.
PROPVARIANT TimeValue(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
}

// The type and the VT_I8 value of an event (-1 for other values).
std::pair<MediaEventType, LONGLONG> Described(IMFMediaEvent* event) {
    MediaEventType type = MEUnknown;
    EXPECT_EQ(event->GetType(&type), S_OK);
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_EQ(event->GetValue(&value), S_OK);
    const LONGLONG time = value.vt == VT_I8 ? value.hVal.QuadPart : -1;
    // GetValue may have put a reference in the value, as with VT_UNKNOWN, so it is cleared, but
    // only after the time has been read.
    PropVariantClear(&value);
    return {type, time};
}

using EventTest = PlatformTest;

TEST_F(EventTest, EventKeepsItsTypeStatusValueAndAttributes) {
    com_ptr<IMFAttributes> payload;
    ASSERT_EQ(MFCreateAttributes(payload.put(), 0), S_OK);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UNKNOWN;
    // The pointer is only borrowed, with no AddRef, so value must not be cleared here: that would
    // release a reference that belongs to payload.
    value.punkVal = payload.get();
    com_ptr<IMFMediaEvent> event;
    ASSERT_EQ(MFCreateMediaEvent(MENewStream, MF_MT_USER_DATA, E_ABORT, &value, event.put()), S_OK);
    EXPECT_EQ(CurrentRefs(payload.get()), 2u) << "the event holds its value";
    MediaEventType type = MEUnknown;
    GUID extended = GUID_NULL;
    HRESULT status = S_OK;
    EXPECT_EQ(event->GetType(&type), S_OK);
    EXPECT_EQ(event->GetExtendedType(&extended), S_OK);
    EXPECT_EQ(event->GetStatus(&status), S_OK);
    EXPECT_EQ(type, static_cast<MediaEventType>(MENewStream));
    EXPECT_EQ(extended, MF_MT_USER_DATA);
    EXPECT_EQ(status, E_ABORT);
    PROPVARIANT copy;
    PropVariantInit(&copy);
    ASSERT_EQ(event->GetValue(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_UNKNOWN);
    // The event gives back the same object and not a copy of it. Clearing copy then drops the
    // reference GetValue added, or the final count of 1 would not hold.
    EXPECT_EQ(copy.punkVal, static_cast<IUnknown*>(payload.get()));
    PropVariantClear(&copy);
    ASSERT_EQ(event->SetUINT64(MF_EVENT_SOURCE_ACTUAL_START, 42), S_OK);
    UINT64 start = 0;
    EXPECT_EQ(event->GetUINT64(MF_EVENT_SOURCE_ACTUAL_START, &start), S_OK);
    EXPECT_EQ(start, 42u);

    com_ptr<IMFMediaEvent> empty;
    // An event made without a value gives one that isn't VT_I8, which Described reports as -1.
    ASSERT_EQ(MFCreateMediaEvent(MEStreamPaused, GUID_NULL, S_OK, nullptr, empty.put()), S_OK);
    EXPECT_EQ(Described(empty.get()).second, -1);
    event.reset();
    EXPECT_EQ(CurrentRefs(payload.get()), 1u);
}

TEST_F(EventTest, QueueGivesItsEventsInOrder) {
    com_ptr<IMFMediaEventQueue> queue;
    ASSERT_EQ(MFCreateEventQueue(queue.put()), S_OK);
    // Starts as a non-null marker, so the check below proves that the call set it to null.
    IMFMediaEvent* none = reinterpret_cast<IMFMediaEvent*>(1);
    EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, &none), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_EQ(none, nullptr);

    const PROPVARIANT t10 = TimeValue(10);
    ASSERT_EQ(queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &t10), S_OK);
    com_ptr<IMFMediaEvent> made;
    const PROPVARIANT t20 = TimeValue(20);
    ASSERT_EQ(MFCreateMediaEvent(MEStreamStarted, GUID_NULL, S_OK, &t20, made.put()), S_OK);
    ASSERT_EQ(queue->QueueEvent(made.get()), S_OK);
    // The event's value is the queue itself, so the two hold each other until the event is taken
    // out in the loop below.
    ASSERT_EQ(queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, queue.get()), S_OK);
    ASSERT_EQ(queue->QueueEventParamVar(MEEndOfStream, GUID_NULL, S_OK, nullptr), S_OK);

    const std::pair<MediaEventType, LONGLONG> expected[] = {
        {MESourceStarted, 10}, {MEStreamStarted, 20}, {MENewStream, -1}, {MEEndOfStream, -1}};
    for (const auto& e : expected) {
        com_ptr<IMFMediaEvent> event;
        // Flag 0 waits when the queue is empty. Four events are queued and four are taken, so no
        // call here has to wait.
        ASSERT_EQ(queue->GetEvent(0, event.put()), S_OK);
        EXPECT_EQ(Described(event.get()), e);
    }
    EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, made.put()), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_EQ(queue->QueueEvent(nullptr), E_POINTER);
}

// Re-subscribes from its callback, as a media session does, and records what it got.
struct Subscriber {
    // The callback keeps a pointer to this object, so a Subscriber must stay at its address and
    // outlive its callbacks.
    explicit Subscriber(IMFMediaEventQueue* queue)
        : queue(queue), probe(CallbackProbe::Make([this](IMFAsyncResult* result) { Got(result); })) {}
    void Got(IMFAsyncResult* result) {
        com_ptr<IMFMediaEvent> event;
        // The result is recorded before the check for an event, so the failure that ends the
        // subscription is kept as the last entry.
        endResults.push_back(queue->EndGetEvent(result, event.put()));
        if (!event) return;
        times.push_back(Described(event.get()).second);
        // This comes last because the next callback may start on another thread at once. Recording
        // after it could let two callbacks write the vectors together.
        queue->BeginGetEvent(probe.get(), nullptr);
    }
    // Not owned: the queue must outlive the subscriber, which holds in the test because it is
    // declared first.
    IMFMediaEventQueue* queue;
    com_ptr<CallbackProbe> probe;
    std::vector<HRESULT> endResults;  // written by one callback at a time
    std::vector<LONGLONG> times;
};

using ConcurrencyEventQueueTest = PlatformTest;

TEST_F(ConcurrencyEventQueueTest, SubscriberGetsEveryEventOnceInTheOrderOfEachProducer) {
    com_ptr<IMFMediaEventQueue> queue;
    ASSERT_EQ(MFCreateEventQueue(queue.put()), S_OK);
    Subscriber subscriber(queue.get());
    ASSERT_EQ(queue->BeginGetEvent(subscriber.probe.get(), nullptr), S_OK);
    // While a subscription is pending, a second one is refused, and so is a direct read, each with
    // its own error.
    EXPECT_EQ(queue->BeginGetEvent(subscriber.probe.get(), nullptr), MF_E_MULTIPLE_BEGIN);
    com_ptr<IMFMediaEvent> stolen;
    EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, stolen.put()), MF_E_MULTIPLE_SUBSCRIBERS);

    constexpr int kPerProducer = 100;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        // p is captured by value because it changes while the threads run; the queue is shared by
        // reference.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Producer 0 sends 0 to 99 and producer 1 sends 1000 to 1099, so dividing a time
                // by 1000 gives its producer.
                const PROPVARIANT time = TimeValue(p * 1000 + i);
                EXPECT_EQ(queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, &time), S_OK);
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    // All 200 events must be delivered before Shutdown, which would drop those still queued.
    // Callback 201 is the pending subscription being ended.
    ASSERT_TRUE(subscriber.probe->WaitFor(2 * kPerProducer));
    ASSERT_EQ(queue->Shutdown(), S_OK);
    ASSERT_TRUE(subscriber.probe->WaitFor(2 * kPerProducer + 1));
    // Waits until the last callback has left Got, so the vectors can be read without a lock.
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));

    ASSERT_EQ(subscriber.times.size(), 2u * kPerProducer);
    // Each entry starts one below its producer's first time. For example, 1000 picks last[1], and
    // 999 + 1 matches. The order between the two producers is left open.
    LONGLONG last[2] = {-1, 999};
    for (LONGLONG time : subscriber.times) {
        LONGLONG& previous = last[time / 1000];
        EXPECT_EQ(time, previous + 1) << "each producer's events in order, each once";
        previous = time;
    }
    EXPECT_EQ(subscriber.endResults.back(), MF_E_SHUTDOWN) << "the pending subscriber was told";
    // At counts from 0, so index 200 is the callback number 201 that Shutdown caused.
    EXPECT_EQ(subscriber.probe->At(2 * kPerProducer).status, MF_E_SHUTDOWN);
    subscriber.probe->Forget();
}

TEST_F(ConcurrencyEventQueueTest, ShutdownWakesAWaitingReaderDropsEventsAndRefusesEverything) {
    com_ptr<IMFMediaEventQueue> queue;
    ASSERT_EQ(MFCreateEventQueue(queue.put()), S_OK);
    ASSERT_EQ(queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, nullptr), S_OK);
    // Atomic because the main thread polls it while the reader runs. waited can be a plain
    // variable, since it is read only after join.
    std::atomic<bool> tookFirst{false};
    HRESULT waited = S_OK;
    std::thread reader([&] {
        com_ptr<IMFMediaEvent> event;
        EXPECT_EQ(queue->GetEvent(0, event.put()), S_OK);
        tookFirst = true;
        // The single queued event is already taken, so this call has nothing to return and waits
        // until Shutdown ends it.
        waited = queue->GetEvent(0, event.put());
    });
    while (!tookFirst) std::this_thread::yield();
    // Most likely waiting by now; a reader that comes late is refused the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(queue->Shutdown(), S_OK);
    reader.join();
    EXPECT_EQ(waited, MF_E_SHUTDOWN);

    com_ptr<IMFMediaEventQueue> second;
    ASSERT_EQ(MFCreateEventQueue(second.put()), S_OK);
    com_ptr<IMFAttributes> payload;
    ASSERT_EQ(MFCreateAttributes(payload.put(), 0), S_OK);
    ASSERT_EQ(second->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, payload.get()), S_OK);
    // One reference is the test's and the other belongs to the queued event, so a fall to 1 after
    // Shutdown shows the event was freed.
    EXPECT_EQ(CurrentRefs(payload.get()), 2u);
    ASSERT_EQ(second->Shutdown(), S_OK);
    EXPECT_EQ(CurrentRefs(payload.get()), 1u) << "queued events are dropped";

    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    com_ptr<IMFAsyncResult> result;
    // Made by hand so that EndGetEvent gets a real result object, although no subscription ever
    // started on this queue.
    ASSERT_EQ(MFCreateAsyncResult(nullptr, probe.get(), nullptr, result.put()), S_OK);
    com_ptr<IMFMediaEvent> event;
    EXPECT_EQ(second->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_SHUTDOWN);
    EXPECT_EQ(second->BeginGetEvent(probe.get(), nullptr), MF_E_SHUTDOWN);
    EXPECT_EQ(second->EndGetEvent(result.get(), event.put()), MF_E_SHUTDOWN);
    EXPECT_EQ(second->QueueEventParamVar(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    EXPECT_EQ(second->QueueEventParamUnk(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    // Shutting down twice is an error too, so a caller that may do so has to accept this result.
    EXPECT_EQ(second->Shutdown(), MF_E_SHUTDOWN);
    EXPECT_FALSE(event);
}

}  // namespace
