// Byte streams over memory and over a file: reads move the position and give fewer
// bytes only at the end (or under the short-read limit), seeking and capabilities are
// honoured, and an asynchronous read completes on a worker thread.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform_memory_stream.h"
#include "platform_test_support.h"

namespace {

// Byte i is i * 7 + 3 cut to 8 bits: 3, 10, 17 and so on, with i = 37 giving 262, stored as 6. As
// 7 is odd, values repeat only after 256 bytes, so skipped or shifted data shows up in a
// comparison.
std::vector<BYTE> Pattern(size_t size) {
    std::vector<BYTE> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

// EXPECT is used because ASSERT can't return from a function that has a result. A failed creation
// is reported here, and the caller still gets the pointer.
com_ptr<IMFByteStream> MemoryStream(const std::vector<BYTE>& bytes,
                                    DWORD capabilities = PLATFORM_MEMORY_STREAM_CAPABILITIES) {
    com_ptr<IMFByteStream> stream;
    EXPECT_EQ(PlatformCreateMemoryByteStream(bytes.data(), bytes.size(), capabilities, stream.put()),
              S_OK);
    return stream;
}

// Everything from the current position on, in reads of `ask` bytes, with the size of each.
std::vector<BYTE> ReadAll(IMFByteStream* stream, ULONG ask, std::vector<ULONG>* sizes = nullptr) {
    // The zero-byte read that ends the loop is also put in sizes, so that list is one longer than
    // the number of reads that gave data.
    std::vector<BYTE> all;
    for (;;) {
        std::vector<BYTE> chunk(ask);
        ULONG read = 0;
        EXPECT_EQ(stream->Read(chunk.data(), ask, &read), S_OK);
        if (sizes != nullptr) sizes->push_back(read);
        // A short read is not taken as the end; only a count of zero is. That lets the same loop
        // work under the short-read limit.
        if (read == 0) return all;
        all.insert(all.end(), chunk.begin(), chunk.begin() + read);
    }
}

// The stream's own position is asked for, which lets tests check that a refused call didn't move
// it.
QWORD PositionOf(IMFByteStream* stream) {
    QWORD position = 0;
    EXPECT_EQ(stream->GetCurrentPosition(&position), S_OK);
    return position;
}

using ByteStreamTest = PlatformTest;

TEST_F(ByteStreamTest, ReadsMoveThePositionAndSeekingMovesItBack) {
    const std::vector<BYTE> bytes = Pattern(1000);
    com_ptr<IMFByteStream> stream = MemoryStream(bytes);
    DWORD capabilities = 0;
    QWORD length = 0;
    ASSERT_EQ(stream->GetCapabilities(&capabilities), S_OK);
    ASSERT_EQ(stream->GetLength(&length), S_OK);
    EXPECT_EQ(capabilities, PLATFORM_MEMORY_STREAM_CAPABILITIES);
    EXPECT_EQ(length, 1000u);

    std::vector<ULONG> sizes;
    // 1000 bytes in reads of 300 give three full reads, one of 100 and the closing 0.
    EXPECT_EQ(ReadAll(stream.get(), 300, &sizes), bytes);
    EXPECT_EQ(sizes, (std::vector<ULONG>{300, 300, 300, 100, 0})) << "fewer bytes only at the end";
    BOOL end = FALSE;
    ASSERT_EQ(stream->IsEndOfStream(&end), S_OK);
    EXPECT_TRUE(end);

    // The steps go from 10 back by 4 to 6, and then back by 7, which would be -1 and is refused.
    // The start value of 1 differs from each expected result, so a call that doesn't write it is
    // noticed.
    QWORD position = 1;
    ASSERT_EQ(stream->Seek(msoBegin, 10, 0, &position), S_OK);
    EXPECT_EQ(position, 10u);
    ASSERT_EQ(stream->Seek(msoCurrent, -4, 0, &position), S_OK);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(stream->Seek(msoCurrent, -7, 0, &position), E_INVALIDARG) << "before the start";
    // Position 990 of 1000 leaves ten bytes, fewer than one read of 64 asks for.
    ASSERT_EQ(stream->SetCurrentPosition(990), S_OK);
    EXPECT_EQ(ReadAll(stream.get(), 64), std::vector<BYTE>(bytes.end() - 10, bytes.end()));
    EXPECT_EQ(stream->SetCurrentPosition(1001), E_INVALIDARG) << "past the end";
    // The read above stopped at 1000, and the refused move to 1001 must leave it there. The end
    // itself is a valid position, as the next call shows.
    EXPECT_EQ(PositionOf(stream.get()), 1000u);
    ASSERT_EQ(stream->SetCurrentPosition(1000), S_OK);
    // A nonzero start shows that the refused write sets the count to 0.
    ULONG written = 5;
    EXPECT_EQ(stream->Write(bytes.data(), 1, &written), E_ACCESSDENIED);
    EXPECT_EQ(written, 0u);
}

TEST_F(ByteStreamTest, ShortReadsGiveAtMostTheLimitAndLoseNothing) {
    const std::vector<BYTE> bytes = Pattern(100);
    com_ptr<IMFByteStream> stream = MemoryStream(bytes);
    // The limit isn't tied to a stream: the call names none, and it affects a stream that already
    // exists. It stays in force until PlatformFaultsReset below.
    PlatformByteStreamShortReads(7);
    std::vector<ULONG> sizes;
    EXPECT_EQ(ReadAll(stream.get(), 64, &sizes), bytes);
    // 100 / 7 is 14 full reads, which cover 98 bytes; the two added are the read of the last 2
    // bytes and the closing zero, 16 in all.
    EXPECT_EQ(sizes.size(), 100u / 7 + 2);
    EXPECT_EQ(sizes.front(), 7u);
    PlatformFaultsReset();
    ASSERT_EQ(stream->SetCurrentPosition(0), S_OK);
    sizes.clear();
    EXPECT_EQ(ReadAll(stream.get(), 64, &sizes), bytes);
    EXPECT_EQ(sizes.front(), 64u) << "the reset lifts the limit";
}

TEST_F(ByteStreamTest, StreamsHonourTheCapabilitiesTheyReport) {
    const std::vector<BYTE> bytes = Pattern(10);
    com_ptr<IMFByteStream> forwardOnly = MemoryStream(bytes, MFBYTESTREAM_IS_READABLE);
    BYTE buffer[4];
    ULONG read = 0;
    // This moves the position to 4, so that the refused seeks to 0 below would be visible if they
    // had moved it anyway.
    EXPECT_EQ(forwardOnly->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(forwardOnly->SetCurrentPosition(0), MF_E_BYTESTREAM_NOT_SEEKABLE);
    QWORD position = 0;
    EXPECT_EQ(forwardOnly->Seek(msoBegin, 0, 0, &position), MF_E_BYTESTREAM_NOT_SEEKABLE);
    EXPECT_EQ(PositionOf(forwardOnly.get()), 4u);

    com_ptr<IMFByteStream> unreadable = MemoryStream(bytes, MFBYTESTREAM_IS_SEEKABLE);
    // Starts at 9 so that the 0 below must come from the refused read.
    read = 9;
    EXPECT_EQ(unreadable->Read(buffer, 4, &read), E_ACCESSDENIED);
    EXPECT_EQ(read, 0u);
    com_ptr<CallbackProbe> probe = CallbackProbe::Make();
    // The refusal comes straight from BeginRead, so a caller has to check its result and not wait
    // for a callback.
    EXPECT_EQ(unreadable->BeginRead(buffer, 4, probe.get(), nullptr), E_ACCESSDENIED);
}

TEST_F(ByteStreamTest, FileStreamReadsTheFile) {
    const std::vector<BYTE> bytes = Pattern(5000);
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/kv_byte_stream_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(descriptor);
    // Widening one char at a time is enough because the path is plain ASCII.
    const std::wstring widePath(path, path + std::strlen(path));

    com_ptr<IMFByteStream> stream;
    ASSERT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                           widePath.c_str(), stream.put()),
              S_OK);
    DWORD capabilities = 0;
    ASSERT_EQ(stream->GetCapabilities(&capabilities), S_OK);
    // The remote flag is in the mask but not in the expected value, so the check also requires
    // that a local file isn't reported as remote.
    EXPECT_EQ(
        capabilities & (MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE | MFBYTESTREAM_IS_REMOTE),
        static_cast<DWORD>(MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE));
    QWORD length = 0;
    ASSERT_EQ(stream->GetLength(&length), S_OK);
    EXPECT_EQ(length, bytes.size());
    ASSERT_EQ(stream->SetCurrentPosition(4000), S_OK);
    // The last 1000 bytes arrive as three reads of 333, one of 1 and the closing zero.
    EXPECT_EQ(ReadAll(stream.get(), 333), std::vector<BYTE>(bytes.begin() + 4000, bytes.end()));
    // The stream is released before its file is removed; the same path then serves for the
    // missing-file case below.
    stream.reset();
    std::remove(path);

    EXPECT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                           widePath.c_str(), stream.put()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Opening for writing is refused as not implemented, whether or not the file exists.
    EXPECT_EQ(MFCreateFile(MF_ACCESSMODE_WRITE, MF_OPENMODE_RESET_IF_EXIST, MF_FILEFLAGS_NONE,
                           widePath.c_str(), stream.put()),
              E_NOTIMPL);
    EXPECT_FALSE(stream);
}

using ConcurrencyByteStreamTest = PlatformTest;

// BeginRead reads from where it was called, on a worker thread, then moves the position
// and invokes the callback, whose EndRead gives the count (or the injected failure).
TEST_F(ConcurrencyByteStreamTest, BeginReadCompletesOnAWorkerThread) {
    const std::vector<BYTE> bytes = Pattern(100);
    com_ptr<IMFByteStream> stream = MemoryStream(bytes);
    ASSERT_EQ(stream->SetCurrentPosition(90), S_OK);
    // The callback fills this on a worker thread, and the test reads it only after waiting for the
    // callback.
    std::vector<std::pair<HRESULT, ULONG>> ended;
    com_ptr<CallbackProbe> probe = CallbackProbe::Make([&](IMFAsyncResult* result) {
        ULONG read = 99;
        const HRESULT hr = stream->EndRead(result, &read);
        ended.push_back({hr, read});
    });
    // The read writes here after BeginRead has returned, so the array must outlive the callback.
    // It asks for 32 bytes with only 10 left from position 90, so the count is 10.
    BYTE buffer[32] = {};
    ASSERT_EQ(stream->BeginRead(buffer, sizeof buffer, probe.get(), nullptr), S_OK);
    ASSERT_TRUE(probe->WaitFor(1));
    EXPECT_NE(probe->At(0).thread, std::this_thread::get_id());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], std::make_pair(S_OK, ULONG{10}));
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 10),
              std::vector<BYTE>(bytes.begin() + 90, bytes.end()));
    EXPECT_EQ(PositionOf(stream.get()), 100u);

    ASSERT_EQ(stream->SetCurrentPosition(0), S_OK);
    PlatformByteStreamShortReads(5);
    // The 1 lets one more EndRead through before the failure: the next read ends normally with 5
    // bytes, and the one after it gets E_ABORT.
    PlatformFaultSet(PlatformCall::ByteStreamEndRead, 1, E_ABORT);
    // WaitFor counts callbacks since the probe was made, and one has already run, so the loop
    // starts at 2. The reads share one buffer and one result list, so they must not overlap.
    for (size_t i = 2; i <= 3; ++i) {  // one read at a time
        ASSERT_EQ(stream->BeginRead(buffer, sizeof buffer, probe.get(), nullptr), S_OK);
        ASSERT_TRUE(probe->WaitFor(i));
    }
    // Lets the work queue finish before the results are compared and the locals used by the
    // callback go away.
    ASSERT_TRUE(PlatformWorkQueueWaitIdle(10000));
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[1], std::make_pair(S_OK, ULONG{5})) << "a short read";
    EXPECT_EQ(ended[2].first, E_ABORT);
    probe->Forget();
}

}  // namespace
