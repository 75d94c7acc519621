// The container reader: what it takes from the metadata, and where it leaves the
// source for the frame search, also when the metadata is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "flac_container.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The header is four bytes: the last-block flag and type, then a big-endian 24-bit length. That
// length comes from claimed, not from the content, so a test can write a block whose header lies
// about its size: 500 is stored as 00 01 F4 whatever follows.
Bytes Block(uint8_t type, bool last, const Bytes& content, uint32_t claimed) {
    Bytes block(4 + content.size());
    // The flag takes the top bit and the type the lower seven, so type 4 as the last block gives
    // 0x84.
    block[0] = static_cast<uint8_t>(type | (last ? 0x80 : 0));
    block[1] = static_cast<uint8_t>(claimed >> 16);
    block[2] = static_cast<uint8_t>(claimed >> 8);
    block[3] = static_cast<uint8_t>(claimed);
    std::copy(content.begin(), content.end(), block.begin() + 4);
    return block;
}

// The undamaged form, where the header's length is the content's real size.
Bytes Block(uint8_t type, bool last, const Bytes& content) {
    return Block(type, last, content, static_cast<uint32_t>(content.size()));
}

// 4096/4096 blocks, frames 14..9000 bytes, 44100 Hz, 2 channels, 24 bits, 123456789 samples.
Bytes StreamInfoContent() {
    Bytes content = {0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x23, 0x28};
    // Rate in 20 bits, channels less one in 3, bits per sample less one in 5, then the top 4 of
    // the 36-bit sample count. These are zero because 123456789 fits in the 32 bits written next.
    // The bytes come out as 0A C4 43 70.
    uint32_t packed = (44100u << 12) | (1u << 9) | (23u << 4) | 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        content.push_back(static_cast<uint8_t>(packed >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        content.push_back(static_cast<uint8_t>(123456789u >> shift));
    // Sixteen different MD5 bytes bring the block to its 34 bytes; a digest read from a shifted
    // offset would fail the checks of md5[0] and md5[15].
    for (int i = 0; i < 16; ++i) content.push_back(static_cast<uint8_t>(i + 1));
    return content;
}

const Bytes kFrameBytes = {0xFF, 0xF8, 0x69, 0x08, 0x00, 0x12};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the reader returned, and the bytes it left unread in the source.
struct ReadBack {
    ContainerLayout layout;
    Bytes rest;
};

// The process id in the name keeps test processes running at the same time off each other's file.
ReadBack ReadThrough(const Bytes& stream) {
    std::string path = testing::TempDir() + "kv_container_test_" + std::to_string(::getpid()) + ".bin";
    {
        // The inner scope closes the file, so everything is flushed before the source opens it.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
    }
    ByteSource source(path);
    ReadBack result;
    result.layout = ReadContainer(source);
    // Continues on the same source from where ReadContainer stopped, so rest shows the exact byte
    // at which the frame search would begin.
    uint8_t byte;
    while (source.Read(&byte, 1) == 1) result.rest.push_back(byte);
    std::remove(path.c_str());
    return result;
}

const Bytes kMarker = {'f', 'L', 'a', 'C'};

TEST(ContainerReader, ParsesStreamInfoAndListsBlocks) {
    ReadBack read = ReadThrough(
        Concat({kMarker, Block(0, false, StreamInfoContent()), Block(4, false, Bytes(40, 'c')),
                Block(1, true, Bytes(100, 0)), kFrameBytes}));
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(read.layout.streamInfo);
    const StreamInfo& info = *read.layout.streamInfo;
    EXPECT_EQ(info.minBlockSize, 4096u);
    EXPECT_EQ(info.maxBlockSize, 4096u);
    EXPECT_EQ(info.minFrameSize, 14u);
    EXPECT_EQ(info.maxFrameSize, 9000u);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bitsPerSample, 24u);
    EXPECT_EQ(info.totalSamples, 123456789u);
    EXPECT_TRUE(info.HasMd5());
    EXPECT_EQ(info.md5[0], 1);
    EXPECT_EQ(info.md5[15], 16);
    // Stops the test here on a wrong count, as the lines below index the blocks.
    ASSERT_EQ(read.layout.blocks.size(), 3u);
    EXPECT_EQ(read.layout.blocks[1].type, 4u);
    EXPECT_EQ(read.layout.blocks[2].length, 100u);
    EXPECT_TRUE(read.layout.warnings.empty());
    EXPECT_EQ(read.rest, kFrameBytes);
}

// Where the source is left for the frame search in each shape of container.
struct ShapeCase {
    const char* name;
    Bytes stream;
    Bytes rest;
    bool streamInfo;
    bool warns;
};

// Makes googletest print a failing case by its name instead of dumping its bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ContainerShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ContainerShapeTest, LeavesTheFramesForTheSearch) {
    const ShapeCase& c = GetParam();
    ReadBack read = ReadThrough(c.stream);
    EXPECT_EQ(read.rest, c.rest);
    EXPECT_EQ(read.layout.streamInfo.has_value(), c.streamInfo);
    // Only whether there is a warning is compared, not its text or number.
    EXPECT_EQ(!read.layout.warnings.empty(), c.warns);
}

// A ten-byte tag header whose last byte gives the size, 3, then those three bytes.
const Bytes kId3 = Concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 3}, {1, 2, 3}});
const Bytes kJunk = {0x12, 0x34, 0xFF, 0x00};

// Without the marker only an ID3 tag is consumed, and junk stays in rest. In
// WrongLengthLandsOnTypeInvalid the claimed 10 bytes cover the 4 of content, the next block's
// 4-byte header and its 2 bytes, so the following header is read from the four 0xFF.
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

}  // namespace
