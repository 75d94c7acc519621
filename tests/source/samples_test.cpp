// What the source's samples hold and when they start: whole frames within the PCM
// budget, times on the exact clock, the discontinuity, clean point and token marks, the
// end of the stream, seeking to the frame that holds a position, requests that wait for
// a start, and the start position after a stop.
#include <cmath>

#include "flac_media_source.h"
#include "sample_clock.h"
#include "source_session.h"

namespace {

// t(n) by 128-bit arithmetic, as a check of the source's 64-bit clock.
LONGLONG ReferenceTime(uint64_t sample, uint32_t rate) {
    // The wide product cannot overflow, and the division rounds down to whole units of 100 ns:
    // sample 1 at 3 Hz starts at 3333333.
    return static_cast<LONGLONG>(static_cast<unsigned __int128>(sample) * 10000000u / rate);
}

// The fake frames from `first` on, back to back, as long as they cover `count` samples.
std::vector<uint8_t> FramesFrom(const FakeStream& stream, uint64_t first, uint64_t count,
                                size_t* frames) {
    std::vector<uint8_t> bytes;
    *frames = 0;
    for (const FakeFrame& frame : stream.frames) {
        // A frame is chosen by its first sample alone and then taken whole, even if it runs past
        // first + count. A count of 1 therefore picks just the frame that begins at `first`.
        if (frame.firstSample < first || frame.firstSample >= first + count) continue;
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
        ++*frames;
    }
    return bytes;
}

// The frame that holds a sample; the stream's end for none.
const FakeFrame* FrameHolding(const FakeStream& stream, uint64_t sample) {
    for (const FakeFrame& frame : stream.frames) {
        // The range is half open: with frames of 4096, sample 12287 belongs to the frame that
        // starts at 8192 and sample 12288 to the next one.
        if (sample >= frame.firstSample && sample < frame.firstSample + frame.sampleCount) return &frame;
    }
    return nullptr;
}

// One stream layout for the sample tests. The cases differ in how frames of PCM (block * channels
// * 2 bytes) fill the budget: stereo frames of 4096 take 16384 bytes and go in fours, while a
// six-channel frame of 16384 takes 196608 and goes alone.
struct Shape {
    const char* name;
    uint32_t channels;
    uint32_t rate;
    // Samples per channel in a frame, so it counts once in times and `channels` times in PCM
    // bytes.
    uint32_t block;
    uint32_t frames;
};

// GoogleTest finds this overload by argument lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

// clang-format off
const Shape kShapes[] = {
    {"StereoFourFramesASample", 2, 44100, 4096, 10},
    {"EightChannelsOneFrameExactlyTheBudget", 8, 48000, 4096, 3},
    {"MonoManySmallFrames", 1, 44100, 1152, 40},
    {"SixChannelsEachFrameAloneOverTheBudget", 6, 96000, 16384, 2},
    {"OddRate", 2, 7919, 1000, 9},
};
// clang-format on

class SampleShapeTest : public SourceTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(SampleShapeTest, SamplesHoldWholeFramesWithinTheBudgetOnTheExactClock) {
    const Shape& shape = GetParam();
    const FakeStream stream = SineFakeStream(shape.channels, shape.rate, shape.block, shape.frames);
    SourceSession session(OpenSource(stream));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();

    std::vector<com_ptr<IMFAttributes>> tokens;
    std::vector<DeliveredSample> samples;
    // A delivered sample holds at least one frame, so shape.frames requests can bring at most that
    // many samples; the one extra request leaves room for the end of the stream.
    for (size_t i = 0; i <= shape.frames; ++i) {
        // A fresh token for each request keeps tokens[i] paired with samples[i], which the token
        // check below relies on.
        tokens.emplace_back();
        ASSERT_EQ(MFCreateAttributes(tokens.back().put(), 0), S_OK);
        ASSERT_EQ(session.Request(tokens.back().get()), S_OK);
        const std::vector<SourceEvent> answer = session.StreamEvents();
        // One request brings exactly one event, the end included, so neither a missing nor a
        // doubled answer passes.
        ASSERT_EQ(answer.size(), 1u);
        if (answer[0].type != MEMediaSample) {
            EXPECT_EQ(answer[0].type, static_cast<MediaEventType>(MEEndOfStream));
            break;
        }
        samples.push_back(Delivered(answer[0]));
    }
    EXPECT_EQ(TypesOf(session.SourceEvents()), std::vector<MediaEventType>{MEEndOfPresentation});
    EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM) << "after the end";

