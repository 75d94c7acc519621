// Stream description, media-type negotiation and status queries through IMFTransform.
#include <gtest/gtest.h>

#include "flac_writer.h"
#include "kestrelvine.h"
#include "transform_driver.h"

namespace {

// Asks a transform for types, statuses and stream information through IMFTransform and compares
// each HRESULT and reported value with what is expected. The calls follow a fixed order: the input
// type comes first because the PCM offers are derived from it, then the output type, and only then
// data. Two tables feed parameterized tests that put each type through a test-only call before the
// real one, so a verdict and its lasting effect are checked separately. Where keeping or releasing
// a type matters to streaming, the test goes on to decode a short stream.
const GUID OTHER_SUBFORMAT = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

com_ptr<IMFMediaType> PlainPcmType() {
    // The derived fields have to agree with the basic ones: 2 channels of 16 bits make a block of
    // 4 bytes, and 44,100 blocks a second make 176,400 bytes. The closing 0 says that no extra
    // format bytes follow.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.put()), S_OK);
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &format, sizeof(format)), S_OK);
    return type;
}

com_ptr<IMFMediaType> VideoTypeWithFlacFormat() {
    // Everything but the major type stays that of an acceptable FLAC type, so a refusal can only
    // come from the major type.
    com_ptr<IMFMediaType> type = FlacInputType(2, 44100);
    EXPECT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    return type;
}

com_ptr<IMFMediaType> Offer(IMFTransform* transform) {
    com_ptr<IMFMediaType> offer;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    return offer;
}

struct InputTypeCase {
    const char* name;
    // A function rather than a finished type: the table is built during static initialization,
    // while the media type is created only when its test runs. Lambdas without captures convert to
    // this pointer.
    com_ptr<IMFMediaType> (*make)();
    HRESULT expected;
};

com_ptr<IMFMediaType> Flac(uint32_t channels, uint32_t rate) { return FlacInputType(channels, rate); }

com_ptr<IMFMediaType> StandardFlacType(uint32_t channels, uint32_t rate) {
    return AudioTypeOf(MFAudioFormat_FLAC,
                       {{&MF_MT_AUDIO_NUM_CHANNELS, channels}, {&MF_MT_AUDIO_SAMPLES_PER_SECOND, rate}});
}

// Both limits are tested from both sides: 1 and 8 channels pass while 0 and 9 fail, and rates of 1
// and 1,048,575 (2^20 - 1) pass while 0 and 1,048,576 fail. A new case needs a name of its own, as
// the name becomes part of the test's name.
const InputTypeCase INPUT_TYPE_CASES[] = {
    {"stereo_44100", [] { return Flac(2, 44100); }, S_OK},
    {"one_channel", [] { return Flac(1, 48000); }, S_OK},
    {"eight_channels", [] { return Flac(8, 96000); }, S_OK},
    {"lowest_rate", [] { return Flac(2, 1); }, S_OK},
    {"highest_rate", [] { return Flac(2, 1048575); }, S_OK},
    {"no_channels", [] { return Flac(0, 44100); }, MF_E_INVALIDTYPE},
    {"nine_channels", [] { return Flac(9, 44100); }, MF_E_INVALIDTYPE},
    {"rate_zero", [] { return Flac(2, 0); }, MF_E_INVALIDTYPE},
    {"rate_too_high", [] { return Flac(2, 1048576); }, MF_E_INVALIDTYPE},
    {"plain_pcm", PlainPcmType, MF_E_INVALIDTYPE},
    {"extensible_pcm", [] { return ExtensibleAudioType(2, 44100, KSDATAFORMAT_SUBTYPE_PCM); },
     MF_E_INVALIDTYPE},
    {"other_subformat", [] { return ExtensibleAudioType(2, 44100, OTHER_SUBFORMAT); }, MF_E_INVALIDTYPE},
    {"video_major_type", VideoTypeWithFlacFormat, MF_E_INVALIDTYPE},
    // Windows 10's subtype: the counts are read from the attributes.
    {"standard_subtype", [] { return StandardFlacType(6, 96000); }, S_OK},
    {"standard_subtype_no_channels", [] { return StandardFlacType(0, 96000); }, MF_E_INVALIDTYPE},
    {"standard_subtype_nine_channels", [] { return StandardFlacType(9, 96000); }, MF_E_INVALIDTYPE},
    {"standard_subtype_without_rate",
     [] {
         // The rate is absent here rather than zero, and a missing attribute has to be refused
         // like a value out of range.
         return AudioTypeOf(MFAudioFormat_FLAC, {{&MF_MT_AUDIO_NUM_CHANNELS, 2}});
     },
     MF_E_INVALIDTYPE},
};

