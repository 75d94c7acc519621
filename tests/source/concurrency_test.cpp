// One source called from many threads at once, under ThreadSanitizer in the thread
// stage: requests from many threads are each answered once, in stream order; random
// calls from many threads get only the answers the table allows; a shutdown racing
// the callers leaves nothing behind.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "module_object_count.h"
#include "sample_clock.h"
#include "source_session.h"

namespace {

constexpr uint32_t kRate = 44100;

using ConcurrencySourceTest = SourceTest;

TEST_F(ConcurrencySourceTest, RequestsFromManyThreadsAreEachAnsweredOnceInStreamOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 8;
    // Four frames a sample: exactly one sample for each request.
    SourceSession session(OpenSource(SineFakeStream(2, kRate, 4096, 4 * kThreads * kPerThread)));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    // The events of the start are taken now, so that the stream events read after the join are
    // answers to requests and nothing else.
    session.SourceEvents();
    session.StreamEvents();
    std::vector<std::vector<com_ptr<IMFAttributes>>> tokens(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // A thread's tokens are complete before it starts, and the outer vector already has its
        // final size, so no vector changes while a thread reads it.
        for (int i = 0; i < kPerThread; ++i) {
            tokens[t].emplace_back();
            ASSERT_EQ(MFCreateAttributes(tokens[t].back().put(), 0), S_OK);
        }
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (const com_ptr<IMFAttributes>& token : tokens[t]) {
                EXPECT_EQ(session.Request(token.get()), S_OK);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<SourceEvent> events = session.StreamEvents();
    ASSERT_EQ(events.size(), static_cast<size_t>(kThreads * kPerThread));
    // Raw pointers are enough to tell requests apart: tokens keeps the objects alive, so no
    // address can be used twice.
    std::set<IUnknown*> answered;
    LONGLONG expectedTime = 0;
    for (const SourceEvent& event : events) {
        ASSERT_EQ(event.type, static_cast<MediaEventType>(MEMediaSample));
        const DeliveredSample sample = Delivered(event);
        EXPECT_EQ(sample.time, expectedTime) << "in stream order, without gaps";
        expectedTime = sample.time + sample.duration;
        EXPECT_TRUE(answered.insert(sample.token.get()).second) << "each request answered once";
    }
    // 32 samples of 4 * 4096 = 16384 make 524288 samples, about 11.9 seconds. The end is worked
    // out from the total, so rounding errors must not add up over the durations.
    EXPECT_EQ(expectedTime, static_cast<LONGLONG>(SampleTime(4096u * 4 * kThreads * kPerThread, kRate)));
}

// The tests pick a call by casting random() % 7 to this type, so the values must stay 0 to 6
// without gaps; an added call needs the modulus raised in both tests.
enum class Op { StartEmpty, StartAt, Pause, Stop, Request, Presentation, Characteristics };

// The answers the table allows each call of a source that is not shut down.
bool Allowed(Op op, HRESULT hr) {
    switch (op) {
        case Op::Pause: return hr == S_OK || hr == MF_E_INVALID_STATE_TRANSITION;
        case Op::Request:
            return hr == S_OK || hr == MF_E_MEDIA_SOURCE_WRONGSTATE || hr == MF_E_END_OF_STREAM;
        // Starts, stops and the two queries must succeed in whatever state the other threads have
        // left the source.
        default: return hr == S_OK;
    }
}

// Makes one call and returns its answer unchanged for Allowed to judge. The generator belongs to
// the calling thread, since std::mt19937 must not be shared without a lock.
HRESULT Call(SourceSession& session, IMFMediaStream* stream, Op op, std::mt19937& random) {
    IMFMediaSource* source = session.source();
    switch (op) {
        case Op::StartEmpty: return session.StartEmpty();
        // In units of 100 ns this is a start anywhere in the first 2 seconds. The 64-frame stream
        // lasts about 5.9 seconds, but the 16-frame one about 1.5, so there some starts lie past
        // the end.
        case Op::StartAt: return session.StartAt(static_cast<LONGLONG>(random() % 20000000));
        case Op::Pause: return source->Pause();
        case Op::Stop: return source->Stop();
        case Op::Request: return stream->RequestSample(nullptr);
        case Op::Presentation: {
            com_ptr<IMFPresentationDescriptor> copy;
            return source->CreatePresentationDescriptor(copy.put());
        }
        case Op::Characteristics: {
            DWORD characteristics = 0;
            return source->GetCharacteristics(&characteristics);
        }
    }
    // No listed call gets here. If one did, Allowed would accept this answer for none of them, and
    // the test would fail.
    return E_UNEXPECTED;
}

TEST_F(ConcurrencySourceTest, RandomCallsFromManyThreadsGetOnlyTheAnswersTheTableAllows) {
    SourceSession session(OpenSource(SineFakeStream(2, kRate, 4096, 64)));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    com_ptr<IMFMediaStream> stream;
    stream = session.stream();
    ASSERT_TRUE(stream);
    std::atomic<bool> calling{true};
    std::atomic<long> accepted{0};
    // Needs no lock: the drainer alone touches it while it runs, and this thread only after
    // joining the drainer.
    std::map<MediaEventType, long> streamAnswers;
    std::thread drainer([&] {
        while (calling) {
            for (const SourceEvent& event : TakeEvents(stream.get())) ++streamAnswers[event.type];
            TakeEvents(session.source());
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Fixed seeds give a thread the same sequence of calls in each run; how the threads
            // interleave still varies.
            std::mt19937 random(1234 + t);
            for (int i = 0; i < 300; ++i) {
                const Op op = static_cast<Op>(random() % 7);
                const HRESULT hr = Call(session, stream.get(), op, random);
                EXPECT_TRUE(Allowed(op, hr))
                    << "call " << static_cast<int>(op) << " answered " << std::hex << hr;
                // The count rises after the call returns, so the drainer may already have seen the
                // answer. The two numbers are therefore compared only once all threads are joined.
                if (op == Op::Request && hr == S_OK) ++accepted;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    Settle();
    // The drainer goes on taking events through Settle. What arrives after its last pass is picked
    // up by one more TakeEvents below.
    calling = false;
    drainer.join();
    for (const SourceEvent& event : TakeEvents(stream.get())) ++streamAnswers[event.type];
    const long answers =
        streamAnswers[MEMediaSample] + streamAnswers[MEEndOfStream] + streamAnswers[MEError];
    // An upper bound and not an equality, because an accepted request may end without an answer
    // when a stop drops it.
    EXPECT_LE(answers, accepted.load()) << "no request answered twice";
    EXPECT_EQ(streamAnswers[MEError], 0);
    EXPECT_EQ(session.source()->Shutdown(), S_OK);
}

// Callers keep calling while the source is shut down under them; each sees only
// allowed answers until it meets MF_E_SHUTDOWN, and afterwards nothing is left.
TEST_F(ConcurrencySourceTest, AShutdownRacingTheCallersLeavesNothing) {
    const std::vector<uint8_t> image = FakeImage(SineFakeStream(2, kRate, 4096, 16));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Declared outside the inner block so that it outlives the session and its reference count
        // can be checked at the end of the round.
        com_ptr<IMFByteStream> bytes = MemoryStream(image);
        {
            Opened opened = OpenThroughHandler(bytes.get());
            ASSERT_EQ(opened.status, S_OK);
            SourceSession session(std::move(opened.source));
            ASSERT_EQ(session.StartEmpty(), S_OK);
            session.SourceEvents();
            com_ptr<IMFMediaStream> stream;
            stream = session.stream();
            std::atomic<int> running{0};
            std::vector<std::thread> callers;
            for (int t = 0; t < 3; ++t) {
                callers.emplace_back([&, t] {
                    std::mt19937 random(round * 10 + t);
                    ++running;
                    // Bounded: requests pile up while a caller outruns the work item.
                    for (int i = 0; i < 400; ++i) {
                        const Op op = static_cast<Op>(random() % 7);
                        const HRESULT hr = Call(session, stream.get(), op, random);
                        // The expected way out once the shutdown has happened. A caller that uses
                        // up its 400 calls first simply ends.
                        if (hr == MF_E_SHUTDOWN) return;
                        EXPECT_TRUE(Allowed(op, hr)) << std::hex << hr;
                    }
                });
            }
            while (running < 3) std::this_thread::yield();
            // Moves the shutdown to a later moment in each round, from no yields in round 0 to 950
            // in round 19.
            for (int spin = 0; spin < round * 50; ++spin) std::this_thread::yield();
            EXPECT_EQ(session.source()->Shutdown(), S_OK);
            // The callers use session and stream by reference, so they must be finished before the
            // block ends and releases both.
            for (std::thread& caller : callers) caller.join();
        }
        Settle();
        EXPECT_EQ(ModuleObjectCountGet(), 0);
        // Release returns the count that is left, so this pair reads the count without changing
        // it: 1 means that bytes holds the last reference.
        bytes->AddRef();
        EXPECT_EQ(bytes->Release(), 1u) << "the byte stream was let go";
    }
}

}  // namespace
