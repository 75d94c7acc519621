// Seeking and the duration: over the test bench (with and without SEEKTABLE, behind an
// ID3v2 tag, without "fLaC"), with a counting reader that holds each seek to its read
// bound; seek tables that lie; damaged and cut streams; readers that cannot seek.
#include <gtest/gtest.h>

#include <random>

#include "container_fixture.h"
#include "container_seek.h"
#include "stream_duration.h"
#include "testbench.h"

namespace {

using namespace container_fixture;
namespace fw = flac_writer;

struct BenchCase {
    std::string name;
    testbench::Entry entry;
    Bytes (*variant)(Bytes);
};

void PrintTo(const BenchCase& c, std::ostream* out) { *out << c.name; }

Bytes Plain(Bytes file) { return file; }
Bytes Tagged(Bytes file) { return fw::WithId3Tag(file, 3000); }

std::vector<BenchCase> BenchCases() {
    std::vector<BenchCase> cases;
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        cases.push_back({entry.path.substr(7, 2), entry, Plain});
    }
    for (const char* prefix : {"subset/01", "subset/24", "subset/27", "subset/54"}) {
        for (const testbench::Entry& entry : testbench::Manifest(prefix)) {
            cases.push_back({entry.path.substr(7, 2) + "WithoutSeekTable", entry, fw::WithoutSeekTable});
            cases.push_back({entry.path.substr(7, 2) + "BehindId3", entry, Tagged});
        }
    }
    for (const char* prefix : {"uncommon/10", "uncommon/11"}) {
        for (const testbench::Entry& entry : testbench::Manifest(prefix)) {
            cases.push_back({"uncommon" + entry.path.substr(9, 2), entry, Plain});
        }
    }
    return cases;
}

class BenchSeekTest : public testing::TestWithParam<BenchCase> {};

// 0, a frame's first sample, the last sample, two past the end and random positions:
// each seek gives the frame that holds its position, within the read bound.
TEST_P(BenchSeekTest, EverySeekHoldsItsPositionWithinTheReadBound) {
    REQUIRE_TESTBENCH();
    const BenchCase& c = GetParam();
    std::unique_ptr<Opened> opened = Open(c.variant(testbench::ReadFile(c.entry.path)));
    ASSERT_EQ(opened->result, CONTAINER_OK);
    ContainerStream* stream = opened->stream.get();
    const uint64_t total = c.entry.totalSamples;
    const uint32_t cap = ContainerSeekReadCap(stream);

    std::mt19937_64 random(total);
    std::vector<uint64_t> positions = {0, total - 1, total, total + 1000};
    for (int i = 0; i < 16; ++i) positions.push_back(random() % total);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const uint64_t position = positions[i];
        MemoryReader& reader = *opened->reader;
        reader.reads = 0;
        reader.largestRead = 0;
        ContainerFrame frame;
        const int result = ContainerSeek(stream, position, &frame);
        EXPECT_LE(reader.reads, cap) << "position " << position;
        EXPECT_LE(reader.largestRead, CONTAINER_READ_BYTES);
        if (position >= total) {
            EXPECT_EQ(result, CONTAINER_PAST_END) << "position " << position;
            continue;
        }
        ASSERT_EQ(result, CONTAINER_OK) << "position " << position;
        const uint64_t first = ContainerFramePosition(stream, frame);
        EXPECT_LE(first, position);
        EXPECT_LT(position, first + frame.header.blockSize);
        FrameHeader header{};
        uint32_t headerBytes = 0;
        ASSERT_EQ(ReadFrameHeaderAt(&opened->bytes[frame.offset], FRAME_HEADER_LOOK_BYTES, false,
                                    &stream->rules.streamDefaults, &header, &headerBytes),
                  HEADER_OK);
        EXPECT_EQ(header.number, frame.header.number);
        // The first random position's frame gives the exact frame boundary to seek to.
        if (i == 4) positions.push_back(first);
    }
}

INSTANTIATE_TEST_SUITE_P(Bench, BenchSeekTest, testing::ValuesIn(BenchCases()),
                         [](const testing::TestParamInfo<BenchCase>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BenchSeekTest);

// Where STREAMINFO does not say how long the stream is, its last frame does, also with
// bytes that are no frame behind it; a reader that cannot seek cannot tell.
TEST(ContainerDuration, FromTheLastFrame) {
    REQUIRE_TESTBENCH();
    const Bytes trailer = {'T', 'A', 'G', 1, 2, 3, 4, 5, 0xFF, 0xF8, 0, 0, 0, 0};
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        SCOPED_TRACE(entry.path);
        Bytes file = fw::WithUnknownTotal(testbench::ReadFile(entry.path));
        for (bool trailing : {false, true}) {
            if (trailing) file.insert(file.end(), trailer.begin(), trailer.end());
            std::unique_ptr<Opened> opened = Open(file);
            uint64_t samples = 0;
            bool fromFrames = false;
            ASSERT_EQ(ContainerDuration(opened->stream.get(), &samples, &fromFrames), CONTAINER_OK);
            EXPECT_EQ(samples, entry.totalSamples);
            EXPECT_TRUE(fromFrames);
        }
        std::unique_ptr<Opened> pipe = Open(file, false);
        uint64_t samples = 0;
        bool fromFrames = false;
        EXPECT_EQ(ContainerDuration(pipe->stream.get(), &samples, &fromFrames), CONTAINER_CANNOT_SEEK);
    }
}

