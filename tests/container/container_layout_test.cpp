// The container layout: what it takes from the metadata, and where it leaves the frame
// search, also when the metadata is damaged; the same on a reader that can seek and on
// one that reads forward only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "container_layout.h"
#include "flac_writer.h"
#include "memory_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a metadata block: the last-block flag in the top bit, the type in the low seven, a 24-bit
// length with the most significant byte first, then the content. The length is written as claimed,
// whatever the content's size, so a test can make it lie: 500 becomes 00 01 F4 even before six
// bytes of content.
Bytes Block(uint8_t type, bool last, const Bytes& content, uint32_t claimed) {
    Bytes block(4 + content.size());
    block[0] = static_cast<uint8_t>(type | (last ? 0x80 : 0));
    block[1] = static_cast<uint8_t>(claimed >> 16);
    block[2] = static_cast<uint8_t>(claimed >> 8);
    block[3] = static_cast<uint8_t>(claimed);
    std::copy(content.begin(), content.end(), block.begin() + 4);
    return block;
}

// The honest form: the length written is the size of the content.
Bytes Block(uint8_t type, bool last, const Bytes& content) {
    return Block(type, last, content, static_cast<uint32_t>(content.size()));
}

// 4096/4096 blocks, frames 14..9000 bytes, 44100 Hz, 2 channels, 24 bits, 123456789 samples.
Bytes StreamInfoContent() {
    // Two 16-bit block sizes, then two 24-bit frame sizes: 0x1000 is 4096, 0x00000E is 14 and
    // 0x2328 is 9000.
    Bytes content = {0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x23, 0x28};
    // Channels and bits per sample are stored less one, so 2 and 24 become 1 and 23. The last 0 is
    // the top four bits of the 36-bit sample count; 123456789 fits in the 32 bits that follow.
    uint32_t packed = (44100u << 12) | (1u << 9) | (23u << 4) | 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        content.push_back(static_cast<uint8_t>(packed >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        content.push_back(static_cast<uint8_t>(123456789u >> shift));
    // An MD5 of 1 to 16 is not all zero, so it counts as present, and its first and last bytes
    // differ, which shows a shifted copy. It brings the content to 34 bytes.
    for (int i = 0; i < 16; ++i) content.push_back(static_cast<uint8_t>(i + 1));
    return content;
}

// Opens with the frame sync code FF F8. The tests compare these bytes as the remainder of a stream
// and never decode them.
const Bytes kFrameBytes = {0xFF, 0xF8, 0x69, 0x08, 0x00, 0x12};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Records the reports in the order they come. Warnings are kept by code alone, which is enough to
// tell whether there were any.
struct Seen : ContainerObserver {
    void MetadataBlock(uint32_t type, uint32_t length) override { blocks.push_back({type, length}); }
    void Warning(const ContainerWarning& warning) override { warnings.push_back(warning.code); }
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    std::vector<uint32_t> warnings;
};

struct ReadBack {
    ContainerLayout layout;
    Seen seen;
    // The stream from where the frame search begins.
    Bytes rest;
};

// Reads the layout and returns it with the reports and the bytes left for the frame search.
// CONTAINER_OK is expected of damaged metadata too: damage shows as warnings, not as a failed
// call.
ReadBack ReadThrough(const Bytes& stream, bool seekable) {
    MemoryReader reader(stream.data(), stream.size(), seekable);
    auto window = std::make_unique<ReadWindow>();
    ReadWindowInit(window.get(), &reader);
    ReadBack result;
    EXPECT_EQ(ReadContainerLayout(window.get(), &result.layout, &result.seen), CONTAINER_OK);
    EXPECT_FALSE(reader.readBehind);
    EXPECT_LE(result.layout.frameSearchStart, stream.size());
    // The check above does not stop the test, so the start is clamped: one past the end gives an
    // empty rest instead of an iterator outside the vector.
    result.rest.assign(stream.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(
                                            result.layout.frameSearchStart, stream.size())),
                       stream.end());
    return result;
}

const Bytes kMarker = {'f', 'L', 'a', 'C'};

TEST(ContainerLayout, ParsesStreamInfoAndListsBlocks) {
    for (bool seekable : {true, false}) {
        // The last-block flag is on the third block, so the metadata ends there and the frame
        // bytes must be what remains.
        ReadBack read = ReadThrough(
            Concat({kMarker, Block(0, false, StreamInfoContent()), Block(4, false, Bytes(40, 'c')),
                    Block(1, true, Bytes(100, 0)), kFrameBytes}),
            seekable);
        ASSERT_TRUE(read.layout.hasStreamInfo);
        const StreamInfo& info = read.layout.streamInfo;
        EXPECT_EQ(info.minBlockSize, 4096u);
        EXPECT_EQ(info.maxBlockSize, 4096u);
        EXPECT_EQ(info.minFrameSize, 14u);
        EXPECT_EQ(info.maxFrameSize, 9000u);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bitsPerSample, 24u);
        EXPECT_EQ(info.totalSamples, 123456789u);
        EXPECT_TRUE(StreamInfoHasMd5(info));
        EXPECT_EQ(info.md5[0], 1);
        EXPECT_EQ(info.md5[15], 16);
        ASSERT_EQ(read.seen.blocks.size(), 3u);
        EXPECT_EQ(read.seen.blocks[1].first, 4u);
        // The reported length is that of the content, without the 4-byte block header.
        EXPECT_EQ(read.seen.blocks[2].second, 100u);
        EXPECT_TRUE(read.seen.warnings.empty());
        EXPECT_EQ(read.rest, kFrameBytes);
        EXPECT_TRUE(read.layout.metadataComplete);
    }
}

