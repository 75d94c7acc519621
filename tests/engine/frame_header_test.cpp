/*
 * Checks how bytes become a frame header: finding the sync code, reading the number coded in one
 * to seven bytes, decoding the code fields and checking the CRC-8. The tables hold raw header
 * bytes without their CRC-8; WithCrc8 completes them, and ParseHeader runs the search and then the
 * header reader on one BitReader, so the second resumes where the first stopped. STREAMINFO values
 * come in through an optional pointer. The number readers and the sync search are also driven
 * directly, with the reader's position and CRC-16 compared after a successful search.
 */
#include "frame_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Parsed {
    int result;
    FrameHeader header;
};

// Finds the sync code at the start of bytes and reads the header behind it, with what
// STREAMINFO gives (nothing by default).
Parsed ParseHeader(const std::vector<uint8_t>& bytes, const StreamDefaults* stream = nullptr) {
    Parsed parsed{};
    BitReader reader;
    EXPECT_EQ(BitReaderInit(&reader, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    uint32_t position = 0, second = 0;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value, which a function
    // returning Parsed cannot do. A failed search is reported, but reading still goes on.
    EXPECT_EQ(FindSyncCode(&reader, &position, &second), DECODE_OK);
    EXPECT_EQ(position, 0u);
    // The search has already taken both sync bytes, so the header reader gets the second one as an
    // argument: 0xF9 makes the coded number a sample number, 0xF8 a frame number.
    parsed.result = ReadFrameHeader(&reader, second, stream, &parsed.header);
    return parsed;
}

// The header bytes with their CRC-8 and one byte of frame behind them.
std::vector<uint8_t> WithCrc8(std::vector<uint8_t> bytes) {
    // The CRC-8 covers the sync bytes too and is computed before anything is appended. A row with
    // a forbidden code still carries a matching CRC-8, so its rejection comes from the code
    // itself.
    bytes.push_back(static_cast<uint8_t>(HeaderCrc8(bytes.data(), static_cast<uint32_t>(bytes.size()))));
    bytes.push_back(0x00);
    return bytes;
}

TEST(HeaderCrc8Test, IsTheFormatsCrc8) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(HeaderCrc8(check, sizeof check), 0xF4u);  // the catalogued check value
    // No input leaves the CRC at its starting value, 0.
    EXPECT_EQ(HeaderCrc8(check, 0), 0u);
}

// A row fills expected by position, so its values must keep this order: block size, rate,
// channels, assignment, depth, number type, number.
struct GoodHeader {
    const char* name;
    std::vector<uint8_t> bytes;  // from the first sync byte, without the CRC-8
    FrameHeader expected;
};

class GoodHeaderTest : public ::testing::TestWithParam<GoodHeader> {};

TEST_P(GoodHeaderTest, ReadsEveryField) {
    const GoodHeader& c = GetParam();
    const Parsed parsed = ParseHeader(WithCrc8(c.bytes));
    // Fatal, since the fields mean nothing once the header is refused.
    ASSERT_EQ(parsed.result, DECODE_OK);
    const FrameHeader& h = parsed.header;
    const FrameHeader& e = c.expected;
    EXPECT_EQ(h.blockSize, e.blockSize);
    EXPECT_EQ(h.sampleRate, e.sampleRate);
    EXPECT_EQ(h.channels, e.channels);
    EXPECT_EQ(h.channelAssignment, e.channelAssignment);
    EXPECT_EQ(h.bitsPerSample, e.bitsPerSample);
    EXPECT_EQ(h.numberType, e.numberType);
    EXPECT_EQ(h.number, e.number);
}

constexpr uint32_t IND = CHANNEL_ASSIGNMENT_INDEPENDENT;
constexpr uint32_t FRAME = FRAME_NUMBER_TYPE_FRAME_NUMBER;
constexpr uint32_t SAMPLE = FRAME_NUMBER_TYPE_SAMPLE_NUMBER;

// In 0xC9 the high four bits are the block-size code, 12 for 4096 samples, and the low four the
// rate code, 9 for 44100 Hz. In 0x18 they are channel code 1, two independent channels, then three
// bits of depth code, 4 for 16 bits, and a reserved bit. Extra fields follow the coded number: the
// block size is stored less one, so 0xFFFF gives 65536, and rate code 14 counts tens of hertz, so
// 0x1B58 is 7000 and gives 70000.
INSTANTIATE_TEST_SUITE_P(
    Codes, GoodHeaderTest,
    ::testing::Values(
        GoodHeader{"Common", {0xFF, 0xF8, 0xC9, 0x18, 0x00}, {4096, 44100, 2, IND, 16, FRAME, 0}},
        GoodHeader{
            "Block192Rate88200", {0xFF, 0xF8, 0x11, 0x08, 0x05}, {192, 88200, 1, IND, 16, FRAME, 5}},
        GoodHeader{
            "Block4608Rate8000", {0xFF, 0xF8, 0x54, 0x02, 0x00}, {4608, 8000, 1, IND, 8, FRAME, 0}},
        GoodHeader{
            "Block32768Rate96000", {0xFF, 0xF8, 0xFB, 0x74, 0x00}, {32768, 96000, 8, IND, 12, FRAME, 0}},
        GoodHeader{"BlockField8BitsZero",
                   {0xFF, 0xF8, 0x69, 0x18, 0x00, 0x00},
                   {1, 44100, 2, IND, 16, FRAME, 0}},
        GoodHeader{"BlockField16BitsMax",
                   {0xFF, 0xF8, 0x79, 0x18, 0x00, 0xFF, 0xFF},
                   {65536, 44100, 2, IND, 16, FRAME, 0}},
        GoodHeader{"RateInKilohertz",
                   {0xFF, 0xF8, 0xCC, 0x18, 0x00, 0x2C},
                   {4096, 44000, 2, IND, 16, FRAME, 0}},
        GoodHeader{"RateInTensOfHertz",
                   {0xFF, 0xF8, 0xCE, 0x18, 0x00, 0x1B, 0x58},
                   {4096, 70000, 2, IND, 16, FRAME, 0}},
        // The block-size field comes before the sample-rate field.
        GoodHeader{"BothFields",
                   {0xFF, 0xF8, 0x7D, 0x18, 0x00, 0x01, 0x00, 0xAC, 0x44},
                   {257, 44100, 2, IND, 16, FRAME, 0}},
        GoodHeader{"LeftSide",
                   {0xFF, 0xF8, 0xC9, 0x88, 0x00},
                   {4096, 44100, 2, CHANNEL_ASSIGNMENT_LEFT_SIDE, 16, FRAME, 0}},
        GoodHeader{"RightSide20Bits",
                   {0xFF, 0xF8, 0xC9, 0x9A, 0x00},
                   {4096, 44100, 2, CHANNEL_ASSIGNMENT_RIGHT_SIDE, 20, FRAME, 0}},
        GoodHeader{"MidSide24Bits",
                   {0xFF, 0xF8, 0xC9, 0xAC, 0x00},
                   {4096, 44100, 2, CHANNEL_ASSIGNMENT_MID_SIDE, 24, FRAME, 0}},
        GoodHeader{"ThirtyTwoBits", {0xFF, 0xF8, 0xC9, 0x1E, 0x00}, {4096, 44100, 2, IND, 32, FRAME, 0}},
        GoodHeader{
            "ReservedBitIgnored", {0xFF, 0xF8, 0xC9, 0x19, 0x00}, {4096, 44100, 2, IND, 16, FRAME, 0}},
        GoodHeader{"FrameNumberTwoBytes",
                   {0xFF, 0xF8, 0xC9, 0x18, 0xC2, 0x80},
                   {4096, 44100, 2, IND, 16, FRAME, 128}},
        GoodHeader{"FirstByte10xxxxxx",
                   {0xFF, 0xF8, 0xC9, 0x18, 0x80, 0x85},
                   {4096, 44100, 2, IND, 16, FRAME, 5}},
        GoodHeader{"FrameNumberMax",
                   {0xFF, 0xF8, 0xC9, 0x18, 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
                   {4096, 44100, 2, IND, 16, FRAME, 0x7FFFFFFF}},
        GoodHeader{"SampleNumberSevenBytes",
                   {0xFF, 0xF9, 0xC9, 0x18, 0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
                   {4096, 44100, 2, IND, 16, SAMPLE, 0xFFFFFFFFFull}},
        GoodHeader{"SampleNumberOneByte",
                   {0xFF, 0xF9, 0xC9, 0x18, 0x21},
                   {4096, 44100, 2, IND, 16, SAMPLE, 0x21}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadHeader {
    const char* name;
    std::vector<uint8_t> bytes;  // without the CRC-8
};

class BadHeaderTest : public ::testing::TestWithParam<BadHeader> {};

TEST_P(BadHeaderTest, IsRejected) {
    EXPECT_EQ(ParseHeader(WithCrc8(GetParam().bytes)).result, DECODE_BAD_FRAME);
}

// Rows take a readable header and spoil one part of it. 0xB8 holds channel code 11, one past
// mid-side at 10, and 0x16 holds depth code 3. Rate code 0 and depth code 0 fail here because
// ParseHeader is given no stream values. The seven-byte form is refused because 0xF8 announces a
// frame number, whose longest form has six bytes.
INSTANTIATE_TEST_SUITE_P(
    Codes, BadHeaderTest,
    ::testing::Values(BadHeader{"BlockSizeCode0", {0xFF, 0xF8, 0x09, 0x18, 0x00}},
                      BadHeader{"SampleRateCode0", {0xFF, 0xF8, 0xC0, 0x18, 0x00}},
                      BadHeader{"SampleRateCode15", {0xFF, 0xF8, 0xCF, 0x18, 0x00}},
                      BadHeader{"ChannelCode11", {0xFF, 0xF8, 0xC9, 0xB8, 0x00}},
                      BadHeader{"ChannelCode15", {0xFF, 0xF8, 0xC9, 0xF8, 0x00}},
                      BadHeader{"SampleSizeCode0", {0xFF, 0xF8, 0xC9, 0x10, 0x00}},
                      BadHeader{"SampleSizeCode3", {0xFF, 0xF8, 0xC9, 0x16, 0x00}},
                      BadHeader{"ContinuationByteWithBit6", {0xFF, 0xF8, 0xC9, 0x18, 0xC2, 0x40}},
                      BadHeader{"FrameNumberSevenByteForm",
                                {0xFF, 0xF8, 0xC9, 0x18, 0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
                      BadHeader{"SampleNumberFirstByteFF",
                                {0xFF, 0xF9, 0xC9, 0x18, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sample-rate and sample-size code 0 take the values STREAMINFO gave, each only when it
// is known; the other codes keep their own values whatever STREAMINFO says.
TEST(FrameHeaderTest, CodeZeroTakesTheStreamInfoValues) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        StreamDefaults stream;
        int result;
        uint32_t sampleRate, bitsPerSample;
    };
    // The stream column is rate, then depth, with 0 for unknown. In the first row 0xC0 has rate
    // code 0, so the rate becomes 705600, while 0x18 still gives 16 bits in spite of the stream's
    // 15.
    const Case cases[] = {
        {"RateFromStream", {0xFF, 0xF8, 0xC0, 0x18, 0x00}, {705600, 15}, DECODE_OK, 705600, 16},
        {"DepthFromStream", {0xFF, 0xF8, 0xC9, 0x10, 0x00}, {705600, 15}, DECODE_OK, 44100, 15},
        {"BothFromStream", {0xFF, 0xF8, 0xC0, 0x10, 0x00}, {8000, 4}, DECODE_OK, 8000, 4},
        {"OwnCodesWin", {0xFF, 0xF8, 0xC9, 0x1E, 0x00}, {705600, 15}, DECODE_OK, 44100, 32},
        {"RateUnknown", {0xFF, 0xF8, 0xC0, 0x18, 0x00}, {0, 15}, DECODE_BAD_FRAME, 0, 0},
        {"DepthUnknown", {0xFF, 0xF8, 0xC9, 0x10, 0x00}, {44100, 0}, DECODE_BAD_FRAME, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = ParseHeader(WithCrc8(c.bytes), &c.stream);
        ASSERT_EQ(parsed.result, c.result);
        // Rejected rows hold zeros only to fill the columns.
        if (c.result != DECODE_OK) continue;
        EXPECT_EQ(parsed.header.sampleRate, c.sampleRate);
        EXPECT_EQ(parsed.header.bitsPerSample, c.bitsPerSample);
    }
}

TEST(FrameHeaderTest, Crc8MismatchIsRejected) {
    std::vector<uint8_t> bytes = WithCrc8({0xFF, 0xF8, 0xC9, 0x18, 0x00});
    // Index 5 is the CRC-8, behind the five header bytes. Flipping its lowest bit leaves the
    // fields legal, so only the checksum can cause the rejection.
    bytes[5] ^= 0x01;
    EXPECT_EQ(ParseHeader(bytes).result, DECODE_BAD_FRAME);
}

// A header cut anywhere after its sync code needs more data; so does one whose CRC-8
// is the window's last byte, since a frame cannot end with its header.
TEST(FrameHeaderTest, CutHeaderNeedsData) {
    // Codes 7 and 14 in 0x7E ask for two bytes each of block size and rate, and 0xFE starts a
    // seven-byte number: 4 + 7 + 2 + 2 = 15 bytes before the CRC-8. The cuts therefore fall inside
    // each of these variable parts.
    const std::vector<uint8_t> full = WithCrc8(
        {0xFF, 0xF9, 0x7E, 0x18, 0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0x01, 0x00, 0x1B, 0x58});
    // Starts at 2 because ParseHeader expects the search to find a complete sync code.
    for (size_t size = 2; size + 1 < full.size(); ++size) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + size);
        EXPECT_EQ(ParseHeader(cut).result, DECODE_NEED_DATA) << "size " << size;
    }
    EXPECT_EQ(ParseHeader(full).result, DECODE_OK);
}

TEST(CodedNumberTest, FrameAndSampleNumbers) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t frameNumber;
        uint64_t sampleNumber;
        uint32_t frameBytes;  // bytes the frame-number reader takes
    };
    // The first byte gives the length and the top bits of the value, and later bytes add six bits
    // each: 0xE0 0xA0 0x80 is 0x20 x 64 = 0x800. Bit 6 of the first byte is not tested, so 0xBE is
    // read like 0xFE. Later bytes must have the form 10xxxxxx, so 0x40 and 0x00 make the number
    // invalid. The frame-number reader gives up on 0xFE, 0xBE and 0xFF after one byte, as its
    // longest form has six.
    const Case cases[] = {
        {{0x00}, 0, 0, 1},
        {{0x7F}, 127, 127, 1},
        {{0xC2, 0x80}, 128, 128, 2},
        {{0xE0, 0xA0, 0x80}, 0x800, 0x800, 3},
        {{0xFC, 0x81, 0x80, 0x80, 0x80, 0x80}, 1u << 24, 1u << 24, 6},
        {{0xC2, 0x40}, INVALID_CODED_NUMBER, INVALID_CODED_SAMPLE_NUMBER, 2},
        {{0xC2, 0x00}, INVALID_CODED_NUMBER, INVALID_CODED_SAMPLE_NUMBER, 2},
        {{0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81}, INVALID_CODED_NUMBER, 1, 1},
        {{0xBE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x82}, INVALID_CODED_NUMBER, 2, 1},
        {{0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
         INVALID_CODED_NUMBER,
         INVALID_CODED_SAMPLE_NUMBER,
         1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> window = c.bytes;
        // One byte behind the number, so that taking too much would show in the count.
        window.push_back(0x55);
        BitReader reader;
        ASSERT_EQ(BitReaderInit(&reader, window.data(), static_cast<uint32_t>(window.size())), 0);
        uint8_t bytes[FRAME_HEADER_MAX_BYTES];
        uint32_t count = 0, frameNumber = 0;
        // A malformed number still returns DECODE_OK; the caller learns of it from the INVALID
        // value in the output.
        ASSERT_EQ(ReadCodedFrameNumber(&reader, bytes, &count, &frameNumber), DECODE_OK);
        EXPECT_EQ(frameNumber, c.frameNumber) << int(c.bytes[0]);
        EXPECT_EQ(count, c.frameBytes) << int(c.bytes[0]);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count),
                  std::vector<uint8_t>(window.begin(), window.begin() + count));

        // Starts again at the first byte, so both readers see the same window.
        ASSERT_EQ(BitReaderInit(&reader, window.data(), static_cast<uint32_t>(window.size())), 0);
        uint64_t sampleNumber = 0;
        count = 0;
        ASSERT_EQ(ReadCodedSampleNumber(&reader, bytes, &count, &sampleNumber), DECODE_OK);
        EXPECT_EQ(sampleNumber, c.sampleNumber) << int(c.bytes[0]);
    }
}

struct SyncCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    uint32_t position;  // of the sync code, or where the next search resumes
    uint32_t seed;      // CRC-16 after the sync bytes when found
};

class SyncSearchTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncSearchTest, FindsSyncCodeOrKeepsAPossibleStart) {
    const SyncCase& c = GetParam();
    BitReader reader;
    ASSERT_EQ(BitReaderInit(&reader, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
    // No row expects 99, so a search that leaves position unset fails the comparison.
    uint32_t position = 99, second = 0;
    EXPECT_EQ(FindSyncCode(&reader, &position, &second), c.result);
    EXPECT_EQ(position, c.position);
    if (c.result == DECODE_OK) {
        // The reader must stand right behind the two sync bytes: after one byte of garbage that is
        // 8 x (1 + 2) = 24 bits.
        EXPECT_EQ(BitReaderBitsConsumed(&reader), 8 * (c.position + 2));
        // The CRC-16 begins at the first sync byte, not at the window's start: 0xFF 0xF9 gives
        // 0x8019 both at position 0 and behind three other bytes.
        EXPECT_EQ(BitReaderCrc16(&reader), c.seed);
    }
}

// Without a sync code, position tells how many bytes can be dropped. A last 0xFF is kept, since
// the next byte may complete it: {0x00, 0x01, 0xFF} gives 2. Otherwise position is the window's
// size, as the 9 in NoSync. In a run of 0xFF the last one starts the code. 0xFA and 0xFB do not
// match, because the bit above their lowest is set.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SyncSearchTest,
    ::testing::Values(
        SyncCase{"AfterGarbage", {0x12, 0xFF, 0xF8, 0xC9}, DECODE_OK, 1, 0x001C},
        SyncCase{"VariableBlocking", {0xFF, 0xF9, 0xC9}, DECODE_OK, 0, 0x8019},
        SyncCase{"AtWindowEnd", {0x12, 0xFF, 0xF8}, DECODE_OK, 1, 0x001C},
        SyncCase{"SecondOfTwoFF", {0xFF, 0xFF, 0xF8, 0x00}, DECODE_OK, 1, 0x001C},
        SyncCase{"LastOfManyFF", {0x00, 0xFF, 0xFF, 0xFF, 0xF9, 0x00}, DECODE_OK, 3, 0x8019},
        SyncCase{"ReservedBitSet", {0xFF, 0xFA, 0xFF, 0xFB, 0x00}, DECODE_NEED_DATA, 5, 0},
        SyncCase{"TrailingFFKept", {0x00, 0x01, 0xFF}, DECODE_NEED_DATA, 2, 0},
        SyncCase{"TrailingFFAfterFFKept", {0xFF, 0xFF}, DECODE_NEED_DATA, 1, 0},
        SyncCase{"OnlyFF", {0xFF}, DECODE_NEED_DATA, 0, 0},
        SyncCase{
            "NoSync", {0xF8, 0x00, 0xF8, 0x7F, 0x80, 0x11, 0x22, 0x33, 0x44}, DECODE_NEED_DATA, 9, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
