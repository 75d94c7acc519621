// The component under concurrent use: racing first callers of DllGetActivationFactory,
// many objects decoding on many threads, and many threads calling one object. Run
// under ThreadSanitizer, which reports any access the locks do not order.
#include <gtest/gtest.h>

#include "com_test_helpers.h"
#include "component_library.h"
#include "testbench.h"
#include "transform_driver.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds every thread until all have arrived, so that they start together.
class StartLine {
  public:
    // The number must match the threads that will arrive: with fewer arrivals, those already
    // waiting never wake.
    explicit StartLine(int threads) : waiting(threads) {}
    void ArriveAndWait() {
        std::unique_lock<std::mutex> hold(lock);
        // The last thread to arrive brings the count to 0, wakes the others and goes on without
        // waiting. The count stays at 0, so the object serves for one start only; a later arrival
        // would make it -1 and wait forever.
        if (--waiting == 0) {
            released.notify_all();
            return;
        }
        // The predicate is tested under the lock, so a spurious wakeup goes back to waiting and a
        // notification sent earlier is not missed.
        released.wait(hold, [this] { return waiting == 0; });
    }

  private:
    std::mutex lock;
    std::condition_variable released;
    int waiting;
};

class ConcurrencyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Component().getActivationFactory, nullptr);
        ASSERT_EQ(Component().canUnloadNow(), S_OK);
    }
    // Runs after each test has joined its threads, so nothing else can hold a reference. It also
    // drops the cached factories for the next test.
    void TearDown() override { EXPECT_EQ(Component().canUnloadNow(), S_OK); }
};

// Half the threads ask for the decoder's factory, half for the handler's: each class
// ends up with one factory, its own.
TEST_F(ConcurrencyTest, RacingCallersOnAColdCacheGetOneFactoryPerClass) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 25;
    HStringHolder decoderId(KESTRELVINE_CLASS_ID);
    HStringHolder handlerId(HANDLER_CLASS_ID);
    // Borrowed handles: the two holders own the strings and outlive all the threads, which only
    // read them.
    const HSTRING classIds[2] = {decoderId.Get(), handlerId.Get()};
    for (int round = 0; round < kRounds; ++round) {
        // The call does work as well as checking: it releases the factories cached in the previous
        // round, so every round races on creation again.
        ASSERT_EQ(Component().canUnloadNow(), S_OK) << "the caches are cold";
        std::vector<IActivationFactory*> factories(kThreads, nullptr);
        // Starts as a failure, so a slot that no thread wrote cannot pass for a success.
        std::vector<HRESULT> results(kThreads, E_FAIL);
        StartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop goes on changing it. Each thread
            // writes only its own elements, so the vectors need no lock.
            threads.emplace_back([&, i] {
                start.ArriveAndWait();
                results[i] = Component().getActivationFactory(classIds[i % 2], &factories[i]);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(results[i], S_OK);
            // Even threads compare with slot 0 and odd ones with slot 1: thread 5 must hold the
            // same factory as thread 1.
            EXPECT_EQ(factories[i], factories[i % 2]) << "round " << round << ", thread " << i;
        }
        EXPECT_NE(factories[0], factories[1]);
        // Every successful request owns a reference. One left over would make the cold-cache check
        // of the next round fail.
        for (IActivationFactory* factory : factories) {
            if (factory != nullptr) {
                factory->Release();
            }
        }
    }
}

// DllCanUnloadNow racing holders of the factory: whoever holds it keeps the library
// loaded, even when its request raced an unload check that released the cached one.
TEST_F(ConcurrencyTest, HeldFactoryKeepsTheLibraryLoadedWhileUnloadChecksRace) {
    constexpr int kHolders = 4;
    constexpr int kRounds = 20000;
    HStringHolder classId(KESTRELVINE_CLASS_ID);
    std::atomic<int> holdersLeft{kHolders};
    std::atomic<long> unloadedWhileHeld{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kHolders; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                IActivationFactory* factory = nullptr;
                if (FAILED(Component().getActivationFactory(classId.Get(), &factory))) {
                    ADD_FAILURE() << "no factory";
                    break;
                }
                // This thread holds a factory during the call, so S_OK would mean that the library
                // could be unloaded under a holder.
                if (Component().canUnloadNow() == S_OK) {
                    unloadedWhileHeld.fetch_add(1);
                }
                factory->Release();
            }
            // Reached after a break too; otherwise the checking thread below would never see 0 and
            // its join would hang.
            holdersLeft.fetch_sub(1);
        });
    }
    // This thread holds no factory, so its checks can empty the cache between a holder's requests.
    // Its result is ignored because both answers are valid here.
    threads.emplace_back([&] {
        while (holdersLeft.load() != 0) {
            Component().canUnloadNow();
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unloadedWhileHeld.load(), 0);
}

// A transform with the FLAC input type, the offered output type and streaming begun.
void Negotiate(IMFTransform* transform, const testbench::Entry& entry) {
    // The input type comes first, since it describes the stream from which the offered output type
    // follows. Streaming begins only when both are set.
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(entry.channels, entry.sampleRate).get(), 0),
              S_OK);
    com_ptr<IMFMediaType> offer;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, offer.get(), 0), S_OK);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
}

