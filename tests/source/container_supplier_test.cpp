// The source over the container layer on streams that are not plain files: one that
// cannot seek, one cut inside a frame, one damaged in places, reads and allocations that
// fail, and a pipeline let go at any point.
#include <string>

#include "module_object_count.h"
#include "sample_clock.h"
#include "source_playback.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

using Types = std::vector<MediaEventType>;

const HRESULT kInjected = KV_HRESULT(0x80AB0051);
const DWORD kForwardOnly = MFBYTESTREAM_IS_READABLE;
// Stereo 16-bit, 4096-sample frames of about 4 KiB, a SEEKTABLE.
const char* const kStereoFile = "subset/01-blocksize-4096.flac";

struct Reference {
    testbench::Entry entry;
    std::vector<uint8_t> file;
    std::vector<uint8_t> pcm;  // the whole decode (checked against the manifest)
    size_t FrameBytes() const { return 2 * entry.channels; }
};

// A file and its whole decode through a seekable stream.
Reference ReferenceOf(const std::string& path) {
    Reference reference;
    reference.entry = testbench::Manifest(path).at(0);
    reference.file = testbench::ReadFile(path);
    com_ptr<IMFByteStream> bytes = MemoryStream(reference.file);
    SourceSession session(OpenThroughHandler(bytes.get()).source);
    reference.pcm = PlayFromStart(session).pcm;
    EXPECT_EQ(Md5Hex(reference.pcm), reference.entry.s16Md5);
    return reference;
}

// A started session over the bytes.
com_ptr<IMFMediaSource> OpenBytes(const std::vector<uint8_t>& bytes, DWORD capabilities) {
    com_ptr<IMFByteStream> stream = MemoryStream(bytes, capabilities);
    Opened opened = OpenThroughHandler(stream.get());
    EXPECT_EQ(opened.status, S_OK);
    return opened.source;
}

bool StartsWith(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part, size_t from = 0) {
    return from + part.size() <= whole.size() &&
           std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(from));
}

using ContainerSupplierTest = SourceTest;

// Forward only: no seeking offered, the whole stream all the same; a start after a stop
// would go back, which such a stream cannot: MEError.
TEST_F(ContainerSupplierTest, AStreamThatCannotSeekPlaysToItsEnd) {
    REQUIRE_TESTBENCH();
    for (const char* path : {kStereoFile, "subset/45-no-total-samples.flac"}) {
        SCOPED_TRACE(path);
        const testbench::Entry entry = testbench::Manifest(path).at(0);
        SourceSession session(OpenBytes(testbench::ReadFile(path), kForwardOnly));
        ASSERT_NE(session.source(), nullptr);
        DWORD characteristics = 0;
        ASSERT_EQ(session.source()->GetCharacteristics(&characteristics), S_OK);
        EXPECT_EQ(characteristics, static_cast<DWORD>(MFMEDIASOURCE_CAN_PAUSE));
        UINT64 duration = 0;
        // Without STREAMINFO's count the last frame cannot be looked for.
        const bool counted = entry.path == kStereoFile;
        EXPECT_EQ(SUCCEEDED(session.presentation()->GetUINT64(MF_PD_DURATION, &duration)), counted);
        const Played played = PlayFromStart(session);
        EXPECT_EQ(played.end.type, static_cast<MediaEventType>(MEEndOfStream));
        EXPECT_EQ(Md5Hex(played.pcm), entry.s16Md5);
        ExpectContinuousClock(played.samples, entry.sampleRate);

        ASSERT_EQ(session.source()->Stop(), S_OK);
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        const std::vector<SourceEvent> events = session.StreamEvents();
        ASSERT_EQ(TypesOf(events), (Types{MEStreamStopped, MEStreamStarted, MEError}));
        EXPECT_EQ(events[2].status, MF_E_BYTESTREAM_NOT_SEEKABLE);
    }
}

