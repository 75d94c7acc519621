// What the source describes: one selected stream whose media type is the decoder's
// input type with what the file says (STREAMINFO, channel mask, duration), the file's
// size and MIME type, and whether it seeks. And the decoder takes that type and turns
// the source's samples into the signal they were encoded from.
#include "flac_presentation.h"
#include "kestrelvine.h"
#include "sample_clock.h"
#include "source_playback.h"
#include "source_session.h"
#include "transform_driver.h"

namespace {

// One file to describe: which optional facts its format gives, and what its byte stream can do. A
// fact that is left out must be missing from the description, not present as zero.
struct Described {
    const char* name;
    bool streamInfo;
    uint32_t channelMask;
    bool totalKnown;
    DWORD capabilities;
};
// Makes GoogleTest print the case's name instead of the struct's bytes.
void PrintTo(const Described& c, std::ostream* os) { *os << c.name; }

const DWORD kSeekable = PLATFORM_MEMORY_STREAM_CAPABILITIES;
// clang-format off
const Described kDescribed[] = {
    {"Everything", true, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT, true, kSeekable},
    {"NoChannelMask", true, 0, true, kSeekable},
    {"NoSampleCount", true, 0, false, kSeekable},
    {"NoStreamInfo", false, 0, false, kSeekable},
    {"ByteStreamDoesNotSeek", true, 0, true, MFBYTESTREAM_IS_READABLE},
};
// clang-format on

class PresentationTest : public SourceTest, public ::testing::WithParamInterface<Described> {};

TEST_P(PresentationTest, DescribesTheOneStreamAsTheFileDoes) {
    const Described& c = GetParam();
    FakeStream stream = SineFakeStream(2, 48000, 4096, 3);
    // The format is changed after the frames were encoded, so the cases differ only in what the
    // header says. A totalSamples of 0 stands for an unknown count.
    stream.format.hasStreamInfo = c.streamInfo;
    stream.format.channelMask = c.channelMask;
    if (!c.totalKnown) stream.format.totalSamples = 0;
    const std::vector<uint8_t> image = FakeImage(stream);
    com_ptr<IMFByteStream> bytes = MemoryStream(image, c.capabilities);
    Opened opened = OpenThroughHandler(bytes.get());
    ASSERT_EQ(opened.status, S_OK);
    // The session takes over the source, so `opened.source` must not be used from here on.
    SourceSession session(std::move(opened.source));

    DWORD characteristics = 0;
    ASSERT_EQ(session.source()->GetCharacteristics(&characteristics), S_OK);
    // Seeking depends on the byte stream as well: the ByteStreamDoesNotSeek case has the same kind
    // of file but must lose MFMEDIASOURCE_CAN_SEEK, while pausing is offered in every case.
    const bool seekable = (c.capabilities & MFBYTESTREAM_IS_SEEKABLE) != 0;
    EXPECT_EQ(characteristics,
              static_cast<DWORD>(MFMEDIASOURCE_CAN_PAUSE | (seekable ? MFMEDIASOURCE_CAN_SEEK : 0)));

    IMFPresentationDescriptor* presentation = session.presentation();
    DWORD count = 0;
    ASSERT_EQ(presentation->GetStreamDescriptorCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    BOOL selected = FALSE;
    com_ptr<IMFStreamDescriptor> descriptor;
    ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.put()), S_OK);
    EXPECT_TRUE(selected);
    // Starts at a value other than the expected 0, so the check shows that the identifier was
    // written.
    DWORD id = 99;
    ASSERT_EQ(descriptor->GetStreamIdentifier(&id), S_OK);
    EXPECT_EQ(id, 0u);
    com_ptr<IMFMediaTypeHandler> handler;
    ASSERT_EQ(descriptor->GetMediaTypeHandler(handler.put()), S_OK);
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(handler->GetCurrentMediaType(type.put()), S_OK);

