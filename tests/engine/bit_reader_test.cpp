#include "bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "flac_crc.h"
#include "frame_decoder.h"

namespace {

// A window whose last byte is the last byte of its heap block, so that the address
// sanitizer catches any read past the window; start is offset bytes into the block.
class Window {
  public:
    Window(const std::vector<uint8_t>& bytes, uint32_t offset)
        : block_(new uint8_t[offset + bytes.size()]), offset_(offset), size_(bytes.size()) {
        for (size_t i = 0; i < bytes.size(); ++i) block_[offset + i] = bytes[i];
    }
    const uint8_t* data() const { return block_.get() + offset_; }
    uint32_t size() const { return static_cast<uint32_t>(size_); }

  private:
    std::unique_ptr<uint8_t[]> block_;
    uint32_t offset_;
    size_t size_;
};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Bit i of the bytes, most significant first; 0 past the end.
uint32_t BitAt(const std::vector<uint8_t>& bytes, uint64_t i) {
    if (i / 8 >= bytes.size()) return 0;
    return (bytes[i / 8] >> (7 - i % 8)) & 1u;
}

uint32_t BitsAt(const std::vector<uint8_t>& bytes, uint64_t start, uint32_t n) {
    uint32_t value = 0;
    for (uint32_t k = 0; k < n; ++k) value = (value << 1) | BitAt(bytes, start + k);
    return value;
}

// The test stream writer's CRC-16 of bytes [begin, end).
uint32_t ReferenceCrc16(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
    return flac_writer::FrameCrc16(bytes.data() + begin, end - begin);
}

// Zero bits a reader delivers after the data before it raises atEnd: the rest of the
// word that holds the window's last byte, counted from the first word boundary.
uint32_t ExpectedPaddingBits(uint32_t offset, uint32_t length) {
    if (length <= 4) return 0;
    if (length < 8) return 8 * (8 - length);
    return 8 * ((4 - (offset + length) % 4) % 4);
}

class BitReaderWindowTest : public ::testing::TestWithParam<std::tuple<uint32_t, uint32_t>> {};

// Reads of varying widths deliver the window's bits in order at every alignment,
// followed by the padding zero bits, and the read that takes the last of them raises
// atEnd; afterwards every read gives 0 and no byte outside the window is touched.
TEST_P(BitReaderWindowTest, DeliversEveryBitThenPaddingThenEnd) {
    const auto [offset, length] = GetParam();
    const std::vector<uint8_t> bytes = RandomBytes(length, offset * 131 + length);
    const Window window(bytes, offset);
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, window.data(), window.size()), 0);
    EXPECT_EQ(BitReaderBitsConsumed(&reader), 0u);

    const uint64_t total = 8ull * length + ExpectedPaddingBits(offset, length);
    static constexpr uint32_t WIDTHS[] = {1, 7, 32, 3, 0, 13, 8, 17, 2, 31, 5, 16, 9};
    uint64_t position = 0;
    for (size_t k = 0; position < total; ++k) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(WIDTHS[k % 13], total - position));
        ASSERT_EQ(reader.atEnd, 0) << "at bit " << position;
        ASSERT_EQ(BitReaderReadBits(&reader, n), BitsAt(bytes, position, n)) << "at bit " << position;
        position += n;
        // (At the end of the data BitsConsumed raises atEnd itself, so ask only before it.)
        if (position < 8ull * length) {
            ASSERT_EQ(BitReaderBitsConsumed(&reader), position);
        }
    }
    EXPECT_EQ(reader.atEnd, 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(BitReaderReadBits(&reader, 32), 0u);
        EXPECT_EQ(BitReaderReadBit(&reader), 0u);
        uint32_t count = 99;
        EXPECT_EQ(BitReaderReadUnary(&reader, &count), DECODE_NEED_DATA);
        BitReaderAlignToByte(&reader);
    }
    EXPECT_EQ(BitReaderBitsConsumed(&reader), 8u * length);
}