// A stream cut inside a frame ends after its last whole frame: the samples delivered
// decode whole, to the reference's beginning.
TEST_F(ContainerSupplierTest, ACutStreamEndsAfterItsLastWholeFrame) {
    REQUIRE_TESTBENCH();
    const Reference reference = ReferenceOf(kStereoFile);
    for (DWORD capabilities : {PLATFORM_MEMORY_STREAM_CAPABILITIES, kForwardOnly}) {
        for (size_t cut : {reference.file.size() / 3, reference.file.size() - 1000}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", capabilities " +
                         std::to_string(capabilities));
            const std::vector<uint8_t> bytes(reference.file.begin(),
                                             reference.file.begin() + static_cast<std::ptrdiff_t>(cut));
            SourceSession session(OpenBytes(bytes, capabilities));
            const Played played = PlayFromStart(session);
            EXPECT_EQ(played.end.type, static_cast<MediaEventType>(MEEndOfStream));
            ASSERT_FALSE(played.samples.empty());
            ExpectContinuousClock(played.samples, reference.entry.sampleRate);
            const DeliveredSample& last = played.samples.back();
            const uint64_t end = SampleOfTime(last.time + last.duration, reference.entry.sampleRate);
            // No cut frame among them: what was announced decodes, and the frames before
            // the cut (a frame of these holds well under 5 KiB) all came.
            EXPECT_EQ(played.pcm.size(), end * reference.FrameBytes());
            EXPECT_GT(played.pcm.size(), reference.pcm.size() * (cut - 10000) / reference.file.size());
            EXPECT_TRUE(StartsWith(reference.pcm, played.pcm));
        }
    }
}

// Damage in two places (a frame's body, a frame's header): the stream plays to its end
// on its clock; the decoder resyncs, so the audio before and after the damage is whole.
TEST_F(ContainerSupplierTest, ADamagedStreamPlaysToItsEnd) {
    REQUIRE_TESTBENCH();
    const Reference reference = ReferenceOf(kStereoFile);
    std::vector<uint8_t> damaged = reference.file;
    const size_t body = damaged.size() * 2 / 5;
    for (size_t i = 0; i < 300; ++i) damaged[body + i] ^= 0x5A;
    // A sync code somewhere after 70%, overwritten.
    size_t header = damaged.size() * 7 / 10;
    while (!(damaged[header] == 0xFF && damaged[header + 1] == 0xF8)) ++header;
    damaged[header + 1] = 0x00;
    damaged[header + 4] ^= 0xFF;

    for (DWORD capabilities : {PLATFORM_MEMORY_STREAM_CAPABILITIES, kForwardOnly}) {
        SCOPED_TRACE("capabilities " + std::to_string(capabilities));
        SourceSession session(OpenBytes(damaged, capabilities));
        const Played played = PlayFromStart(session);
        EXPECT_EQ(played.end.type, static_cast<MediaEventType>(MEEndOfStream));
        ExpectContinuousClock(played.samples, reference.entry.sampleRate);
        ASSERT_FALSE(played.samples.empty());
        const DeliveredSample& last = played.samples.back();
        EXPECT_EQ(static_cast<uint64_t>(last.time + last.duration),
                  SampleTime(reference.entry.totalSamples, reference.entry.sampleRate));
        const size_t second = reference.entry.sampleRate * reference.FrameBytes();
        ASSERT_GT(played.pcm.size(), 2 * second);
        const std::vector<uint8_t> head(played.pcm.begin(), played.pcm.begin() + second);
        const std::vector<uint8_t> tail(played.pcm.end() - second, played.pcm.end());
        EXPECT_TRUE(StartsWith(reference.pcm, head));
        EXPECT_TRUE(StartsWith(reference.pcm, tail, reference.pcm.size() - second));
    }
}

// A read that fails mid-stream is one MEError with its failure; a start that continues
// goes on where the stream stood, so that everything delivered, before and after,
// decodes to the whole stream.
TEST_F(ContainerSupplierTest, AReadFailureMidStreamIsReportedOnceAndTheStreamContinuesAfterIt) {
    REQUIRE_TESTBENCH();
    const Reference reference = ReferenceOf(kStereoFile);
    const uint32_t rate = reference.entry.sampleRate;
    for (DWORD capabilities : {PLATFORM_MEMORY_STREAM_CAPABILITIES, kForwardOnly}) {
        SCOPED_TRACE("capabilities " + std::to_string(capabilities));
        SourceSession session(OpenBytes(reference.file, capabilities));
        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        session.StreamEvents();
        Played before = RequestSamples(session, 3);
        ASSERT_EQ(before.samples.size(), 3u);
        PlatformFaultSet(PlatformCall::ByteStreamRead, 0, kInjected);
        const Played failing = RequestSamples(session);
        PlatformFaultsReset();
        ASSERT_EQ(failing.end.type, static_cast<MediaEventType>(MEError));
        EXPECT_EQ(failing.end.status, kInjected);
        EXPECT_EQ(session.Request(), MF_E_END_OF_STREAM) << "reported once";
        before.samples.insert(before.samples.end(), failing.samples.begin(), failing.samples.end());
        ExpectContinuousClock(before.samples, rate);

        ASSERT_EQ(session.StartEmpty(), S_OK);
        session.SourceEvents();
        ASSERT_EQ(TypesOf(session.StreamEvents()), Types{MEStreamStarted});
        const Played after = RequestSamples(session);
        EXPECT_EQ(after.end.type, static_cast<MediaEventType>(MEEndOfStream));
        ASSERT_FALSE(after.samples.empty());
        ExpectContinuousClock(after.samples, rate);
        const DeliveredSample& stood = before.samples.back();
        EXPECT_EQ(after.samples.front().time, stood.time + stood.duration);
        std::vector<DeliveredSample> all = before.samples;
        all.insert(all.end(), after.samples.begin(), after.samples.end());
        EXPECT_EQ(Md5Hex(Decode(session, all)), reference.entry.s16Md5);
    }
}

