/*
 * Runs four threads that write, read, count and compare on one shared sample, then checks from the
 * main thread that each thread's last write survived.
 */
#include <thread>
#include <vector>

#include "platform_test_support.h"

namespace {

// Attribute stores and samples are shared between threads in a pipeline: writers
// and readers on one object must not corrupt it.
TEST(ConcurrencyAttributes, ManyThreadsWriteAndReadOneStore) {
    IMFSample* sample = nullptr;
    ASSERT_EQ(MFCreateSample(&sample), S_OK);
    std::vector<std::thread> threads;
    for (UINT32 t = 0; t < 4; ++t) {
        threads.emplace_back([sample, t] {
            // Each thread has its own key, so the final values don't depend on scheduling, while
            // all keys live in the same store.
            GUID key = MF_MT_USER_DATA;
            key.Data1 = 0xC0DE0000u + t;
            for (UINT32 i = 0; i < 500; ++i) {
                sample->SetUINT32(key, i);
                UINT32 value = 0;
                sample->GetUINT32(key, &value);
                UINT32 count = 0;
                sample->GetCount(&count);
                sample->SetSampleTime(i);
                BOOL same = FALSE;
                // Comparing the sample with itself uses one store as both sides, so locking for a
                // comparison has to cope with the same object twice.
                sample->Compare(sample, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same);
            }
        });
    }
    // The threads hold a plain pointer without a reference, so they must finish before the sample
    // is released.
    for (std::thread& thread : threads) thread.join();
    UINT32 count = 0;
    sample->GetCount(&count);
    EXPECT_EQ(count, 4u);
    for (UINT32 t = 0; t < 4; ++t) {
        GUID key = MF_MT_USER_DATA;
        key.Data1 = 0xC0DE0000u + t;
        UINT32 value = 0;
        EXPECT_EQ(sample->GetUINT32(key, &value), S_OK);
        EXPECT_EQ(value, 499u);
    }
    sample->Release();
}

}  // namespace