// Where the frame search begins in each shape of container.
struct ShapeCase {
    const char* name;
    Bytes stream;
    Bytes rest;
    bool streamInfo;
    bool warns;
};

// googletest finds this by the argument's namespace and prints the case's name instead of its
// bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ContainerShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ContainerShapeTest, LeavesTheFramesForTheSearch) {
    const ShapeCase& c = GetParam();
    for (bool seekable : {true, false}) {
        ReadBack read = ReadThrough(c.stream, seekable);
        EXPECT_EQ(read.rest, c.rest) << (seekable ? "seekable" : "forward only");
        EXPECT_EQ(read.layout.hasStreamInfo, c.streamInfo);
        // Only whether anything was warned about is compared, not which warning or how many.
        EXPECT_EQ(!read.seen.warnings.empty(), c.warns);
    }
}

// A ten-byte tag header whose size field says 3, then those three bytes. Id3CutShort drops the
// last one, so the tag claims more than is there.
const Bytes kId3 = Concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 3}, {1, 2, 3}});
// Its 0xFF is followed by 0x00, so it only begins like a sync code. The layout must leave the junk
// in the rest, not skip it.
const Bytes kJunk = {0x12, 0x34, 0xFF, 0x00};

// A block of the wrong size or in the wrong place is still stepped over by its length. In
// WrongLengthLandsOnTypeInvalid the claimed 10 bytes cover 4 of content, the next block's 4-byte
// header and its 2 bytes, so the reader lands exactly on FF FF FF FF, whose low seven bits give
// type 127.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ContainerShapeTest,
    testing::Values(
        ShapeCase{"Id3ThenFlac",
                  Concat({kId3, kMarker, Block(0, true, StreamInfoContent()), kFrameBytes}), kFrameBytes,
                  true, false},
        ShapeCase{"StartsAtAFrame", kFrameBytes, kFrameBytes, false, false},
        ShapeCase{"JunkBeforeFrames", Concat({kJunk, kFrameBytes}), Concat({kJunk, kFrameBytes}), false,
                  false},
        ShapeCase{"Id3ThenFrames", Concat({kId3, kFrameBytes}), kFrameBytes, false, false},
        ShapeCase{"Id3CutShort", Bytes(kId3.begin(), kId3.end() - 1), {}, false, true},
        ShapeCase{"StreamInfoOfWrongSize", Concat({kMarker, Block(0, true, Bytes(30, 0)), kFrameBytes}),
                  kFrameBytes, false, true},
        ShapeCase{"StreamInfoNotFirst",
                  Concat({kMarker, Block(1, false, Bytes(8, 0)), Block(0, true, StreamInfoContent()),
                          kFrameBytes}),
                  kFrameBytes, true, true},
        // A length running past the end: its bytes go back to the frame search.
        ShapeCase{
            "LengthPastTheEnd",
            Concat({kMarker, Block(0, false, StreamInfoContent()), Block(4, true, kFrameBytes, 500)}),
            kFrameBytes, true, true},
        // A length too long lands on a header of type 127: the frame search starts
        // at the content of the block whose length was wrong.
        ShapeCase{
            "WrongLengthLandsOnTypeInvalid",
            Concat({kMarker,
                    Block(0, false, StreamInfoContent()),
                    Block(4, false, Bytes(4, 'c'), 10),
                    Block(1, true, Bytes(2, 0)),
                    {0xFF, 0xFF, 0xFF, 0xFF},
                    kFrameBytes}),
            Concat({Bytes(4, 'c'), Block(1, true, Bytes(2, 0)), {0xFF, 0xFF, 0xFF, 0xFF}, kFrameBytes}),
            true, true},
        ShapeCase{"EndsInsideAHeader",
                  Concat({kMarker, Block(0, false, StreamInfoContent()), {0x04, 0x00}}),
                  {0x04, 0x00},
                  true,
                  true}));