TEST_F(ConcurrencyTest, ObjectsOnManyThreadsDecodeIndependently) {
    REQUIRE_TESTBENCH();
    std::vector<testbench::Entry> entries = testbench::Manifest("subset/");
    ASSERT_FALSE(entries.empty());
    // One thread runs per entry, so this also limits the test to 8 threads.
    if (entries.size() > 8) {
        entries.resize(8);
    }
    // All input is read before the threads start, so they share it read-only and spend the overlap
    // decoding.
    std::vector<std::vector<uint8_t>> frames;
    for (const testbench::Entry& entry : entries) {
        frames.push_back(TestbenchFrames(entry.path));
    }
    // Sized in advance, so each thread can write its own element without moving the others.
    std::vector<std::string> md5s(entries.size());
    StartLine start(static_cast<int>(entries.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < entries.size(); ++i) {
        threads.emplace_back([&, i] {
            com_ptr<IMFTransform> transform = ActivateKestrelvineTransform();
            // Comes before the null check on purpose: a thread that returned without arriving
            // would leave the others waiting forever.
            start.ArriveAndWait();
            if (!transform) {
                return;
            }
            Negotiate(transform.get(), entries[i]);
            Pipeline pipeline(transform.get());
            pipeline.Feed(frames[i], 16384);
            pipeline.Drain();
            md5s[i] = Md5Hex(pipeline.pcm);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(md5s[i], entries[i].s16Md5) << entries[i].path;
    }
}

// One thread streams through the object while others keep calling the methods that
// read and write its state; the object's lock keeps the decode intact.
TEST_F(ConcurrencyTest, OneObjectSerialisesCallsFromManyThreads) {
    REQUIRE_TESTBENCH();
    const testbench::Entry entry = testbench::Manifest("subset/").at(0);
    const std::vector<uint8_t> frames = TestbenchFrames(entry.path);
    com_ptr<IMFTransform> transform = ActivateKestrelvineTransform();
    ASSERT_TRUE(transform);
    // Done before the callers start, so that GetInputCurrentType has a type to return from the
    // first call on.
    Negotiate(transform.get(), entry);

    constexpr int kCallers = 4;
    std::atomic<bool> decoding{true};
    std::atomic<long> calls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
            // The locals below belong to one thread, so the transform is the only object the
            // callers contend for.
            while (decoding.load()) {
                DWORD flags = 0;
                EXPECT_EQ(transform->GetInputStatus(0, &flags), S_OK);
                EXPECT_EQ(transform->GetOutputStatus(&flags), S_OK);
                MFT_OUTPUT_STREAM_INFO info = {};
                EXPECT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
                EXPECT_EQ(info.cbSize, 262144u);
                com_ptr<IMFMediaType> type;
                EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.put()), S_OK);
                EXPECT_EQ(transform->GetInputCurrentType(0, type.put()), S_OK);
                calls.fetch_add(1);
            }
        });
    }
    Pipeline pipeline(transform.get());
    pipeline.Feed(frames, 8192);
    pipeline.Drain();
    // Cleared only after the drain, so the callers can overlap the decode up to its end.
    decoding.store(false);
    for (std::thread& caller : callers) {
        caller.join();
    }
    // A caller that starts late may find decoding already over and do nothing, so this makes sure
    // that at least one full round of calls ran.
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(Md5Hex(pipeline.pcm), entry.s16Md5);
}

}  // namespace