// What is not a FLAC stream, a read that fails while opening and every allocation that
// fails fail the open, and leave nothing behind.
TEST_F(ContainerSupplierTest, AnOpenFailsWithWhatWentWrong) {
    REQUIRE_TESTBENCH();
    const std::vector<uint8_t> file = testbench::ReadFile(kStereoFile);
    std::vector<uint8_t> noise(200000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 5);
    for (DWORD capabilities : {PLATFORM_MEMORY_STREAM_CAPABILITIES, kForwardOnly}) {
        SCOPED_TRACE("capabilities " + std::to_string(capabilities));
        com_ptr<IMFByteStream> empty = MemoryStream({}, capabilities);
        EXPECT_EQ(OpenThroughHandler(empty.get()).status, MF_E_UNSUPPORTED_BYTESTREAM_TYPE);
        com_ptr<IMFByteStream> notFlac = MemoryStream(noise, capabilities);
        EXPECT_EQ(OpenThroughHandler(notFlac.get()).status, MF_E_UNSUPPORTED_BYTESTREAM_TYPE);
        com_ptr<IMFByteStream> bytes = MemoryStream(file, capabilities);
        PlatformFaultSet(PlatformCall::ByteStreamRead, 0, kInjected);
        EXPECT_EQ(OpenThroughHandler(bytes.get()).status, kInjected);
        PlatformFaultsReset();
        for (long nth = 0;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            ASSERT_LT(nth, 100);
            com_ptr<IMFByteStream> fresh = MemoryStream(file, capabilities);
            PlatformFaultSet(PlatformCall::HeapAlloc, nth, E_OUTOFMEMORY);
            const Opened opened = OpenThroughHandler(fresh.get());
            PlatformFaultsReset();
            if (opened.status == S_OK) {
                EXPECT_EQ(opened.source->Shutdown(), S_OK);
                break;
            }
            EXPECT_EQ(opened.status, E_OUTOFMEMORY);
            Settle();
            EXPECT_EQ(ModuleObjectCountGet(), 0);
        }
    }
}

// The pipeline ends at each point of playing: it shuts the source down, or it lets go
// of it without (having taken its events); the fixture finds nothing left.
TEST_F(ContainerSupplierTest, EndingThePipelineAtAnyPointLeavesNothing) {
    REQUIRE_TESTBENCH();
    const std::vector<uint8_t> file = testbench::ReadFile(kStereoFile);
    for (DWORD capabilities : {PLATFORM_MEMORY_STREAM_CAPABILITIES, kForwardOnly}) {
        for (int step = 0; step < 10; ++step) {
            const bool shutDown = step % 2 == 0;
            SCOPED_TRACE("capabilities " + std::to_string(capabilities) + ", step " +
                         std::to_string(step));
            {
                SourceSession session(OpenBytes(file, capabilities));
                if (step >= 2) {
                    ASSERT_EQ(session.StartEmpty(), S_OK);
                    session.SourceEvents();
                    session.StreamEvents();
                }
                if (step >= 4) RequestSamples(session, 2);
                if (step >= 6 && step < 8) ASSERT_EQ(session.Request(), S_OK);  // still being answered
                if (step >= 8) RequestSamples(session);
                if (!shutDown) {
                    session.SourceEvents();
                    session.StreamEvents();
                    session.LetGo();
                }
            }
            Settle();
            EXPECT_EQ(ModuleObjectCountGet(), 0);
        }
    }
}

}  // namespace