// Frames whose header defers its rate and depth to STREAMINFO take STREAMINFO's: they
// are found, sought and agree with it. Without STREAMINFO they are no frames, as for the
// engine.
TEST(ContainerSeek, FramesThatDeferToStreamInfo) {
    fw::EncodeOptions options = FastOptions({1152, 1152, 1152, 1152, 700});
    options.sampleRate = 705600;
    options.bitsPerSample = 15;
    const fw::EncodedStream encoded = fw::EncodeStream(Signal(2, 5308), options);
    const Bytes header = fw::WriteStreamHeader(encoded.info, {});
    const WrittenStream written = Assemble(header, encoded);
    std::unique_ptr<Opened> opened = Open(written.file);
    ASSERT_EQ(opened->result, CONTAINER_OK);
    const ContainerStream& stream = *opened->stream;
    EXPECT_EQ(stream.sampleRate, 705600u);
    EXPECT_EQ(stream.bitsPerSample, 15u);
    EXPECT_EQ(stream.contradicted, 0u);
    EXPECT_EQ(stream.firstFrame.header.bitsPerSample, 15u);
    EXPECT_EQ(stream.rules.streamDefaults.sampleRate, 705600u);
    EXPECT_EQ(stream.rules.streamDefaults.bitsPerSample, 15u);
    // The block as read, behind "fLaC" and its 4-byte block header.
    EXPECT_TRUE(
        Bytes(std::begin(stream.layout.streamInfo.bytes), std::end(stream.layout.streamInfo.bytes)) ==
        Bytes(header.begin() + 8, header.begin() + 8 + STREAMINFO_BYTES));
    ExpectEveryFrameFound(written, *opened);

    EXPECT_EQ(Open(Assemble({}, encoded).file)->result, CONTAINER_NOT_FOUND);
}

// A reader that cannot seek finds the same first frame, never reads further back than
// it may, and is told to decode from the start instead of seeking.
TEST(ContainerSeek, ForwardOnlyReaders) {
    REQUIRE_TESTBENCH();
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        SCOPED_TRACE(entry.path);
        const Bytes file = testbench::ReadFile(entry.path);
        std::unique_ptr<Opened> seekable = Open(file);
        std::unique_ptr<Opened> pipe = Open(file, false);
        ASSERT_EQ(pipe->result, CONTAINER_OK);
        EXPECT_FALSE(pipe->reader->readBehind);
        EXPECT_EQ(pipe->stream->firstFrame.offset, seekable->stream->firstFrame.offset);
        ContainerFrame frame;
        EXPECT_EQ(ContainerSeek(pipe->stream.get(), entry.totalSamples / 2, &frame),
                  CONTAINER_CANNOT_SEEK);
    }
}

// A long stream (16 MiB) still seeks in a few reads: the bound grows with the logarithm
// of the size. Its frames are one VERBATIM frame again and again, renumbered.
TEST(ContainerSeek, ALongStreamSeeksInAFewReads) {
    constexpr uint32_t kFrames = 2048;
    constexpr uint32_t kBlock = 4096;
    fw::FramePlan plan;
    plan.numberBytes = 2;
    plan.subframes.assign(1, fw::SubframePlan{});
    plan.subframes[0].type = fw::SubframeType::VERBATIM;
    const fw::Channels block = Signal(1, kBlock);
    const Bytes model = fw::WriteFrame(plan, block);
    fw::StreamInfo info;
    info.minBlockSize = info.maxBlockSize = kBlock;
    info.sampleRate = 44100;
    info.channels = 1;
    info.bitsPerSample = 16;
    info.totalSamples = uint64_t{kFrames} * kBlock;
    WrittenStream written;
    written.file = fw::WriteStreamHeader(info, {});
    written.total = info.totalSamples;
    for (uint32_t k = 0; k < kFrames; ++k) {
        Bytes frame = model;
        frame[4] = static_cast<uint8_t>(0xC0 | (k >> 6));  // the number in two bytes
        frame[5] = static_cast<uint8_t>(0x80 | (k & 0x3F));
        frame[6] = fw::HeaderCrc8(frame.data(), 6);
        const uint32_t crc = FrameCrc16(0, frame.data(), static_cast<uint32_t>(frame.size() - 2));
        frame[frame.size() - 2] = static_cast<uint8_t>(crc >> 8);
        frame[frame.size() - 1] = static_cast<uint8_t>(crc);
        written.offsets.push_back(written.file.size());
        written.firstSamples.push_back(uint64_t{k} * kBlock);
        written.file.insert(written.file.end(), frame.begin(), frame.end());
    }
    ASSERT_GT(written.file.size(), 16u << 20);
    std::unique_ptr<Opened> opened = Open(written.file);
    ASSERT_EQ(opened->result, CONTAINER_OK);
    const uint32_t cap = ContainerSeekReadCap(opened->stream.get());
    EXPECT_LE(cap, 45u);
    std::mt19937_64 random(7);
    for (int i = 0; i < 50; ++i) {
        const std::size_t k = random() % kFrames;
        opened->reader->reads = 0;
        ContainerFrame frame;
        ASSERT_EQ(ContainerSeek(opened->stream.get(), written.firstSamples[k] + 99, &frame),
                  CONTAINER_OK);
        EXPECT_EQ(frame.offset, written.offsets[k]);
        EXPECT_LE(opened->reader->reads, cap);
    }
}