    // Two bytes for each channel, as the PCM is 16 bits wide.
    const uint32_t pcmPerSample = shape.channels * 2;
    uint64_t next = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const DeliveredSample& sample = samples[i];
        EXPECT_EQ(sample.time, ReferenceTime(next, shape.rate));
        // The sample count is recovered from the duration, which is a difference of times rounded
        // down and so may be slightly off. At 44100 Hz, 16384 samples last 3715192 units, which
        // gives 16383.997; rounding to the nearest restores 16384, where truncation would lose a
        // sample.
        const uint64_t count =
            static_cast<uint64_t>(std::llround(static_cast<double>(sample.duration) * shape.rate / 1e7));
        size_t frames = 0;
        EXPECT_EQ(sample.bytes, FramesFrom(stream, next, count, &frames)) << "whole frames, in order";
        // Without a frame the count could be 0, the byte comparison would hold for two empty
        // vectors, and `next` would never move on.
        ASSERT_GE(frames, 1u);
        // The duration is the difference of two rounded times and not a rounded length, so each
        // sample ends exactly where the next begins and rounding errors do not add up.
        EXPECT_EQ(sample.duration,
                  ReferenceTime(next + count, shape.rate) - ReferenceTime(next, shape.rate));
        // A frame is never split, so one that is larger than the budget by itself is still
        // delivered, alone. The limit applies only where frames were combined.
        if (frames > 1) {
            EXPECT_LE(count * pcmPerSample, FlacMediaSource::kSamplePcmBytes);
        }
        // next + count is the first sample of the following frame; after the last frame there is
        // none, and the final sample may be short. Otherwise the sample must be full: for stereo,
        // a fifth frame would make 20480 * 4 = 81920 bytes.
        const FakeFrame* following = FrameHolding(stream, next + count);
        if (following != nullptr) {
            EXPECT_GT((count + following->sampleCount) * pcmPerSample, FlacMediaSource::kSamplePcmBytes)
                << "the next frame would not have fitted";
        }
        EXPECT_EQ(sample.discontinuity, i == 0);
        EXPECT_TRUE(sample.cleanPoint);
        // Compares pointers: the sample must carry the very object passed with its request, not an
        // equal one.
        EXPECT_EQ(sample.token.get(), static_cast<IUnknown*>(tokens[i].get()));
        next += count;
    }
    EXPECT_EQ(next, stream.EndSample()) << "every sample delivered once";
}

// The lambda makes the shape's name the suffix of the test's name, so GoogleTest needs the names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, SampleShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

using SampleClockTest = ::testing::Test;

TEST_F(SampleClockTest, TimesAreExactAndPositionsFindTheirSample) {
    for (uint32_t rate : {1u, 3u, 7919u, 22050u, 44100u, 48000u, 96000u, 192000u, 1048575u}) {
        for (uint64_t sample : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{rate} - 1,
                                uint64_t{rate}, uint64_t{123456789}, (uint64_t{1} << 36) - 1}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + ", sample " + std::to_string(sample));
            const uint64_t time = SampleTime(sample, rate);
            EXPECT_EQ(static_cast<LONGLONG>(time), ReferenceTime(sample, rate));
            // The start time was rounded down and may lie just before the exact start, so a plain
            // time * rate / 10000000 could give the sample before. The conversion back has to make
            // up for that.
            EXPECT_EQ(SampleAtTime(time, rate), sample) << "a sample's own start";
            const uint64_t next = SampleTime(sample + 1, rate);
            // With a span of a single unit, next - 1 would be `time` itself, which has been
            // checked already.
            if (next > time + 1) {
                EXPECT_EQ(SampleAtTime(next - 1, rate), sample) << "the end of its span";
            }
        }
    }
    // At 3 Hz sample 1 starts at 3333333, exactly where sample 0's exact span ends.
    EXPECT_EQ(SampleAtTime(3333333, 3), 1u);
    EXPECT_EQ(SampleAtTime(3333332, 3), 0u);
}

