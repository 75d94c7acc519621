/*
 * Runs a session's stream through a decoder: samples are requested one at a time, copied out of
 * their events, then sent in order to a newly configured transform whose PCM is collected. The
 * session has to be started and its source events taken before a request, because that is when it
 * picks up its stream; PlayFromStart does this itself. The clock check works on the collected
 * samples alone, without the session.
 */
#include "source_playback.h"

#include "sample_clock.h"
#include "transform_driver.h"

namespace {

// The order matters: the input type comes from the stream's current type, and the transform can
// offer output types only once it knows its input. The first type on offer is taken.
com_ptr<IMFTransform> DecoderFor(SourceSession& session) {
    com_ptr<IMFStreamDescriptor> descriptor;
    EXPECT_EQ(session.stream()->GetStreamDescriptor(descriptor.put()), S_OK);
    com_ptr<IMFMediaTypeHandler> handler;
    EXPECT_EQ(descriptor->GetMediaTypeHandler(handler.put()), S_OK);
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(handler->GetCurrentMediaType(type.put()), S_OK);
    com_ptr<IMFTransform> decoder = NewTransform();
    EXPECT_EQ(decoder->SetInputType(0, type.get(), 0), S_OK);
    com_ptr<IMFMediaType> offer;
    EXPECT_EQ(decoder->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    EXPECT_EQ(decoder->SetOutputType(0, offer.get(), 0), S_OK);
    EXPECT_EQ(decoder->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
    return decoder;
}

}  // namespace

Played RequestSamples(SourceSession& session, size_t limit) {
    Played played;
    if (session.stream() == nullptr) {
        ADD_FAILURE() << "the source announced no stream";
        return played;
    }
    for (size_t i = 0; i < limit; ++i) {
        EXPECT_EQ(session.Request(), S_OK);
        std::vector<SourceEvent> answer = session.StreamEvents();
        // One request must bring exactly one event. A leftover MEStreamStarted would make it two,
        // which is why PlayFromStart empties both queues before it plays.
        if (answer.size() != 1) {
            ADD_FAILURE() << answer.size() << " events answered one request";
            break;
        }
        if (answer[0].type != MEMediaSample) {
            played.end = answer[0];
            break;
        }
        played.samples.push_back(Delivered(answer[0]));
    }
    return played;
}

std::vector<uint8_t> Decode(SourceSession& session, const std::vector<DeliveredSample>& samples) {
    if (session.stream() == nullptr) return {};
    com_ptr<IMFTransform> decoder = DecoderFor(session);
    Pipeline pipeline(decoder.get());
    for (const DeliveredSample& sample : samples)
        pipeline.Send(sample.bytes.data(), sample.bytes.size(), sample.time);
    pipeline.Drain();
    // pcm is a member of a local object, so a plain return would copy the buffer.
    return std::move(pipeline.pcm);
}

Played Play(SourceSession& session, size_t limit) {
    Played played = RequestSamples(session, limit);
    played.pcm = Decode(session, played.samples);
    return played;
}

Played PlayFromStart(SourceSession& session) {
    EXPECT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    session.StreamEvents();
    return Play(session);
}

uint64_t SampleOfTime(LONGLONG time, uint32_t rate) {
    return SampleAtTime(static_cast<uint64_t>(time), rate);
}

void ExpectContinuousClock(const std::vector<DeliveredSample>& samples, uint32_t rate) {
    for (size_t i = 0; i < samples.size(); ++i) {
        const DeliveredSample& sample = samples[i];
        const uint64_t first = SampleOfTime(sample.time, rate);
        // Converting the time to a sample number and back must give the same time, which shows
        // that it is the clock's value for a whole sample and not one a unit beside it.
        ASSERT_EQ(static_cast<LONGLONG>(SampleTime(first, rate)), sample.time) << "sample " << i;
        const uint64_t end = SampleOfTime(sample.time + sample.duration, rate);
        ASSERT_GT(end, first) << "sample " << i;
        ASSERT_EQ(static_cast<LONGLONG>(SampleTime(end, rate)), sample.time + sample.duration)
            << "sample " << i;
        EXPECT_EQ(sample.discontinuity, i == 0) << "sample " << i;
        EXPECT_TRUE(sample.cleanPoint) << "sample " << i;
        if (i != 0) {
            // Compared in time units rather than samples, so a gap or overlap of a single unit
            // fails too.
            ASSERT_EQ(sample.time, samples[i - 1].time + samples[i - 1].duration) << "sample " << i;
        }
    }
}