    GUID guid = GUID_NULL;
    UINT32 value = 0;
    EXPECT_EQ(type->GetGUID(MF_MT_MAJOR_TYPE, &guid), S_OK);
    EXPECT_EQ(guid, MFMediaType_Audio);
    EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &guid), S_OK);
    EXPECT_EQ(guid, FLAC_SUBFORMAT) << "the decoder's input subtype";
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &value), S_OK);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &value), S_OK);
    EXPECT_EQ(value, 48000u);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &value), S_OK);
    EXPECT_EQ(value, 16u);
    // The buffer is larger than the 34 bytes expected, so a blob that is somewhat too long is
    // still read and then fails the comparison by its size.
    UINT8 info[64] = {};
    UINT32 infoSize = 0;
    EXPECT_EQ(type->GetBlob(MF_MT_USER_DATA, info, sizeof info, &infoSize),
              c.streamInfo ? S_OK : MF_E_ATTRIBUTENOTFOUND);
    if (c.streamInfo) {
        EXPECT_EQ(std::vector<UINT8>(info, info + infoSize),
                  std::vector<UINT8>(stream.format.streamInfo, stream.format.streamInfo + 34));
    }
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_CHANNEL_MASK, &value),
              c.channelMask ? S_OK : MF_E_ATTRIBUTENOTFOUND);
    // When the attribute is missing, `value` still holds the bits per sample read before, so it is
    // compared only if a mask was given.
    if (c.channelMask) {
        EXPECT_EQ(value, c.channelMask);
    }

    UINT64 duration = 0;
    EXPECT_EQ(presentation->GetUINT64(MF_PD_DURATION, &duration),
              c.totalKnown ? S_OK : MF_E_ATTRIBUTENOTFOUND);
    if (c.totalKnown) {
        // Three frames of 4096 samples are 12288 samples, which at 48000 Hz last 0.256 s, or
        // 2,560,000 of the 100-nanosecond units that MF_PD_DURATION counts in.
        EXPECT_EQ(duration, SampleTime(3 * 4096, 48000));
    }
    UINT64 size = 0;
    EXPECT_EQ(presentation->GetUINT64(MF_PD_TOTAL_FILE_SIZE, &size), S_OK);
    // The size is that of the whole image, header and frame table included, not just of the
    // frames.
    EXPECT_EQ(size, image.size());
    WCHAR mime[32] = {};
    EXPECT_EQ(presentation->GetString(MF_PD_MIME_TYPE, mime, 32, nullptr), S_OK);
    EXPECT_EQ(std::wstring(mime), L"audio/flac");

    // A media source hands out its stream in an event when it is started, so the stream's own
    // getters are tested only after a start whose source events have been read.
    ASSERT_EQ(session.StartEmpty(), S_OK);
    session.SourceEvents();
    com_ptr<IMFStreamDescriptor> streams;
    ASSERT_EQ(session.stream()->GetStreamDescriptor(streams.put()), S_OK);
    // The same object is required, not an equal one: a media type set through the presentation's
    // descriptor is then also what the stream's descriptor shows.
    EXPECT_EQ(streams.get(), descriptor.get()) << "the stream's descriptor is the presentation's";
    com_ptr<IMFMediaSource> owner;
    ASSERT_EQ(session.stream()->GetMediaSource(owner.put()), S_OK);
    EXPECT_EQ(owner.get(), session.source());
}

INSTANTIATE_TEST_SUITE_P(Files, PresentationTest, ::testing::ValuesIn(kDescribed),
                         [](const ::testing::TestParamInfo<Described>& info) {
                             // Used in the test's name, so each entry of kDescribed needs its own
                             // name of letters, digits or underscores.
                             return info.param.name;
                         });

using DecoderTest = SourceTest;

// The whole way an app plays a file, short of the session: the stream's type set on the
// decoder as it is, each sample in as it comes, and the signal out.
TEST_F(DecoderTest, TakesTheStreamsTypeAndDecodesItsSamplesToTheSignal) {
    const uint32_t channels = 3;
    // The length is nine full blocks and 777 samples more, 37641 in all, so the last of the ten
    // frames is a short one and a decoder that padded or dropped it would be caught.
    const flac_writer::Channels signal = SineSignal(channels, 4096 * 9 + 777);
    const FakeStream stream = EncodedFakeStream(signal, QuickEncodeOptions(channels, 32000, 4096));
    SourceSession session(OpenSource(stream));
    const Played played = PlayFromStart(session);
    // The stream has to finish by itself; an error event would also end the playback but fail
    // here.
    EXPECT_EQ(played.end.type, static_cast<MediaEventType>(MEEndOfStream));
    // FLAC is lossless, so the output must equal the signal exactly, in content and in length,
    // with no tolerance.
    EXPECT_EQ(played.pcm, flac_writer::S16Pcm(signal, 16));
}

}  // namespace