// The SEEKTABLE is noted (where its points start, how many whole points), not read.
TEST(ContainerLayout, NotesWhereTheSeekTableIs) {
    // Five bytes follow the third point, too few for a fourth, so the count must round down.
    const Bytes stream =
        Concat({kMarker, Block(0, false, StreamInfoContent()), Block(1, false, Bytes(7, 0)),
                Block(3, true, Bytes(3 * SEEK_POINT_BYTES + 5, 0)), kFrameBytes});
    ReadBack read = ReadThrough(stream, true);
    // The marker, STREAMINFO with its header (4 + 34), the 7-byte block with its header, and the
    // table's own header: the points start at 57.
    EXPECT_EQ(read.layout.seekTableOffset, 4u + 38u + 11u + 4u);
    EXPECT_EQ(read.layout.seekPoints, 3u);
    // The five odd bytes are stepped over with the block, not left to the frame search.
    EXPECT_EQ(read.rest, kFrameBytes);
}

// The channel mask tag of the VORBIS_COMMENT: found in any case among other comments;
// a comment count larger than the block holds ends the search, not the reading.
TEST(ContainerLayout, TakesTheChannelMaskTag) {
    struct Case {
        const char* name;
        Bytes comment;
        bool found;
        uint32_t mask;
    };
    // AnyCase also writes the prefix as 0X. NotHex gives 51, the decimal form of 0x33: without the
    // prefix the value is not taken and the tag counts as absent.
    const Case cases[] = {
        {"Present",
         flac_writer::VorbisComment("v", {"TITLE=x", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0033"}), true,
         0x33},
        {"AnyCase", flac_writer::VorbisComment("v", {"waveformatextensible_channel_mask=0X3F"}), true,
         0x3F},
        {"NotHex", flac_writer::VorbisComment("v", {"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=51"}), false, 0},
        {"Absent", flac_writer::VorbisComment("v", {"ARTIST=y"}), false, 0},
    };
    for (const Case& c : cases) {
        ReadBack read = ReadThrough(Concat({kMarker, Block(0, false, StreamInfoContent()),
                                            Block(4, true, c.comment), kFrameBytes}),
                                    true);
        EXPECT_EQ(read.layout.hasChannelMask, c.found) << c.name;
        // The mask is compared only where one is expected; otherwise its value is left open.
        if (c.found) EXPECT_EQ(read.layout.channelMask, c.mask) << c.name;
        EXPECT_EQ(read.rest, kFrameBytes) << c.name;
    }
    Bytes overcounted = flac_writer::VorbisComment("v", {"TITLE=x"});
    // Behind the 4-byte vendor length and the one-byte vendor "v", index 5 is the low byte of the
    // little-endian comment count.
    overcounted[4 + 1] = 16;  // 16 comments claimed, 1 present
    ReadBack read = ReadThrough(Concat({kMarker, Block(0, false, StreamInfoContent()),
                                        Block(4, true, overcounted), kFrameBytes}),
                                true);
    EXPECT_FALSE(read.layout.hasChannelMask);
    EXPECT_TRUE(read.seen.warnings.empty());
    // The block's own length is still right, so the frames are found although the count inside it
    // is wrong.
    EXPECT_EQ(read.rest, kFrameBytes);
}

}  // namespace