class InputTypes : public ::testing::TestWithParam<InputTypeCase> {};

TEST_P(InputTypes, AreAcceptedOnlyForFlacWithinTheLimits) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> type = GetParam().make();
    // The test-only call comes first, while no type is set: it must give the real call's verdict
    // and still leave the current type unset. After a successful real call that could no longer be
    // seen.
    EXPECT_EQ(transform->SetInputType(0, type.get(), MFT_SET_TYPE_TEST_ONLY), GetParam().expected);
    com_ptr<IMFMediaType> current;
    EXPECT_EQ(transform->GetInputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    EXPECT_EQ(transform->SetInputType(0, type.get(), 0), GetParam().expected);
    EXPECT_EQ(transform->GetInputCurrentType(0, current.put()),
              GetParam().expected == S_OK ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET);
    if (GetParam().expected == S_OK) {
        // Comparing pointers shows that the transform reports the very object the client set, not
        // an equal copy.
        EXPECT_EQ(current.get(), type.get());
    }
}

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores,
// which is why the table's names contain no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, InputTypes, ::testing::ValuesIn(INPUT_TYPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Negotiation, OfferIsSixteenBitPcmWithTheInputChannelsAndRate) {
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(1, 48000).get(), 0), S_OK);
    com_ptr<IMFMediaType> offer = Offer(transform.get());
    GUID guid;
    ASSERT_EQ(offer->GetGUID(MF_MT_MAJOR_TYPE, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, MFMediaType_Audio));
    ASSERT_EQ(offer->GetGUID(MF_MT_SUBTYPE, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, MFAudioFormat_PCM));
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_NUM_CHANNELS), 1u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND), 48000u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_BITS_PER_SAMPLE), 16u);
    // One channel of 16 bits gives blocks of 2 bytes, and 48,000 of them a second give the 96,000
    // bytes checked next.
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_BLOCK_ALIGNMENT), 2u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND), 96000u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_ALL_SAMPLES_INDEPENDENT), 1u);

    // A 16-bit stream has two offers (16-bit PCM, float), and each call makes a new type.
    com_ptr<IMFMediaType> none;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 2, none.put()), MF_E_NO_MORE_TYPES);
    // The first offer is still held, so its address cannot have been reused and different pointers
    // prove different objects. OfferWith relies on this when it alters an offer.
    EXPECT_NE(Offer(transform.get()).get(), offer.get());
}