// A stream of 8 frames of 4096 samples, stereo: a sample holds four frames.
constexpr uint32_t kRate = 44100;
// Samples 0 to 32767 in two delivered samples; 32768 is the first position past the end.
FakeStream EightFrames() { return SineFakeStream(2, kRate, 4096, 8); }

struct SeekCase {
    const char* name;
    uint64_t sample;  // the position asked for, as the start time of this sample
    // Moves the position off a sample's start. Sample 12287 starts at 2786167 and sample 12288 at
    // 2786394, so an offset of 1 asks for 2786168, which still belongs to 12287 and its frame.
    LONGLONG offset;  // added to that time
    bool past;        // at or past the end
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const SeekCase kSeekCases[] = {
    {"Zero", 0, 0, false},
    {"FrameStart", 8192, 0, false},
    {"InsideAFrame", 10000, 0, false},
    {"LastSampleOfAFrame", 12287, 0, false},
    {"BetweenTwoSampleStarts", 12287, 1, false},
    {"LastSampleOfTheStream", 32767, 0, false},
    {"TheEnd", 32768, 0, true},
    {"PastTheEnd", 1000000, 0, true},
};
// clang-format on

class SeekTest : public SourceTest, public ::testing::WithParamInterface<SeekCase> {};

// From stopped (a start at a position) and while started (a seek) alike.
TEST_P(SeekTest, DeliversFromTheFrameThatHoldsThePosition) {
    const SeekCase& c = GetParam();
    const FakeStream stream = EightFrames();
    const LONGLONG position = ReferenceTime(c.sample, kRate) + c.offset;
    // Null for the cases past the end, so it is used only after their branch has moved on to the
    // next round.
    const FakeFrame* holding = FrameHolding(stream, c.sample);
    for (bool whileStarted : {false, true}) {
        SCOPED_TRACE(whileStarted ? "seek while started" : "start from stopped");
        SourceSession session(OpenSource(stream));
        if (whileStarted) {
            ASSERT_EQ(session.StartEmpty(), S_OK);
            session.SourceEvents();
            // One sample is taken first, so that the seek starts from a position other than the
            // beginning and even the case at zero has to move back.
            ASSERT_EQ(session.Request(), S_OK);
            session.StreamEvents();
        }
        ASSERT_EQ(session.StartAt(position), S_OK);
        const std::vector<SourceEvent> sourceEvents = session.SourceEvents();
        const std::vector<SourceEvent> streamEvents = session.StreamEvents();
        const MediaEventType started = whileStarted ? MESourceSeeked : MESourceStarted;
        const MediaEventType streamStarted = whileStarted ? MEStreamSeeked : MEStreamStarted;
        if (c.past) {
            // No end before a request: the first request finds it.
            ASSERT_EQ(
                TypesOf(sourceEvents),
                (std::vector<MediaEventType>{whileStarted ? MEUpdatedStream : MENewStream, started}));
            ASSERT_EQ(TypesOf(streamEvents), std::vector<MediaEventType>{streamStarted});
            EXPECT_EQ(sourceEvents[1].time, position);
            // Past the end there is no frame whose start could be given as the actual start.
            EXPECT_FALSE(sourceEvents[1].hasActualStart);
            const std::vector<SourceEvent> answers = session.RequestUntilEnd();
            EXPECT_EQ(TypesOf(answers), std::vector<MediaEventType>{MEEndOfStream});
            EXPECT_EQ(TypesOf(session.SourceEvents()), std::vector<MediaEventType>{MEEndOfPresentation});
            EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM) << "after the end";
            continue;
        }
        ASSERT_NE(holding, nullptr);
        ASSERT_EQ(TypesOf(sourceEvents),
                  (std::vector<MediaEventType>{whileStarted ? MEUpdatedStream : MENewStream, started}));
        ASSERT_EQ(TypesOf(streamEvents), std::vector<MediaEventType>{streamStarted});
        const LONGLONG frameStart = ReferenceTime(holding->firstSample, kRate);
        EXPECT_EQ(sourceEvents[1].time, position) << "the event has the time asked for";
        EXPECT_EQ(streamEvents[0].time, position);
        // The actual start is given only when it differs from the position. For sample 10000 the
        // position is 2267573 but the frame begins at sample 8192, time 1857596, so the event
        // carries both; for the start of a frame it carries the position alone.
        EXPECT_EQ(sourceEvents[1].hasActualStart, frameStart != position);
        if (sourceEvents[1].hasActualStart) {
            EXPECT_EQ(sourceEvents[1].actualStart, static_cast<UINT64>(frameStart));
        }
        const std::vector<SourceEvent> answers = session.RequestUntilEnd();
        ASSERT_FALSE(answers.empty());
        const DeliveredSample first = Delivered(answers[0]);
        EXPECT_EQ(first.time, frameStart) << "the frame's start, at or before the position";
        EXPECT_LE(first.time, position);
        EXPECT_TRUE(first.discontinuity);
        size_t frames = 0;
        const std::vector<uint8_t> expected = FramesFrom(stream, holding->firstSample, 1, &frames);
        // Must come before the comparison: std::equal with three iterators does not check the
        // length of the second range and would read past a shorter sample.
        ASSERT_GE(first.bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first.bytes.begin()))
            << "starts with that frame";
        EXPECT_EQ(answers.back().type, static_cast<MediaEventType>(MEEndOfStream));
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, SeekTest, ::testing::ValuesIn(kSeekCases),
                         [](const ::testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

using StartPositionTest = SourceTest;

// Requests that meet a pause wait, in order, for the next start, which answers them from
// where it starts; a stop drops them (and lets go of their tokens).
TEST_F(StartPositionTest, RequestsMadeWhilePausedWaitForTheNextStart) {
    // Four delivered samples: one before the pause and two for the waiting requests, with one to
    // spare, so the end of the stream does not come into it.
    const FakeStream stream = SineFakeStream(2, kRate, 4096, 16);
    for (bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "started again at a position" : "started again where it was");
        SourceSession session(OpenSource(stream));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        ASSERT_EQ(session.Request(), S_OK);
        session.StreamEvents();
        ASSERT_EQ(session.source()->Pause(), S_OK);
        com_ptr<IMFAttributes> tokens[2];
        for (com_ptr<IMFAttributes>& token : tokens) {
            ASSERT_EQ(MFCreateAttributes(token.put(), 0), S_OK);
            // A request made while paused is accepted with S_OK; only its answer is held back.
            ASSERT_EQ(session.Request(token.get()), S_OK);
        }
        EXPECT_EQ(TypesOf(session.StreamEvents()), std::vector<MediaEventType>{MEStreamPaused})
            << "nothing answered while paused";
        ASSERT_EQ(seek ? session.StartAt(0) : session.StartEmpty(), S_OK);
        const std::vector<SourceEvent> events = session.StreamEvents();
        ASSERT_EQ(TypesOf(events), (std::vector<MediaEventType>{seek ? MEStreamSeeked : MEStreamStarted,
                                                                MEMediaSample, MEMediaSample}));
        const DeliveredSample first = Delivered(events[1]);
        const DeliveredSample second = Delivered(events[2]);
        EXPECT_EQ(first.token.get(), static_cast<IUnknown*>(tokens[0].get()))
            << "in the order requested";
        EXPECT_EQ(second.token.get(), static_cast<IUnknown*>(tokens[1].get()));
        // The sample taken before the pause covered samples 0 to 16383, so continuing resumes at
        // 16384, while the start at a position returns to 0.
        EXPECT_EQ(first.time, seek ? 0 : ReferenceTime(16384, kRate));
        EXPECT_EQ(first.discontinuity, seek) << "continuing is not a gap";
        EXPECT_EQ(second.time, first.time + first.duration);
    }

    // A new session for the stop, so that no events or tokens from the rounds above enter the
    // counts.
    SourceSession session(OpenSource(stream));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    ASSERT_EQ(session.source()->Pause(), S_OK);
    com_ptr<IMFAttributes> token;
    ASSERT_EQ(MFCreateAttributes(token.put(), 0), S_OK);
    ASSERT_EQ(session.Request(token.get()), S_OK);
    ASSERT_EQ(session.source()->Stop(), S_OK);
    // The references are counted only after the queued work has run, since work still pending
    // could hold the token.
    Settle();
    EXPECT_EQ(token->AddRef(), 2u) << "the stop dropped the request";
    token->Release();
    ASSERT_EQ(session.StartEmpty(), S_OK);
    // No stream events were taken since the first start, so the whole history is here. A media
    // sample after the last MEStreamStarted would mean that the dropped request had survived the
    // stop.
    EXPECT_EQ(
        TypesOf(session.StreamEvents()),
        (std::vector<MediaEventType>{MEStreamStarted, MEStreamPaused, MEStreamStopped, MEStreamStarted}))
        << "and nothing answers it later";
}

TEST_F(StartPositionTest, AStartAfterAStopBeginsAtZeroAndOneWhileStartedContinues) {
    const FakeStream stream = EightFrames();
    SourceSession session(OpenSource(stream));
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    const std::vector<SourceEvent> firstRun = session.RequestUntilEnd(1);
    ASSERT_EQ(firstRun.size(), 1u);
    const DeliveredSample opening = Delivered(firstRun[0]);

    // A start without a position while started keeps the place: it is announced as a start and not
    // as a seek, and the next sample follows the first.
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    EXPECT_EQ(TypesOf(session.StreamEvents()), std::vector<MediaEventType>{MEStreamStarted});
    const std::vector<SourceEvent> continued = session.RequestUntilEnd(1);
    ASSERT_EQ(continued.size(), 1u);
    const DeliveredSample next = Delivered(continued[0]);
    EXPECT_EQ(next.time, opening.time + opening.duration) << "no gap, no overlap";
    EXPECT_FALSE(next.discontinuity);

    ASSERT_EQ(session.source()->Stop(), S_OK);
    ASSERT_EQ(session.StartEmpty(), S_OK);
    const std::vector<SourceEvent> sourceEvents = session.SourceEvents();
    // The stop's event was left in the queue, so it comes first, followed by the two events of the
    // start; index 2 is the start event, whose time must be 0.
    ASSERT_EQ(sourceEvents.size(), 3u);
    EXPECT_EQ(sourceEvents[2].time, 0);
    // Takes the events of the stop and the start off the queue, so that the next answer is the
    // sample alone.
    session.StreamEvents();
    const std::vector<SourceEvent> again = session.RequestUntilEnd(1);
    ASSERT_EQ(again.size(), 1u);
    const DeliveredSample restarted = Delivered(again[0]);
    EXPECT_EQ(restarted.time, 0);
    EXPECT_EQ(restarted.bytes, opening.bytes) << "from the first frame again";
    // Unlike the start while started above, a start after a stop goes back to the beginning, so
    // its first sample is marked as a break.
    EXPECT_TRUE(restarted.discontinuity);
}

}  // namespace