// BitsConsumed raises atEnd as soon as the position reaches the end of the data, also
// while padding zero bits are still to come.
TEST_P(BitReaderWindowTest, BitsConsumedRaisesEndAtTheEndOfTheData) {
    const auto [offset, length] = GetParam();
    const std::vector<uint8_t> bytes = RandomBytes(length, length);
    const Window window(bytes, offset);
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, window.data(), window.size()), 0);
    for (uint32_t i = 0; i < length; ++i) BitReaderReadBits(&reader, 8);
    EXPECT_EQ(BitReaderBitsConsumed(&reader), 8u * length);
    EXPECT_EQ(reader.atEnd, 1);
    EXPECT_EQ(BitReaderReadBits(&reader, 8), 0u);
    EXPECT_EQ(BitReaderBitsConsumed(&reader), 8u * length);
}

// Bit-by-bit reading gives the same bits and end as wide reads; the last data bit
// taken by ReadBit leaves atEnd clear until the next bit is asked for.
TEST_P(BitReaderWindowTest, ReadBitMatchesAndRaisesEndLazily) {
    const auto [offset, length] = GetParam();
    const std::vector<uint8_t> bytes = RandomBytes(length, offset * 7 + length * 3);
    const Window window(bytes, offset);
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, window.data(), window.size()), 0);
    const uint64_t total = 8ull * length + ExpectedPaddingBits(offset, length);
    for (uint64_t i = 0; i < total; ++i) {
        ASSERT_EQ(BitReaderReadBit(&reader), BitAt(bytes, i)) << "bit " << i;
        ASSERT_EQ(reader.atEnd, 0) << "bit " << i;
    }
    EXPECT_EQ(BitReaderReadBit(&reader), 0u);
    EXPECT_EQ(reader.atEnd, 1);
}

// The CRC-16 seeded after two sync bytes and taken at a byte boundary equals the
// byte-wise CRC from the first sync byte, whatever the window's alignment and however
// the bits between were read.
TEST_P(BitReaderWindowTest, Crc16MatchesByteWiseComputation) {
    const auto [offset, dataLength] = GetParam();
    const uint32_t length = dataLength + 2;  // the sync bytes, then the data
    std::vector<uint8_t> bytes = RandomBytes(length, offset + 1000 * length);
    bytes[0] = 0xFF;
    bytes[1] = 0xF8;
    const Window window(bytes, offset);
    for (uint32_t endByte = 3; endByte <= length; ++endByte) {
        BitReader reader;
        ASSERT_EQ(BitReaderInit(&reader, window.data(), window.size()), 0);
        BitReaderReadBits(&reader, 8);
        BitReaderReadBits(&reader, 8);
        BitReaderSeedCrc16(&reader, static_cast<uint16_t>(ReferenceCrc16(bytes, 0, 2)));
        uint32_t bit = 16;
        for (uint32_t k = 0; bit + 1 < 8 * endByte; ++k) {
            const uint32_t n = std::min<uint32_t>((k * 11) % 29 + 1, 8 * endByte - bit - 1);
            BitReaderReadBits(&reader, n);
            bit += n;
        }
        BitReaderAlignToByte(&reader);
        ASSERT_EQ(BitReaderCrc16(&reader), ReferenceCrc16(bytes, 0, endByte))
            << "up to byte " << endByte;
    }
}

INSTANTIATE_TEST_SUITE_P(AlignmentsAndLengths, BitReaderWindowTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 3u),
                                            ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u,
                                                              11u, 12u, 13u, 17u, 30u)));

TEST(BitReaderTest, InitRejectsMissingOrEmptyWindow) {
    const uint8_t byte = 0;
    BitReader reader{};
    reader.bitsLeft = 77;
    EXPECT_EQ(BitReaderInit(nullptr, &byte, 1), -1);
    EXPECT_EQ(BitReaderInit(&reader, nullptr, 1), -1);
    EXPECT_EQ(BitReaderInit(&reader, &byte, 0), -1);
    EXPECT_EQ(reader.bitsLeft, 77);
}

