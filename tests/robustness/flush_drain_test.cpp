// A flush or a drain at every point of a stream: after an input sample is taken, after
// the first output sample made from it (with more output pending), and after its last.
// A flush loses exactly the frames not yet delivered and those begun before it; a
// drain delivers every frame whose bytes came before it. The frames after the point
// decode bit-exactly, and the clock restarts at the next input sample's time with a
// discontinuity; before the point it runs on without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench_stream.h"
#include "transform_session.h"

namespace {

enum class Event { FLUSH, DRAIN, DRAIN_THEN_FLUSH };

const char* EventName(Event e) {
    return e == Event::FLUSH ? "flush" : e == Event::DRAIN ? "drain" : "drain_then_flush";
}

// Input samples: a short one, one long enough that its decode fills an output sample
// and leaves output pending, a short one, and the rest.
std::vector<size_t> SampleStarts() {
    const WrittenStream& s = Written();
    return {0, 5000, s.frameStarts[19] + 100, s.frameStarts[19] + 3100, s.bytes.size()};
}

LONGLONG SampleTime(size_t i) { return static_cast<LONGLONG>(1000 * (i + 1)); }

struct Point {
    size_t sample;
    int phase;  // 0: after ProcessInput, 1: after the first ProcessOutput, 2: after the last
};

class FlushOrDrain : public ::testing::TestWithParam<Event> {};

TEST_P(FlushOrDrain, AtEveryPointLosesOnlyWhatItMust) {
    const Event event = GetParam();
    const WrittenStream& s = Written();
    const std::vector<size_t> starts = SampleStarts();
    const size_t samples = starts.size() - 1;
    for (size_t sample = 0; sample < samples; ++sample) {
        for (int phase = 0; phase < 3; ++phase) {
            SCOPED_TRACE("sample " + std::to_string(sample) + ", phase " + std::to_string(phase));
            com_ptr<IMFTransform> transform = FreshTransform(true);
            TransformSession session(transform.get());
            ASSERT_EQ(session.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING), S_OK);
            size_t fed = 0, deliveredBefore = 0, pcmBefore = 0;
            auto happen = [&](int at) {
                if (at != phase) return;
                pcmBefore = session.Pcm().size();
                if (event != Event::FLUSH) {
                    ASSERT_EQ(session.Message(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
                }
                if (event == Event::DRAIN) {
                    EXPECT_EQ(session.Pull(), MF_E_TRANSFORM_NEED_MORE_INPUT);
                } else {
                    ASSERT_EQ(session.Message(MFT_MESSAGE_COMMAND_FLUSH), S_OK);
                    DWORD accepting = 0, ready = 1;
                    ASSERT_EQ(transform->GetInputStatus(0, &accepting), S_OK);
                    ASSERT_EQ(transform->GetOutputStatus(&ready), S_OK);
                    EXPECT_EQ(accepting, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
                    EXPECT_EQ(ready, 0u);
                }
                deliveredBefore = session.delivered.size();
            };
            for (size_t i = 0; i < samples; ++i) {
                ASSERT_EQ(session.Input(starts[i], starts[i + 1] - starts[i], SampleTime(i)), S_OK);
                fed = starts[i + 1];
                if (i == sample) happen(0);
                const HRESULT first = session.Output();
                EXPECT_TRUE(first == S_OK || first == MF_E_TRANSFORM_NEED_MORE_INPUT);
                if (i == sample) happen(1);
                if (first == S_OK) session.Pull();
                if (i == sample) happen(2);
                if (i == sample) break;
            }
            const size_t pointBytes = fed;
            for (size_t i = sample + 1; i < samples; ++i) {
                ASSERT_EQ(session.Input(starts[i], starts[i + 1] - starts[i], SampleTime(i)), S_OK);
                session.Pull();
            }
            ASSERT_EQ(session.Message(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
            session.Pull();

            // Frames delivered before a flush stay; the rest of what came before is lost.
            // A drain delivers every frame that ended before it. A frame begun before the
            // point is lost either way; every frame after it is there.
            ASSERT_EQ(pcmBefore % WrittenStream::FRAME_PCM_BYTES, 0u);
            std::vector<ExpectedFrame> expected;
            for (size_t k = 0; k < s.frameCount(); ++k) {
                const bool before = event == Event::DRAIN
                                        ? s.frameStarts[k + 1] <= pointBytes
                                        : k < pcmBefore / WrittenStream::FRAME_PCM_BYTES;
                if (before || s.frameStarts[k] >= pointBytes) expected.push_back({k, false});
            }
            EXPECT_TRUE(MatchesFrames(session.Pcm(), s.pcm, s.PcmOffsets(), expected))
                << session.Pcm().size() << " bytes, " << expected.size() << " frames expected";

            // The clock: continuous from the first sample's time up to the point, then from
            // the next sample's time, with a discontinuity on the first sample after it.
            LONGLONG time = SampleTime(0);
            for (size_t d = 0; d < session.delivered.size(); ++d) {
                const DeliveredSample& out = session.delivered[d];
                if (d == deliveredBefore && sample + 1 < samples) {
                    time = SampleTime(sample + 1);
                    EXPECT_TRUE(out.discontinuity) << "output " << d;
                } else if (d > 0) {
                    EXPECT_FALSE(out.discontinuity) << "output " << d;
                }
                EXPECT_EQ(out.time, time) << "output " << d;
                time = out.time + out.duration;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Events, FlushOrDrain,
                         ::testing::Values(Event::FLUSH, Event::DRAIN, Event::DRAIN_THEN_FLUSH),
                         [](const ::testing::TestParamInfo<Event>& info) {
                             return std::string(EventName(info.param));
                         });

}  // namespace
