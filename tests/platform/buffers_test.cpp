/*
 * Checks memory buffers and samples by writing known text into buffers, passing them through a
 * sample and reading the result back. MakeBuffer fills a buffer and Contents copies one out, each
 * pairing its own Lock with an Unlock, so the sample tests work on plain strings. The locking test
 * calls Lock and Unlock directly and compares platform counters before and after a misuse. The
 * sample tests add buffers in order, then join, copy or remove them, and compare bytes, lengths
 * and reference counts.
 */
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform_test_support.h"

namespace {

using MediaBufferTest = PlatformTest;

// The text must fit in maxLength, because memcpy runs without a check. The ASSERT macros return
// from this function only, so after a failure the calling test goes on with whatever buffer holds.
void MakeBuffer(const std::string& text, DWORD maxLength, com_ptr<IMFMediaBuffer>& buffer) {
    ASSERT_EQ(MFCreateMemoryBuffer(maxLength, buffer.put()), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
    std::memcpy(data, text.data(), text.size());
    ASSERT_EQ(buffer->Unlock(), S_OK);
    // Writing through the locked pointer doesn't change the current length, which starts at 0.
    // Without this call the text would count as no bytes in Contents and in the sample's total.
    ASSERT_EQ(buffer->SetCurrentLength(static_cast<DWORD>(text.size())), S_OK);
}

// The bytes are copied before Unlock, since the pointer is good only while the lock is held. The
// length is passed explicitly, so the data needs no terminating zero.
std::string Contents(IMFMediaBuffer* buffer) {
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) return "<lock failed>";
    std::string text(reinterpret_cast<const char*>(data), length);
    buffer->Unlock();
    return text;
}

TEST_F(MediaBufferTest, LockingRules) {
    com_ptr<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateMemoryBuffer(64, buffer.put()), S_OK);
    BYTE* first = nullptr;
    BYTE* second = nullptr;
    // currentLength starts at 99 so that the 0 expected below proves Lock wrote it.
    DWORD maxLength = 0, currentLength = 99;
    ASSERT_EQ(buffer->Lock(&first, &maxLength, &currentLength), S_OK);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(maxLength, 64u);
    EXPECT_EQ(currentLength, 0u);
    // Locks nest and hand out the same memory.
    ASSERT_EQ(buffer->Lock(&second, nullptr, nullptr), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    // Only the change in the counter is compared, so the test doesn't depend on its value at this
    // point.
    const long unbalanced = PlatformUnbalancedUnlocks();
    EXPECT_EQ(buffer->Unlock(), MF_E_INVALIDREQUEST);
    EXPECT_EQ(PlatformUnbalancedUnlocks(), unbalanced + 1);
    EXPECT_EQ(buffer->Lock(nullptr, nullptr, nullptr), E_POINTER);

    // The limit is inclusive: 64 of 64 bytes is accepted and 65 is refused. The refused call
    // leaves the length at 64, as the next check shows.
    EXPECT_EQ(buffer->SetCurrentLength(64), S_OK);
    EXPECT_EQ(buffer->SetCurrentLength(65), E_INVALIDARG);
    EXPECT_EQ(buffer->GetCurrentLength(&currentLength), S_OK);
    EXPECT_EQ(currentLength, 64u);
    EXPECT_EQ(buffer->GetMaxLength(&maxLength), S_OK);
    EXPECT_EQ(maxLength, 64u);

    // A buffer dropped while locked is counted, so tests of its user can catch it.
    const long releasedLocked = PlatformBuffersReleasedLocked();
    // This lock is left open on purpose, and the reset below then drops the test's only reference.
    buffer->Lock(&first, nullptr, nullptr);
    buffer.reset();
    EXPECT_EQ(PlatformBuffersReleasedLocked(), releasedLocked + 1);
}

using SampleTest = PlatformTest;

TEST_F(SampleTest, ContiguousBufferJoinsAndReplacesSeveralBuffers) {
    com_ptr<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    com_ptr<IMFMediaBuffer> empty;
    // A sample with no buffers has nothing to join and reports an error instead of giving an empty
    // buffer.
    EXPECT_EQ(sample->ConvertToContiguousBuffer(empty.put()), E_UNEXPECTED);

    // More buffers than a sample holds in itself, so that its list grows.
    const char* pieces[] = {"Kestrel", "", "v", "i", "n", "e!"};
    std::vector<com_ptr<IMFMediaBuffer>> buffers(std::size(pieces));
    for (size_t i = 0; i < buffers.size(); ++i) {
        MakeBuffer(pieces[i], 16, buffers[i]);
        ASSERT_EQ(sample->AddBuffer(buffers[i].get()), S_OK);
    }
    IMFMediaBuffer* a = buffers[0].get();
    DWORD total = 0, count = 0;
    ASSERT_EQ(sample->GetTotalLength(&total), S_OK);
    // The pieces have 7, 0, 1, 1, 1 and 2 bytes, which makes 12; the empty one adds nothing but
    // still takes a place in the list.
    EXPECT_EQ(total, 12u);

    // Taken while both the vector and the sample hold the first buffer. The vector's reference
    // keeps the raw pointer valid after the sample lets go, so the count can be read again below.
    const ULONG aRefs = CurrentRefs(a);
    com_ptr<IMFMediaBuffer> joined;
    ASSERT_EQ(sample->ConvertToContiguousBuffer(joined.put()), S_OK);
    EXPECT_EQ(Contents(joined.get()), "Kestrelvine!");
    ASSERT_EQ(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    com_ptr<IMFMediaBuffer> held;
    ASSERT_EQ(sample->GetBufferByIndex(0, held.put()), S_OK);
    // The conversion changes the sample itself: the joined buffer it returned is now the sample's
    // only entry.
    EXPECT_EQ(held.get(), joined.get());
    EXPECT_EQ(CurrentRefs(a), aRefs - 1) << "the sample lets go of the joined buffers";

    // With one buffer, that buffer itself is the answer.
    com_ptr<IMFMediaBuffer> again;
    ASSERT_EQ(sample->ConvertToContiguousBuffer(again.put()), S_OK);
    EXPECT_EQ(again.get(), joined.get());
    EXPECT_EQ(sample->GetBufferByIndex(1, held.put()), E_INVALIDARG);
    // held pointed at the joined buffer before the failed call, so null here shows that no old
    // pointer survives a failure.
    EXPECT_EQ(held.get(), nullptr);
}

TEST_F(SampleTest, CopiesToABufferAndKeepsTimes) {
    com_ptr<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    com_ptr<IMFMediaBuffer> a, b, small, large;
    // Both buffers are filled to capacity. Together they hold 5 bytes, one too many for the 4-byte
    // target and few enough for the 8-byte one.
    MakeBuffer("ab", 2, a);
    MakeBuffer("cde", 3, b);
    sample->AddBuffer(a.get());
    sample->AddBuffer(b.get());
    ASSERT_EQ(MFCreateMemoryBuffer(4, small.put()), S_OK);
    ASSERT_EQ(MFCreateMemoryBuffer(8, large.put()), S_OK);
    EXPECT_EQ(sample->CopyToBuffer(small.get()), MF_E_BUFFERTOOSMALL);
    ASSERT_EQ(sample->CopyToBuffer(large.get()), S_OK);
    EXPECT_EQ(Contents(large.get()), "abcde");
    // Removing index 0 drops "ab", so only the 3 bytes of "cde" still count.
    ASSERT_EQ(sample->RemoveBufferByIndex(0), S_OK);
    DWORD total = 0;
    sample->GetTotalLength(&total);
    EXPECT_EQ(total, 3u);

    // Time and duration are absent until set, and each has its own error code, so a missing time
    // can't be mistaken for time 0.
    LONGLONG time = 0;
    EXPECT_EQ(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    EXPECT_EQ(sample->GetSampleDuration(&time), MF_E_NO_SAMPLE_DURATION);
    // Sample times are signed, and a negative one must come back unchanged.
    ASSERT_EQ(sample->SetSampleTime(-5), S_OK);
    ASSERT_EQ(sample->SetSampleDuration(928798), S_OK);
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, -5);
    EXPECT_EQ(sample->GetSampleDuration(&time), S_OK);
    EXPECT_EQ(time, 928798);
    ASSERT_EQ(sample->SetUINT32(MFSampleExtension_CleanPoint, 1), S_OK);
    UINT32 clean = 0;
    EXPECT_EQ(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean), S_OK);
    EXPECT_EQ(clean, 1u);
}

}  // namespace
