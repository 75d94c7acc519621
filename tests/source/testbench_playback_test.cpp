// The test bench's subset files through the byte-stream handler, the media source over
// the container layer and the decoder: the whole stream gives the reference PCM on a
// continuous clock, and a start at a position gives the PCM of the frame that holds it.
#include <string>

#include "sample_clock.h"
#include "source_playback.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

struct OpenedFile {
    testbench::Entry entry;
    com_ptr<IMFMediaSource> source;
};

com_ptr<IMFMediaSource> OpenFile(const std::string& path) {
    com_ptr<IMFByteStream> bytes = MemoryStream(testbench::ReadFile(path));
    Opened opened = OpenThroughHandler(bytes.get());
    EXPECT_EQ(opened.status, S_OK) << path;
    return opened.source;
}

// The file played from its start through the decoder: it ends, and gives its reference
// PCM on a continuous clock; *duration is the presentation's (0 without one).
Played PlayWhole(const testbench::Entry& entry, UINT64* duration = nullptr) {
    SourceSession session(OpenFile(entry.path));
    if (session.source() == nullptr) return {};
    if (duration != nullptr && FAILED(session.presentation()->GetUINT64(MF_PD_DURATION, duration)))
        *duration = 0;
    Played played = PlayFromStart(session);
    EXPECT_EQ(played.end.type, static_cast<MediaEventType>(MEEndOfStream));
    EXPECT_EQ(Md5Hex(played.pcm), entry.s16Md5);
    ExpectContinuousClock(played.samples, entry.sampleRate);
    return played;
}

using TestbenchPlaybackTest = SourceTest;

TEST_F(TestbenchPlaybackTest, EverySubsetFileGivesItsPcmOnAContinuousClock) {
    REQUIRE_TESTBENCH();
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        SCOPED_TRACE(entry.path);
        UINT64 duration = 0;
        const Played played = PlayWhole(entry, &duration);
        // The duration, from STREAMINFO or (without its count) from the last frame.
        EXPECT_EQ(duration, SampleTime(entry.totalSamples, entry.sampleRate));
        ASSERT_FALSE(played.samples.empty());
        EXPECT_EQ(played.samples.front().time, 0);
        const DeliveredSample& last = played.samples.back();
        EXPECT_EQ(static_cast<uint64_t>(last.time + last.duration),
                  SampleTime(entry.totalSamples, entry.sampleRate));
    }
}

// The uncommon and faulty files that have a reference decode give it too: parameters
// that change mid-stream (the decoder announces each change), no marker or metadata,
// junk before the first frame, wrong STREAMINFO (frames behind a count that is too small
// among them).
TEST_F(TestbenchPlaybackTest, TheOtherFilesWithAReferenceGiveIt) {
    REQUIRE_TESTBENCH();
    std::vector<testbench::Entry> entries = testbench::Manifest("uncommon/");
    const std::vector<testbench::Entry> faulty = testbench::Manifest("faulty/");
    entries.insert(entries.end(), faulty.begin(), faulty.end());
    for (const testbench::Entry& entry : entries) {
        if (entry.s16Md5 == "n/a") continue;
        SCOPED_TRACE(entry.path);
        PlayWhole(entry);
    }
}

// Ten starts per file (0, spread over the stream, one near the end), each while started
// after the one before: the first sample is the frame that holds the position, its
// PCM the whole decode's from that frame on; a start at the end ends the stream at once.
TEST_F(TestbenchPlaybackTest, AStartAtAPositionDeliversTheFrameThatHoldsIt) {
    REQUIRE_TESTBENCH();
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        SCOPED_TRACE(entry.path);
        const uint32_t rate = entry.sampleRate;
        const size_t frameBytes = 2 * entry.channels;
        const std::vector<uint8_t> reference = PlayWhole(entry).pcm;
        ASSERT_EQ(reference.size(), entry.s16Bytes);

        SourceSession session(OpenFile(entry.path));
        const uint64_t total = entry.totalSamples;
        std::vector<uint64_t> positions;
        for (uint64_t k = 0; k < 9; ++k) positions.push_back(total * k / 9 + k * 997 % (total / 9 + 1));
        positions.push_back(total - 1);
        for (uint64_t position : positions) {
            SCOPED_TRACE("position " + std::to_string(position));
            ASSERT_EQ(session.StartAt(static_cast<LONGLONG>(SampleTime(position, rate))), S_OK);
            session.SourceEvents();
            session.StreamEvents();
            const Played played = Play(session, 2);
            ASSERT_FALSE(played.samples.empty());
            const DeliveredSample& first = played.samples.front();
            const uint64_t frameStart = SampleOfTime(first.time, rate);
            EXPECT_LE(frameStart, position);
            EXPECT_GT(SampleOfTime(first.time + first.duration, rate), position);
            ExpectContinuousClock(played.samples, rate);
            const DeliveredSample& last = played.samples.back();
            const uint64_t end = SampleOfTime(last.time + last.duration, rate);
            ASSERT_EQ(played.pcm.size(), (end - frameStart) * frameBytes);
            ASSERT_LE(end * frameBytes, reference.size());
            EXPECT_TRUE(
                std::equal(played.pcm.begin(), played.pcm.end(),
                           reference.begin() + static_cast<std::ptrdiff_t>(frameStart * frameBytes)));
        }
        ASSERT_EQ(session.StartAt(static_cast<LONGLONG>(SampleTime(total, rate))), S_OK);
        session.SourceEvents();
        EXPECT_EQ(TypesOf(session.StreamEvents()),
                  (std::vector<MediaEventType>{MEStreamSeeked, MEEndOfStream}));
    }
}

}  // namespace