TEST(Negotiation, TypeQueriesCheckTheirArgumentsFirst) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    // Index 1 is a possible output kind, so the missing input type decides the answer. An index of
    // OUTPUT_KIND_COUNT is out of range for any input, and that is reported even before an input
    // type is set.
    EXPECT_EQ(transform->GetOutputAvailableType(0, 1, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(transform->GetOutputAvailableType(0, OUTPUT_KIND_COUNT, type.put()), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(transform->GetOutputAvailableType(1, 0, type.put()), MF_E_INVALIDSTREAMNUMBER);
    // Both the stream number and the pointer are wrong here, and the answer shows that the pointer
    // is checked first.
    EXPECT_EQ(transform->GetOutputAvailableType(1, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(transform->GetInputAvailableType(0, 0, type.put()), MF_E_NO_MORE_TYPES);
    // No input types are listed at any index, so the answer is the same with a null pointer.
    EXPECT_EQ(transform->GetInputAvailableType(0, 0, nullptr), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(transform->GetInputCurrentType(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputCurrentType(1, type.put()), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetOutputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    com_ptr<IMFMediaType> flac = FlacInputType(2, 44100);
    // MFT_SET_TYPE_TEST_ONLY is 1, so 2 is an unknown flag and 3 mixes a known one with an unknown
    // one. With a bad stream number as well, the stream number is reported first.
    EXPECT_EQ(transform->SetInputType(1, flac.get(), 2), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->SetInputType(0, flac.get(), 2), E_INVALIDARG);
    EXPECT_EQ(transform->SetInputType(0, flac.get(), 3), E_INVALIDARG);
    EXPECT_EQ(transform->SetOutputType(1, flac.get(), 2), MF_E_INVALIDSTREAMNUMBER);
    // No input type is set and FLAC is no output type, yet the bad flags are what is reported:
    // they are checked before the type is looked at.
    EXPECT_EQ(transform->SetOutputType(0, flac.get(), 3), E_INVALIDARG);
    // None of the refused calls may have left an input type behind.
    EXPECT_EQ(transform->GetInputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST(Negotiation, SetInputTypeReplacesOnlyWithAnEqualTypeOrAfterClearing) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> stereo = FlacInputType(2, 44100);
    com_ptr<IMFMediaType> mono = FlacInputType(1, 44100);
    ASSERT_EQ(transform->SetInputType(0, stereo.get(), 0), S_OK);
    EXPECT_EQ(transform->SetInputType(0, stereo.get(), 0), S_OK);
    // This is a separate object with the same content, so equality is judged by the attributes and
    // not by the pointer.
    EXPECT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);
    // A different format is refused as long as a type is set. Setting null clears it, after which
    // the same mono type is accepted.
    EXPECT_EQ(transform->SetInputType(0, mono.get(), 0), MF_E_INVALIDTYPE);
    EXPECT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    EXPECT_EQ(transform->SetInputType(0, mono.get(), 0), S_OK);
    com_ptr<IMFMediaType> current;
    ASSERT_EQ(transform->GetInputCurrentType(0, current.put()), S_OK);
    EXPECT_EQ(current.get(), mono.get());
    // The offer follows the new input type.
    EXPECT_EQ(Uint32Of(Offer(transform.get()).get(), MF_MT_AUDIO_NUM_CHANNELS), 1u);
}

com_ptr<IMFMediaType> OfferWith(IMFTransform* transform, const GUID& key, UINT32 value) {
    com_ptr<IMFMediaType> type = Offer(transform);
    // Setting a key that exists replaces its value, and setting a new one adds it, so this helper
    // makes both contradicting and richer types.
    EXPECT_EQ(type->SetUINT32(key, value), S_OK);
    return type;
}

TEST(Negotiation, SetOutputTypeAcceptsTheOfferAndTypesThatContainIt) {
    com_ptr<IMFTransform> transform = NewTransform();
    // Without an input type there is no offer to compare with, so the answer is that a type is not
    // set rather than that this one is invalid.
    EXPECT_EQ(transform->SetOutputType(0, PlainPcmType().get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);

    // Only the bit depth changes, while the block alignment and byte rate remain those of 16-bit
    // stereo. One field that differs from the offer is enough for a refusal.
    EXPECT_EQ(transform->SetOutputType(
                  0, OfferWith(transform.get(), MF_MT_AUDIO_BITS_PER_SAMPLE, 24).get(), 0),
              MF_E_INVALIDTYPE);
    EXPECT_EQ(
        transform->SetOutputType(0, OfferWith(transform.get(), MF_MT_AUDIO_NUM_CHANNELS, 1).get(), 0),
        MF_E_INVALIDTYPE);

    MFT_OUTPUT_STREAM_INFO info = {};
    // The flags are known before an output type is set, but the sizes remain 0 until then. The
    // same query after the type is set reports the buffer size a client has to allocate.
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MFT_OUTPUT_STREAM_WHOLE_SAMPLES));
    EXPECT_EQ(info.cbSize, 0u);
    EXPECT_EQ(info.cbAlignment, 0u);

    com_ptr<IMFMediaType> offer = Offer(transform.get());
    EXPECT_EQ(transform->SetOutputType(0, offer.get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
    com_ptr<IMFMediaType> current;
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    // 16 valid bits in a 16-bit container say nothing new about the format. The type is accepted,
    // and the object with its added attribute is the one reported back.
    com_ptr<IMFMediaType> richer = OfferWith(transform.get(), MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, 16);
    EXPECT_EQ(transform->SetOutputType(0, richer.get(), 0), S_OK);
    ASSERT_EQ(transform->GetOutputCurrentType(0, current.put()), S_OK);
    EXPECT_EQ(current.get(), richer.get());
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    EXPECT_EQ(info.cbSize, STREAM_BUFFER_BYTES);
    EXPECT_EQ(info.cbAlignment, 1u);

    // As on the input side, null clears the type and succeeds.
    EXPECT_EQ(transform->SetOutputType(0, nullptr, 0), S_OK);
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

// Types a client or a topology loader builds attribute by attribute, for a stereo 16-bit
// stream at 44,100 Hz: the format's fields decide, the offer's other attributes
// (MF_MT_AUDIO_PREFER_WAVEFORMATEX, MF_MT_ALL_SAMPLES_INDEPENDENT, the default channel
// mask) may be present or absent, and the type set is the type reported.
struct BuiltTypeCase {
    const char* name;
    // Each entry either adds an attribute or overwrites one of the built type's, and an empty list
    // leaves that type as built.
    std::vector<TypeAttribute> changes;  // set on the built 16-bit stereo PCM type
    HRESULT expected;
};

// The refused values are mostly close to valid ones: 176,401 is one more than 44,100 * 4, and the
// mask 0x600 has two bits set like the stereo mask 0x3, so its positions are at fault and not
// their number. An attribute that may be absent must still agree with the format when present, as
// 12 valid bits in 16 do not.
const BuiltTypeCase BUILT_TYPE_CASES[] = {
    {"format_fields_only", {}, S_OK},
    {"prefers_waveformatex", {{&MF_MT_AUDIO_PREFER_WAVEFORMATEX, 1}}, S_OK},
    {"all_samples_independent", {{&MF_MT_ALL_SAMPLES_INDEPENDENT, 1}}, S_OK},
    {"default_channel_mask", {{&MF_MT_AUDIO_CHANNEL_MASK, 0x3}}, S_OK},
    {"channel_mask_of_no_positions", {{&MF_MT_AUDIO_CHANNEL_MASK, 0}}, S_OK},
    {"valid_bits_of_the_container", {{&MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, 16}}, S_OK},
    {"extra_attribute", {{&MF_MT_FIXED_SIZE_SAMPLES, 1}}, S_OK},
    {"other_channel_mask", {{&MF_MT_AUDIO_CHANNEL_MASK, 0x600}}, MF_E_INVALIDTYPE},
    {"fewer_valid_bits", {{&MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, 12}}, MF_E_INVALIDTYPE},
    {"other_rate", {{&MF_MT_AUDIO_SAMPLES_PER_SECOND, 48000}}, MF_E_INVALIDTYPE},
    {"other_byte_rate", {{&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 176401}}, MF_E_INVALIDTYPE},
    {"other_block_alignment", {{&MF_MT_AUDIO_BLOCK_ALIGNMENT, 8}}, MF_E_INVALIDTYPE},
    {"one_channel", {{&MF_MT_AUDIO_NUM_CHANNELS, 1}}, MF_E_INVALIDTYPE},
};

class BuiltOutputTypes : public ::testing::TestWithParam<BuiltTypeCase> {};

TEST_P(BuiltOutputTypes, AreAcceptedByTheirFormatFields) {
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);
    // Every case starts from a new transform and a newly built type, so no change carries over
    // from one case to the next.
    com_ptr<IMFMediaType> type = BuiltPcmType(MFAudioFormat_PCM, 2, 44100, 16);
    for (const TypeAttribute& change : GetParam().changes)
        ASSERT_EQ(type->SetUINT32(*change.key, change.value), S_OK);
    EXPECT_EQ(transform->SetOutputType(0, type.get(), MFT_SET_TYPE_TEST_ONLY), GetParam().expected);
    EXPECT_EQ(transform->SetOutputType(0, type.get(), 0), GetParam().expected);
    com_ptr<IMFMediaType> current;
    const HRESULT hr = transform->GetOutputCurrentType(0, current.put());
    if (GetParam().expected == S_OK) {
        ASSERT_EQ(hr, S_OK);
        // The client's own object is reported, with whatever attributes it has or lacks, and is
        // not replaced by the offer.
        EXPECT_EQ(current.get(), type.get());
    } else {
        EXPECT_EQ(hr, MF_E_TRANSFORM_TYPE_NOT_SET);
    }
}

TEST(BuiltOutputTypesTest, WithoutTheMajorTypeOrBlockAlignmentAreRefused) {
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);
    com_ptr<IMFMediaType> noMajor = BuiltPcmType(MFAudioFormat_PCM, 2, 44100, 16);
    // Each of the two types lacks exactly one item of a type that is accepted when complete, so
    // the refusal can be traced to that item. One transform serves for both because a refused type
    // is not kept.
    ASSERT_EQ(noMajor->DeleteItem(MF_MT_MAJOR_TYPE), S_OK);
    EXPECT_EQ(transform->SetOutputType(0, noMajor.get(), 0), MF_E_INVALIDTYPE);
    com_ptr<IMFMediaType> noAlignment = BuiltPcmType(MFAudioFormat_PCM, 2, 44100, 16);
    ASSERT_EQ(noAlignment->DeleteItem(MF_MT_AUDIO_BLOCK_ALIGNMENT), S_OK);
    EXPECT_EQ(transform->SetOutputType(0, noAlignment.get(), 0), MF_E_INVALIDTYPE);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltOutputTypes, ::testing::ValuesIn(BUILT_TYPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One second of 16-bit mono at 8,000 Hz, in frames of 1,000 samples.
flac_writer::EncodedStream OneSecondAt8000() {
    flac_writer::Channels signal(1, std::vector<int32_t>(8000));
    // A sawtooth that repeats every 400 samples and climbs in steps of 50 from -10,000 to 19,950 -
    // 10,000 = 9,950, well inside the 16-bit range.
    for (uint32_t i = 0; i < 8000; ++i) signal[0][i] = static_cast<int32_t>(i % 400) * 50 - 10000;
    flac_writer::EncodeOptions options;
    options.sampleRate = 8000;
    options.blockSizes = {1000};
    return flac_writer::EncodeStream(signal, options);
}

// After the input type is cleared and one of another format set, the output type of
// the old format is gone: nothing streams until the client sets a new one, and the
// durations then follow the new type (1 s of 8 kHz mono lasts 1 s).
TEST(Negotiation, ANewInputTypeOfAnotherFormatReleasesTheOutputType) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    ASSERT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    com_ptr<IMFMediaType> current;
    // Clearing the input does not yet release the output type, since the next input may have the
    // same format. It is released when the mono type is set, as the next check shows.
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), S_OK) << "clearing the input keeps it";
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(1, 8000).get(), 0), S_OK);
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    const std::vector<uint8_t> frames = OneSecondAt8000().Frames();
    // Data is refused at the input as well as at the output while the output type is missing. The
    // refused sample is not kept, so the same frames can be fed from their start further down.
    EXPECT_EQ(transform->ProcessInput(0, InputSample(frames.data(), frames.size(), 0).get(), 0),
              MF_E_TRANSFORM_TYPE_NOT_SET);
    com_ptr<IMFSample> output = OutputSample(STREAM_BUFFER_BYTES);
    EXPECT_EQ(ProcessOutputInto(transform.get(), output.get()).hr, MF_E_TRANSFORM_TYPE_NOT_SET);

    ASSERT_EQ(SetOfferedOutputType(transform.get(), 0), S_OK);
    Pipeline pipeline(transform.get());
    pipeline.Feed(frames, 4096);
    pipeline.Drain();
    // 8,000 samples of one channel at 2 bytes each.
    EXPECT_EQ(pipeline.pcm.size(), 16000u);
    LONGLONG total = 0;
    for (const OutputRecord& record : pipeline.outputs) total += record.duration;
    // Times count in units of 100 ns, so one second is 1e7, and each output may be off by 2 units
    // for rounding. At the old type's 176,400 bytes a second, the 16,000 bytes would last only
    // about 907,000 units.
    EXPECT_NEAR(static_cast<double>(total), 1e7, 2.0 * pipeline.outputs.size());
}

TEST(Negotiation, AnInputTypeOfTheSameFormatKeepsTheOutputType) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(1, 8000);
    com_ptr<IMFMediaType> before;
    ASSERT_EQ(transform->GetOutputCurrentType(0, before.put()), S_OK);
    ASSERT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(1, 8000).get(), 0), S_OK);
    com_ptr<IMFMediaType> after;
    ASSERT_EQ(transform->GetOutputCurrentType(0, after.put()), S_OK);
    // The same object must survive, not merely an equal one. The pipeline then streams without the
    // output type being set again.
    EXPECT_EQ(after.get(), before.get());
    Pipeline pipeline(transform.get());
    pipeline.Feed(OneSecondAt8000().Frames(), 4096);
    pipeline.Drain();
    EXPECT_EQ(pipeline.pcm.size(), 16000u);
}

TEST(Negotiation, HeldInputBlocksInputTypeChangesButNotOutputTypeChanges) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    DWORD flags = 0;
    ASSERT_EQ(transform->GetInputStatus(0, &flags), S_OK);
    // With nothing held, the transform accepts input and has no output to offer.
    EXPECT_EQ(flags, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
    ASSERT_EQ(transform->GetOutputStatus(&flags), S_OK);
    EXPECT_EQ(flags, 0u);

    const uint8_t byte = 0;
    // One zero byte is no frame, but it is held because ProcessOutput has not been called. While
    // it is held the transform accepts no further input, and it reports output as ready: that
    // status invites a ProcessOutput call and does not promise PCM.
    ASSERT_EQ(transform->ProcessInput(0, InputSample(&byte, 1).get(), 0), S_OK);
    ASSERT_EQ(transform->GetInputStatus(0, &flags), S_OK);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(transform->GetOutputStatus(&flags), S_OK);
    EXPECT_EQ(flags, static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY));

    com_ptr<IMFMediaType> flac = FlacInputType(2, 44100);
    // This type equals the current one and would be accepted if no input were held. The held
    // sample decides before the types are compared, even for a test-only call.
    EXPECT_EQ(transform->SetInputType(0, flac.get(), 0),
              MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);
    EXPECT_EQ(transform->SetInputType(0, flac.get(), MFT_SET_TYPE_TEST_ONLY),
              MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);
    EXPECT_EQ(transform->SetOutputType(0, Offer(transform.get()).get(), 0), S_OK);
    // Destroying the transform with the sample held releases it (LeakSanitizer checks).
}

