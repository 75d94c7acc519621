// The damage tracker against what the decoder does with the same bytes: frames written
// as silence, bytes skipped, samples missing, the first damaged position, fed in pieces
// of every size; bytes that cost no audio are no damage.
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "damage_tracker.h"
#include "stream_feed.h"

namespace {

using namespace container_fixture;
namespace fw = flac_writer;

constexpr uint32_t kBlock = 1152;
constexpr uint32_t kFrames = 12;

WrittenStream Written(std::function<void(uint32_t, fw::FramePlan&)> adjust = nullptr) {
    fw::EncodeOptions options = FastOptions({kBlock});
    options.adjust = [adjust](uint32_t index, uint64_t, uint32_t, fw::FramePlan& frame) {
        FastSubframes(frame);
        if (adjust) adjust(index, frame);
    };
    return Assemble({}, fw::EncodeStream(Signal(2, kFrames * kBlock), options));
}

uint64_t FrameSize(const WrittenStream& written, uint32_t k) {
    return (k + 1 < written.offsets.size() ? written.offsets[k + 1] : written.file.size()) -
           written.offsets[k];
}

Bytes Without(const WrittenStream& written, uint32_t k) {
    Bytes file = written.file;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(written.offsets[k]),
               file.begin() + static_cast<std::ptrdiff_t>(written.offsets[k] + FrameSize(written, k)));
    return file;
}

DamageReport Track(const Bytes& file, std::size_t piece, uint64_t from = 0, uint64_t to = UINT64_MAX) {
    std::unique_ptr<Opened> opened = Open(file);
    EXPECT_EQ(opened->result, CONTAINER_OK);
    const ContainerFrame& first = opened->stream->firstFrame;
    DamageTracker tracker(opened->stream->rules, first, from, to);
    for (uint64_t at = first.offset; at < file.size(); at += piece) {
        tracker.Feed(&file[at], static_cast<std::size_t>(std::min<uint64_t>(piece, file.size() - at)));
    }
    tracker.Finish(true);
    return tracker.Report();
}

struct Expected {
    uint64_t silenced;
    uint64_t skipped;
    uint64_t missing;
    uint64_t first;
};

TEST(DamageTracker, CountsWhatTheDecoderCouldNotDecode) {
    const WrittenStream intact = Written();
    const WrittenStream badCrc =
        Written([](uint32_t k, fw::FramePlan& frame) { frame.badCrc16 = k == 3; });
    struct Case {
        const char* name;
        Bytes file;
        Expected expected;
    };
    std::vector<Case> cases;
    cases.push_back({"Intact", intact.file, {0, 0, 0, UINT64_MAX}});
    cases.push_back({"Crc16Mismatch", badCrc.file, {1, 0, 0, 3 * kBlock}});
    {
        // Frame 3's CRC-8 broken: the decoder never finds it and skips its bytes.
        Bytes file = intact.file;
        file[intact.offsets[3] + 4] ^= 0x01;
        cases.push_back({"HeaderBroken", file, {0, FrameSize(intact, 3), kBlock, 3 * kBlock}});
    }
    {
        // The header after the first frame broken.
        Bytes file = intact.file;
        file[intact.offsets[1] + 4] ^= 0x01;
        cases.push_back({"SecondHeaderBroken", file, {0, FrameSize(intact, 1), kBlock, kBlock}});
    }
    {
        // Frame 5's first subframe made a reserved type: the decoder rejects the frame.
        Bytes file = intact.file;
        file[intact.offsets[5] + 6] = 0x06;
        cases.push_back({"FrameRejected", file, {0, FrameSize(intact, 5), kBlock, 5 * kBlock}});
    }
    cases.push_back({"FrameCutOut", Without(intact, 4), {0, 0, kBlock, 4 * kBlock}});
    {
        // The last frame cut short.
        Bytes file(intact.file.begin(), intact.file.end() - 40);
        cases.push_back(
            {"LastFrameCut", file, {0, FrameSize(intact, kFrames - 1) - 40, kBlock, 11 * kBlock}});
    }
    {
        // Bytes that hold no frame between frames 6 and 7 cost no audio.
        Bytes file = intact.file;
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(intact.offsets[7]), 300, 0x11);
        cases.push_back({"JunkBetweenFrames", file, {0, 0, 0, UINT64_MAX}});
    }
    {
        // A frame's start before the last frame, the frame itself behind it: the start is
        // given up at the end of the stream and the frame decodes.
        Bytes file(intact.file.begin(),
                   intact.file.begin() + static_cast<std::ptrdiff_t>(intact.offsets[11]));
        const Bytes last(intact.file.begin() + static_cast<std::ptrdiff_t>(intact.offsets[11]),
                         intact.file.end());
        file.insert(file.end(), last.begin(), last.begin() + 200);
        file.insert(file.end(), last.begin(), last.end());
        cases.push_back({"FalseStartBeforeTheLastFrame", file, {0, 0, 0, UINT64_MAX}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece : {std::size_t{1}, std::size_t{997}, c.file.size()}) {
            const DamageReport report = Track(c.file, piece);
            EXPECT_EQ(report.silencedFrames, c.expected.silenced) << "pieces of " << piece;
            EXPECT_EQ(report.skippedBytes, c.expected.skipped) << "pieces of " << piece;
            EXPECT_EQ(report.missingSamples, c.expected.missing) << "pieces of " << piece;
            EXPECT_EQ(report.firstPosition, c.expected.first) << "pieces of " << piece;
        }
        // What the decoder wrote: every sample but the missing ones.
        const stream_feed::Result decoded =
            stream_feed::Decode(c.file.data(), c.file.size(), 4096, PCM_FORMAT_S16);
        EXPECT_EQ(decoded.pcm.size() / 4, intact.total - c.expected.missing);
    }
}

// Only damage to the positions asked for counts.
TEST(DamageTracker, CountsOnlyTheRangeAskedFor) {
    const WrittenStream badCrc =
        Written([](uint32_t k, fw::FramePlan& frame) { frame.badCrc16 = k == 3 || k == 8; });
    EXPECT_EQ(Track(badCrc.file, 4096).silencedFrames, 2u);
    const DamageReport late = Track(badCrc.file, 4096, 4 * kBlock, 20 * kBlock);
    EXPECT_EQ(late.silencedFrames, 1u);
    EXPECT_EQ(late.firstPosition, 8 * kBlock);
    const DamageReport inside = Track(badCrc.file, 4096, 3 * kBlock + 500, 3 * kBlock + 600);
    EXPECT_EQ(inside.silencedFrames, 1u);
    EXPECT_EQ(inside.firstPosition, 3 * kBlock + 500);
    EXPECT_FALSE(Track(badCrc.file, 4096, 4 * kBlock, 8 * kBlock).Any());
}

}  // namespace