TEST(BitReaderTest, ReadSignedExtendsTheSign) {
    struct Case {
        uint8_t byte;
        uint32_t width;
        int32_t expected;
    };
    static constexpr Case CASES[] = {
        {0x80, 5, -16}, {0x78, 5, 15},   {0xFF, 1, -1}, {0x7F, 1, 0},
        {0xFF, 8, -1},  {0x80, 8, -128}, {0x12, 0, 0},
    };
    for (const Case& c : CASES) {
        const uint8_t data[] = {c.byte};
        BitReader reader;
        ASSERT_EQ(BitReaderInit(&reader, data, 1), 0);
        EXPECT_EQ(BitReaderReadSigned(&reader, c.width), c.expected) << int(c.byte) << "/" << c.width;
    }
    const uint8_t word[] = {0x80, 0x00, 0x00, 0x01, 0xFF};
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, word, 5), 0);
    EXPECT_EQ(BitReaderReadSigned(&reader, 32), INT32_MIN + 1);
}

// Unary counts equal bit-by-bit counting, across word boundaries and long runs; a run
// of zeros that reaches the end gives DECODE_NEED_DATA.
TEST(BitReaderTest, ReadUnaryCountsZerosLikeBitByBit) {
    for (uint32_t offset = 0; offset < 4; ++offset) {
        std::vector<uint8_t> bytes = RandomBytes(64, offset);
        for (size_t i = 10; i < 30; ++i) bytes[i] = 0;  // a run across several words
        for (size_t i = 56; i < 64; ++i) bytes[i] = 0;  // zeros up to the end
        const Window window(bytes, offset);
        BitReader reader;
        ASSERT_EQ(BitReaderInit(&reader, window.data(), window.size()), 0);
        uint64_t position = 0;
        for (;;) {
            uint64_t expected = 0;
            while (position + expected < 8 * bytes.size() && BitAt(bytes, position + expected) == 0)
                ++expected;
            uint32_t count = 0;
            const int result = BitReaderReadUnary(&reader, &count);
            if (position + expected == 8 * bytes.size()) {
                EXPECT_EQ(result, DECODE_NEED_DATA);
                break;
            }
            ASSERT_EQ(result, DECODE_OK) << "at bit " << position;
            ASSERT_EQ(count, expected) << "at bit " << position;
            position += expected + 1;
            ASSERT_EQ(BitReaderBitsConsumed(&reader), position);
            if (position % 5 == 0) {  // mix in other reads
                ASSERT_EQ(BitReaderReadBits(&reader, 3), BitsAt(bytes, position, 3));
                position += 3;
            }
        }
    }
}

TEST(BitReaderTest, AlignToByteSkipsToTheNextBoundaryOnly) {
    const uint8_t data[] = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0x10};
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, data, sizeof data), 0);
    BitReaderAlignToByte(&reader);
    EXPECT_EQ(BitReaderBitsConsumed(&reader), 0u);
    for (uint32_t byte = 0; byte + 1 < sizeof data; ++byte) {
        BitReaderReadBits(&reader, 3);
        BitReaderAlignToByte(&reader);
        ASSERT_EQ(BitReaderBitsConsumed(&reader), 8 * (byte + 1));
    }
    EXPECT_EQ(BitReaderReadBits(&reader, 8), 0x10u);
}

TEST(BitReaderTest, Crc16TableIsTheFrameCrc) {
    EXPECT_EQ(Crc16Step(Crc16Step(0, 0xFF), 0xF8), 0x001Cu);
    EXPECT_EQ(Crc16Step(Crc16Step(0, 0xFF), 0xF9), 0x8019u);
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t crc = 0;
    for (uint8_t b : check) crc = Crc16Step(crc, b);
    EXPECT_EQ(crc, 0xFEE8u);  // the catalogued check value of this CRC
}

// Crc16Bytes takes 16 and 8 bytes a step, then single bytes: every length around those
// steps, from every register value's kind, against the writer's byte-wise CRC.
TEST(BitReaderTest, Crc16BytesIsTheByteWiseCrcAtEveryLength) {
    std::mt19937 rng(11);
    std::vector<uint8_t> bytes(80);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (uint32_t split = 0; split < 3; ++split) {
        for (uint32_t length = 0; length + split <= bytes.size(); ++length) {
            const uint32_t start = Crc16Bytes(0, bytes.data(), split);
            ASSERT_EQ(Crc16Bytes(start, bytes.data() + split, length),
                      ReferenceCrc16(bytes, 0, split + length))
                << "after " << split << " bytes, " << length << " more";
        }
    }
}

}  // namespace
