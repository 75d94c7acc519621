/*
 * Encodes one synthetic stereo signal and drives a transform with byte ranges of it, so that what
 * comes out can be compared with samples known beforehand. Input hands over a range, Output asks
 * for one sample, and Pull repeats Output until the answer is no longer S_OK. Delivered samples
 * collect in the session, where Pcm joins their bytes. Types must be set with Negotiate before
 * FeedAll, which expects every input to be accepted.
 */
#include "transform_session.h"

#include <gtest/gtest.h>

#include <cmath>

#include "flac_writer.h"
#include "kestrelvine.h"

// Encoded on the first call and kept for the whole process, so references into the result stay
// valid between tests.
const WrittenStream& Written() {
    static const WrittenStream stream = [] {
        constexpr uint32_t samples = 4096 * 24;
        flac_writer::Channels signal(2, std::vector<int32_t>(samples));
        for (uint32_t i = 0; i < samples; ++i) {
            signal[0][i] = static_cast<int32_t>(std::lround(9000.0 * std::sin(0.021 * i)));
            signal[1][i] =
                static_cast<int32_t>(std::lround(7000.0 * std::sin(0.013 * i + 1.0) + (i * 7919u) % 61));
        }
        flac_writer::EncodeOptions options;
        options.maxLpcOrder = 4;
        const flac_writer::EncodedStream encoded = flac_writer::EncodeStream(signal, options);
        WrittenStream s;
        // The leading 0 plus one end per frame gives one entry more than there are frames;
        // frameCount() subtracts it again.
        s.frameStarts.push_back(0);
        for (const auto& frame : encoded.frames) {
            s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
            s.frameStarts.push_back(s.bytes.size());
        }
        s.pcm = flac_writer::S16Pcm(signal, 16);
        return s;
    }();
    return stream;
}

std::vector<size_t> WrittenStream::PcmOffsets() const {
    std::vector<size_t> offsets;
    // The bound is inclusive to add the end of the PCM: 24 frames give 25 offsets, the last 24 *
    // 16384 = 393216.
    for (size_t k = 0; k <= frameCount(); ++k) offsets.push_back(k * FRAME_PCM_BYTES);
    return offsets;
}

HRESULT TransformSession::Negotiate() {
    return NegotiateFlac(transform, WrittenStream::CHANNELS, WrittenStream::RATE);
}

HRESULT TransformSession::Input(size_t offset, size_t size, LONGLONG time) {
    const std::vector<uint8_t>& bytes = Written().bytes;
    // An offset past the end becomes an empty range at the end. Comparing size with what is left,
    // instead of adding it to offset, cannot overflow, and lets FeedAll pass a full chunk size for
    // its shorter last piece.
    if (offset > bytes.size()) offset = bytes.size();
    if (size > bytes.size() - offset) size = bytes.size() - offset;
    com_ptr<IMFSample> sample = InputSample(bytes.data() + offset, size, time);
    return transform->ProcessInput(0, sample.get(), 0);
}

HRESULT TransformSession::Output() {
    com_ptr<IMFSample> sample = OutputSample(STREAM_BUFFER_BYTES);
    const HRESULT hr = ProcessOutputInto(transform, sample.get()).hr;
    if (hr == S_OK) {
        DeliveredSample d;
        sample->GetSampleTime(&d.time);
        sample->GetSampleDuration(&d.duration);
        d.discontinuity = SampleFlag(sample.get(), MFSampleExtension_Discontinuity) != 0;
        d.bytes = SampleBytes(sample.get());
        delivered.push_back(std::move(d));
    }
    return hr;
}

HRESULT TransformSession::Pull() {
    HRESULT hr = S_OK;
    // A transform that answers S_OK 500 times in a row leaves hr at S_OK and fails the expectation
    // below instead of hanging the test.
    for (int calls = 0; calls < 500 && hr == S_OK; ++calls) hr = Output();
    EXPECT_NE(hr, S_OK) << "the transform never asked for more input";
    return hr;
}

void TransformSession::FeedAll(size_t chunk) {
    const std::vector<uint8_t>& bytes = Written().bytes;
    for (size_t offset = 0, i = 0; offset < bytes.size(); offset += chunk, ++i) {
        EXPECT_EQ(Input(offset, chunk, static_cast<LONGLONG>(1000 * (i + 1))), S_OK);
        EXPECT_EQ(Pull(), MF_E_TRANSFORM_NEED_MORE_INPUT);
    }
    EXPECT_EQ(Message(MFT_MESSAGE_COMMAND_DRAIN), S_OK);
    EXPECT_EQ(Pull(), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

std::vector<uint8_t> TransformSession::Pcm() const {
    std::vector<uint8_t> pcm;
    for (const DeliveredSample& d : delivered) pcm.insert(pcm.end(), d.bytes.begin(), d.bytes.end());
    return pcm;
}

com_ptr<IMFTransform> FreshTransform(bool negotiate) {
    com_ptr<IMFTransform> transform = NewTransform();
    if (negotiate && transform) {
        TransformSession session(transform.get());
        EXPECT_EQ(session.Negotiate(), S_OK);
    }
    return transform;
}

void ExpectDecodesWholeStream(IMFTransform* transform) {
    TransformSession session(transform);
    // The flush and the cleared input type come first so that the check starts from the same point
    // whatever calls the transform had before.
    EXPECT_EQ(session.Message(MFT_MESSAGE_COMMAND_FLUSH), S_OK);
    EXPECT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    EXPECT_EQ(session.Negotiate(), S_OK);
    session.FeedAll(20000);
    EXPECT_TRUE(session.Pcm() == Written().pcm)
        << session.Pcm().size() << " of " << Written().pcm.size() << " bytes";
    // FeedAll gives its first chunk the time 1000. Later chunks are stamped 1000 apart, far less
    // than their audio lasts, so the times must follow from the durations delivered.
    LONGLONG expected = 1000;
    for (const DeliveredSample& d : session.delivered) {
        EXPECT_EQ(d.time, expected);
        expected = d.time + d.duration;
    }
}
