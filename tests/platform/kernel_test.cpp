/*
 * Checks the critical section, the slim lock, the interlocked operations, pointer encoding and the
 * process heap, each in a test that stands alone. Exclusion between threads is observed from
 * short-lived threads that try a lock without blocking and give it back if they get it. They are
 * joined before their answer is read, so the plain bool they write needs no further
 * synchronisation.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform_test_support.h"

namespace {

// Asks from another thread whether the section can be entered right now.
bool OtherThreadCanEnter(CRITICAL_SECTION* section) {
    bool entered = false;
    std::thread([&] {
        entered = TryEnterCriticalSection(section) != FALSE;
        // Ownership belongs to the thread that entered, so the leave has to happen here and not
        // after the join.
        if (entered) LeaveCriticalSection(section);
    }).join();
    return entered;
}

TEST(ConcurrencyCriticalSection, IsReentrantAndExcludesOtherThreads) {
    struct Owner {
        // The fields on both sides of the lock show whether its functions write outside it: 1 and
        // 2 must still add up to 3 at the end.
        int before;
        CRITICAL_SECTION lock;  // lives inside an object, as a transform's does
        int after;
    } owner{1, {}, 2};
    ASSERT_TRUE(InitializeCriticalSectionEx(&owner.lock, 100, 0));
    EnterCriticalSection(&owner.lock);
    EnterCriticalSection(&owner.lock);
    // The third entry by the same thread. Two leaves then bring the depth from 3 to 1, which must
    // still keep others out; only the third leave frees it.
    EXPECT_TRUE(TryEnterCriticalSection(&owner.lock));
    EXPECT_FALSE(OtherThreadCanEnter(&owner.lock));
    LeaveCriticalSection(&owner.lock);
    LeaveCriticalSection(&owner.lock);
    EXPECT_FALSE(OtherThreadCanEnter(&owner.lock)) << "still held once";
    LeaveCriticalSection(&owner.lock);
    EXPECT_TRUE(OtherThreadCanEnter(&owner.lock));
    DeleteCriticalSection(&owner.lock);
    EXPECT_EQ(owner.before + owner.after, 3);
}

TEST(ConcurrencySlimLock, SharesReadersAndExcludesWriters) {
    static SRWLOCK lock = SRWLOCK_INIT;
    AcquireSRWLockShared(&lock);
    // Both start as the opposite of what is expected, so a thread that stored nothing could not
    // pass.
    bool otherReader = false, otherWriter = true;
    std::thread([&] {
        otherReader = TryAcquireSRWLockShared(&lock) != FALSE;
        if (otherReader) ReleaseSRWLockShared(&lock);
        otherWriter = TryAcquireSRWLockExclusive(&lock) != FALSE;
        if (otherWriter) ReleaseSRWLockExclusive(&lock);
    }).join();
    ReleaseSRWLockShared(&lock);
    EXPECT_TRUE(otherReader);
    EXPECT_FALSE(otherWriter);
    AcquireSRWLockExclusive(&lock);
    // Unlike the critical section, this lock is not reentrant: even the thread that holds it
    // exclusively is refused.
    EXPECT_FALSE(TryAcquireSRWLockShared(&lock));
    ReleaseSRWLockExclusive(&lock);
}

TEST(ConcurrencyInterlocked, CountsFromManyThreadsAndCompareExchangeGivesPreviousValue) {
    LONG volatile count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&count);
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each round adds a net 1, so 4 threads of 10000 rounds give 40000; a lost update would change
    // the total.
    EXPECT_EQ(count, 40000);

    // The previous value comes back whether or not the exchange happens, so a caller learns of
    // success by comparing it with the comparand.
    EXPECT_EQ(InterlockedCompareExchange(&count, 5, 1), 40000)
        << "no exchange when the comparand differs";
    EXPECT_EQ(count, 40000);
    EXPECT_EQ(InterlockedCompareExchange(&count, 5, 40000), 40000);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(InterlockedIncrement(&count), 6);
    EXPECT_EQ(InterlockedDecrement(&count), 5);

    int target = 0, object = 0;
    PVOID volatile slot = nullptr;
    EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &target, nullptr), nullptr);
    // The slot holds &target and not &object, so nothing is stored; the plain exchange that
    // follows swaps regardless.
    EXPECT_EQ(InterlockedCompareExchangePointer(&slot, nullptr, &object), &target);
    EXPECT_EQ(InterlockedExchangePointer(&slot, nullptr), &target);
    EXPECT_EQ(slot, nullptr);
}

TEST(Kernel, PointerEncodingIsReversibleAndHidesThePointer) {
    int object = 0;
    // Null is encoded to something other than null as well, so an encoded pointer cannot be tested
    // against null before it is decoded.
    for (PVOID pointer : {static_cast<PVOID>(&object), static_cast<PVOID>(nullptr)}) {
        PVOID encoded = EncodePointer(pointer);
        EXPECT_NE(encoded, pointer);
        EXPECT_EQ(DecodePointer(encoded), pointer);
    }
    EXPECT_TRUE(DisableThreadLibraryCalls(nullptr));
}

TEST(Kernel, ProcessHeapAllocatesZeroedOnRequest) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
    ASSERT_NE(block, nullptr);
    BYTE zeros[4096] = {};
    EXPECT_EQ(std::memcmp(block, zeros, sizeof(zeros)), 0);
    EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

}  // namespace