// A stream with a SEEKTABLE whose points are right, padded with placeholders, point
// into frame data, claim wrong samples or are out of order: the points are checked
// against the frames they name, and every frame is still found.
TEST(ContainerSeek, SeekTablePointsAreVerified) {
    const fw::EncodedStream encoded = fw::EncodeStream(Signal(2, 60 * 1152), FastOptions({1152}));
    const WrittenStream plain = Assemble({}, encoded);
    struct Case {
        const char* name;
        int64_t offsetShift;
        int64_t sampleShift;
        bool reversed;
        uint32_t placeholders;
    };
    for (const Case& c : {Case{"Right", 0, 0, false, 0}, Case{"Placeholders", 0, 0, false, 5},
                          Case{"IntoFrameData", 7, 0, false, 0}, Case{"WrongSamples", 0, 1000, false, 0},
                          Case{"OutOfOrder", 0, 0, true, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> points;
        for (std::size_t k = 0; k < plain.offsets.size(); k += 7) {
            Bytes point;
            const uint64_t sample = plain.firstSamples[k] + static_cast<uint64_t>(c.sampleShift);
            const uint64_t offset = plain.offsets[k] + static_cast<uint64_t>(c.offsetShift);
            for (int shift = 56; shift >= 0; shift -= 8)
                point.push_back(static_cast<uint8_t>(sample >> shift));
            for (int shift = 56; shift >= 0; shift -= 8)
                point.push_back(static_cast<uint8_t>(offset >> shift));
            point.push_back(0x04);
            point.push_back(0x80);
            points.push_back(point);
        }
        if (c.reversed) std::reverse(points.begin(), points.end());
        for (uint32_t i = 0; i < c.placeholders; ++i) {
            Bytes placeholder(18, 0xFF);
            std::fill(placeholder.begin() + 8, placeholder.end(), 0);
            points.push_back(placeholder);
        }
        fw::MetadataBlock table;
        table.type = 3;
        for (const Bytes& point : points)
            table.data.insert(table.data.end(), point.begin(), point.end());
        const WrittenStream written = Assemble(fw::WriteStreamHeader(encoded.info, {table}), encoded);
        std::unique_ptr<Opened> opened = Open(written.file);
        ExpectEveryFrameFound(written, *opened);
    }
}

// Damage: a frame whose header is broken cannot be found, nor confirmed the frame before
// it (seeks into either give the frame before that); a frame whose audio is broken
// still can be; past a cut, the last frame whose successor is there.
TEST(ContainerSeek, DamagedAndCutStreams) {
    const fw::EncodedStream encoded = fw::EncodeStream(Signal(2, 40 * 1152), FastOptions({1152}));
    WrittenStream written = Assemble(fw::WriteStreamHeader(encoded.info, {}), encoded);
    written.file[written.offsets[12] + 3] ^= 0x01;    // frame 12's header: its CRC-8 fails
    written.file[written.offsets[25] + 100] ^= 0x40;  // frame 25's audio: its CRC-16 fails
    std::unique_ptr<Opened> damaged = Open(written.file);
    ASSERT_EQ(damaged->result, CONTAINER_OK);
    for (std::size_t k = 0; k < written.offsets.size(); ++k) {
        ContainerFrame frame;
        ASSERT_EQ(ContainerSeek(damaged->stream.get(), written.firstSamples[k] + 10, &frame),
                  CONTAINER_OK);
        EXPECT_EQ(frame.offset, written.offsets[k == 11 || k == 12 ? 10 : k]) << "frame " << k;
    }

    const uint64_t cut = written.offsets[30] + 500;
    std::unique_ptr<Opened> truncated = Open(Bytes(written.file.begin(), written.file.begin() + cut));
    ASSERT_EQ(truncated->result, CONTAINER_OK);
    for (std::size_t k = 26; k < written.offsets.size(); ++k) {
        ContainerFrame frame;
        const int result = ContainerSeek(truncated->stream.get(), written.firstSamples[k] + 10, &frame);
        // Frame 30 is cut: neither it nor anything after it is handed out.
        ASSERT_EQ(result, CONTAINER_OK) << "frame " << k;
        EXPECT_EQ(frame.offset, written.offsets[std::min<std::size_t>(k, 29)]) << "frame " << k;
    }
}

}  // namespace