TEST(Negotiation, FixedAnswers) {
    com_ptr<IMFTransform> transform = NewTransform();
    DWORD a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(transform->GetStreamLimits(&a, &b, &c, nullptr), E_POINTER);
    ASSERT_EQ(transform->GetStreamLimits(&a, &b, &c, &d), S_OK);
    // With exactly one input and one output stream, the minimum and maximum of each are 1, which
    // adds up to 4. The stream count below adds up to 2 for the same reason.
    EXPECT_EQ(a + b + c + d, 4u);
    EXPECT_EQ(transform->GetStreamCount(&a, nullptr), E_POINTER);
    ASSERT_EQ(transform->GetStreamCount(&a, &b), S_OK);
    EXPECT_EQ(a + b, 2u);
    // In Media Foundation this answer means that stream identifiers are simply numbered from 0,
    // which is why these tests address stream 0 and use 1 as the invalid number.
    EXPECT_EQ(transform->GetStreamIDs(1, &a, 1, &b), E_NOTIMPL);
    EXPECT_EQ(transform->SetOutputBounds(0, 1), E_NOTIMPL);
    // Calls that are not implemented give that answer even for null pointers, so no argument check
    // comes before it.
    EXPECT_EQ(transform->GetAttributes(nullptr), E_NOTIMPL);
    EXPECT_EQ(transform->GetInputStreamAttributes(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(transform->GetOutputStreamAttributes(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(transform->DeleteInputStream(0), E_NOTIMPL);
    EXPECT_EQ(transform->AddInputStreams(1, &a), E_NOTIMPL);
    EXPECT_EQ(transform->ProcessEvent(0, nullptr), E_NOTIMPL);

    MFT_INPUT_STREAM_INFO input = {};
    EXPECT_EQ(transform->GetInputStreamInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputStreamInfo(1, &input), MF_E_INVALIDSTREAMNUMBER);
    ASSERT_EQ(transform->GetInputStreamInfo(0, &input), S_OK);
    // A minimum of one byte and an alignment of 1 let the client cut the stream anywhere, without
    // regard to frame boundaries.
    EXPECT_EQ(input.cbSize, 1u);
    EXPECT_EQ(input.cbAlignment, 1u);
    EXPECT_EQ(input.dwFlags, 0u);
    MFT_OUTPUT_STREAM_INFO output = {};
    EXPECT_EQ(transform->GetOutputStreamInfo(1, &output), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetInputStatus(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputStatus(1, &a), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetOutputStatus(nullptr), E_POINTER);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), E_NOTIMPL);
    // These notifications succeed on a transform that has no types set and has not been told to
    // begin streaming.
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);

    void* object = nullptr;
    EXPECT_EQ(transform->QueryInterface(IID_IMFTransform, &object), S_OK);
    EXPECT_EQ(object, transform.get());
    // QueryInterface added a reference of its own, which has to be released here because the raw
    // pointer does not do so. The cast is valid because IMFTransform derives from IUnknown alone.
    static_cast<IUnknown*>(object)->Release();
}

}  // namespace
