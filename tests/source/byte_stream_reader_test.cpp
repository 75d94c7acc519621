// The reader the container layer reads through: whole reads over short ones, its own
// position, and moving only when it must (a stream that does not seek is read where it
// stands), and after a failure moving again before it reads.
#include "byte_stream_reader.h"
#include "source_session.h"

namespace {

// Byte i holds i modulo 256, so a value tells where it was read: offset 500 gives 244 and offset
// 510 gives 254.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

using ByteStreamReaderTest = SourceTest;

TEST_F(ByteStreamReaderTest, ReadsWholeRangesOverShortReadsAndSeeksOnlyWhenItMust) {
    const std::vector<uint8_t> bytes = Counting(1000);
    com_ptr<IMFByteStream> stream = MemoryStream(bytes);
    // Moved before the reader is attached, to show that Attach takes over the stream's current
    // position instead of assuming 0.
    ASSERT_EQ(stream->SetCurrentPosition(10), S_OK);
    ByteStreamReader reader;
    ASSERT_EQ(reader.Attach(stream.get()), S_OK);
    EXPECT_TRUE(reader.Readable());
    EXPECT_TRUE(reader.Seekable());
    EXPECT_EQ(reader.Length(), 1000u);
    EXPECT_EQ(reader.Position(), 10u);

    PlatformByteStreamShortReads(3);
    uint8_t buffer[600];
    uint32_t read = 0;
    // Only 100 of the 200 bytes asked for exist after offset 900. Reaching the end is still S_OK,
    // and the count tells the caller how much arrived.
    ASSERT_EQ(reader.ReadAt(900, buffer, 200, &read), S_OK);
    EXPECT_EQ(read, 100u) << "fewer only at the end";
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + read),
              std::vector<uint8_t>(bytes.begin() + 900, bytes.end()));
    ASSERT_EQ(reader.ReadAt(0, buffer, 500, &read), S_OK);
    EXPECT_EQ(read, 500u) << "read on over short reads";
    // The read before this ended at 500, exactly where the next one begins, so the count of moves
    // must not change.
    const long seeks = PlatformCallCount(PlatformCall::ByteStreamSetCurrentPosition);
    ASSERT_EQ(reader.ReadAt(500, buffer, 10, &read), S_OK);
    EXPECT_EQ(PlatformCallCount(PlatformCall::ByteStreamSetCurrentPosition), seeks) << "already there";
    EXPECT_EQ(buffer[0], bytes[500]);

    // A failed read leaves the position unknown: the next read moves first.
    PlatformFaultSet(PlatformCall::ByteStreamRead, 0, E_ABORT);
    EXPECT_EQ(reader.ReadAt(510, buffer, 10, &read), E_ABORT);
    ASSERT_EQ(reader.ReadAt(510, buffer, 10, &read), S_OK);
    EXPECT_EQ(buffer[0], bytes[510]);
    // The failing read at 510 followed straight on from the one at 500 and needed no move, so the
    // single extra move belongs to the retry.
    EXPECT_EQ(PlatformCallCount(PlatformCall::ByteStreamSetCurrentPosition), seeks + 1);
}

TEST_F(ByteStreamReaderTest, AStreamThatDoesNotSeekIsReadWhereItStands) {
    const std::vector<uint8_t> bytes = Counting(100);
    com_ptr<IMFByteStream> stream = MemoryStream(bytes, MFBYTESTREAM_IS_READABLE);
    ByteStreamReader reader;
    ASSERT_EQ(reader.Attach(stream.get()), S_OK);
    EXPECT_FALSE(reader.Seekable());
    uint8_t buffer[40];
    uint32_t read = 0;
    ASSERT_EQ(reader.ReadAt(0, buffer, 40, &read), S_OK);
    ASSERT_EQ(reader.ReadAt(40, buffer, 40, &read), S_OK) << "the next bytes need no seeking";
    EXPECT_EQ(buffer[0], 40);
    // The reader stands at 80 by now. Going back is refused, and the count is reset to 0 instead
    // of keeping the 40 of the previous read.
    EXPECT_EQ(reader.ReadAt(0, buffer, 40, &read), MF_E_BYTESTREAM_NOT_SEEKABLE);
    EXPECT_EQ(read, 0u);

    // Attach passes on the failure of the length query and keeps no stream, which the read after
    // it shows by answering E_UNEXPECTED.
    PlatformFaultSet(PlatformCall::ByteStreamGetLength, 0, E_ABORT);
    ByteStreamReader failed;
    EXPECT_EQ(failed.Attach(stream.get()), E_ABORT);
    EXPECT_EQ(failed.ReadAt(0, buffer, 1, &read), E_UNEXPECTED)
        << "a reader without a stream reads nothing";
}

}  // namespace
