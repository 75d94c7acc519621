// Stream description, media-type negotiation and status queries through IMFTransform.
#include <gtest/gtest.h>

#include "kestrelvine.h"
#include "transform_driver.h"

namespace {

const GUID OTHER_SUBFORMAT = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

com_ptr<IMFMediaType> PlainPcmType() {
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.put()), S_OK);
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &format, sizeof(format)), S_OK);
    return type;
}

com_ptr<IMFMediaType> VideoTypeWithFlacFormat() {
    com_ptr<IMFMediaType> type = FlacInputType(2, 44100);
    EXPECT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    return type;
}

com_ptr<IMFMediaType> Offer(IMFTransform* transform) {
    com_ptr<IMFMediaType> offer;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    return offer;
}

UINT32 Uint32Of(IMFMediaType* type, const GUID& key) {
    UINT32 value = 0xDEADBEEF;
    EXPECT_EQ(type->GetUINT32(key, &value), S_OK);
    return value;
}

struct InputTypeCase {
    const char* name;
    com_ptr<IMFMediaType> (*make)();
    HRESULT expected;
};

com_ptr<IMFMediaType> Flac(uint32_t channels, uint32_t rate) { return FlacInputType(channels, rate); }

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
};

class InputTypes : public ::testing::TestWithParam<InputTypeCase> {};

TEST_P(InputTypes, AreAcceptedOnlyForFlacWithinTheLimits) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> type = GetParam().make();
    EXPECT_EQ(transform->SetInputType(0, type.get(), MFT_SET_TYPE_TEST_ONLY), GetParam().expected);
    com_ptr<IMFMediaType> current;
    EXPECT_EQ(transform->GetInputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    EXPECT_EQ(transform->SetInputType(0, type.get(), 0), GetParam().expected);
    EXPECT_EQ(transform->GetInputCurrentType(0, current.put()),
              GetParam().expected == S_OK ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET);
    if (GetParam().expected == S_OK) {
        EXPECT_EQ(current.get(), type.get());
    }
}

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
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_BLOCK_ALIGNMENT), 2u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND), 96000u);
    EXPECT_EQ(Uint32Of(offer.get(), MF_MT_ALL_SAMPLES_INDEPENDENT), 1u);

    // A 16-bit stream has two offers (16-bit PCM, float), and each call makes a new type.
    com_ptr<IMFMediaType> none;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 2, none.put()), MF_E_NO_MORE_TYPES);
    EXPECT_NE(Offer(transform.get()).get(), offer.get());
}

TEST(Negotiation, TypeQueriesCheckTheirArgumentsFirst) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> type;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(transform->GetOutputAvailableType(0, 1, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(transform->GetOutputAvailableType(0, OUTPUT_KIND_COUNT, type.put()), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(transform->GetOutputAvailableType(1, 0, type.put()), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetOutputAvailableType(1, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(transform->GetInputAvailableType(0, 0, type.put()), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(transform->GetInputAvailableType(0, 0, nullptr), MF_E_NO_MORE_TYPES);
    EXPECT_EQ(transform->GetInputCurrentType(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputCurrentType(1, type.put()), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetOutputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    com_ptr<IMFMediaType> flac = FlacInputType(2, 44100);
    EXPECT_EQ(transform->SetInputType(1, flac.get(), 2), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->SetInputType(0, flac.get(), 2), E_INVALIDARG);
    EXPECT_EQ(transform->SetInputType(0, flac.get(), 3), E_INVALIDARG);
    EXPECT_EQ(transform->SetOutputType(1, flac.get(), 2), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->SetOutputType(0, flac.get(), 3), E_INVALIDARG);
    EXPECT_EQ(transform->GetInputCurrentType(0, type.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST(Negotiation, SetInputTypeReplacesOnlyWithAnEqualTypeOrAfterClearing) {
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMFMediaType> stereo = FlacInputType(2, 44100);
    com_ptr<IMFMediaType> mono = FlacInputType(1, 44100);
    ASSERT_EQ(transform->SetInputType(0, stereo.get(), 0), S_OK);
    EXPECT_EQ(transform->SetInputType(0, stereo.get(), 0), S_OK);
    EXPECT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);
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
    EXPECT_EQ(type->SetUINT32(key, value), S_OK);
    return type;
}

TEST(Negotiation, SetOutputTypeAcceptsTheOfferAndTypesThatContainIt) {
    com_ptr<IMFTransform> transform = NewTransform();
    EXPECT_EQ(transform->SetOutputType(0, PlainPcmType().get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100).get(), 0), S_OK);

    EXPECT_EQ(transform->SetOutputType(
                  0, OfferWith(transform.get(), MF_MT_AUDIO_BITS_PER_SAMPLE, 24).get(), 0),
              MF_E_INVALIDTYPE);
    EXPECT_EQ(
        transform->SetOutputType(0, OfferWith(transform.get(), MF_MT_AUDIO_NUM_CHANNELS, 1).get(), 0),
        MF_E_INVALIDTYPE);

    MFT_OUTPUT_STREAM_INFO info = {};
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MFT_OUTPUT_STREAM_WHOLE_SAMPLES));
    EXPECT_EQ(info.cbSize, 0u);
    EXPECT_EQ(info.cbAlignment, 0u);

    com_ptr<IMFMediaType> offer = Offer(transform.get());
    EXPECT_EQ(transform->SetOutputType(0, offer.get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
    com_ptr<IMFMediaType> current;
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);

    com_ptr<IMFMediaType> richer = OfferWith(transform.get(), MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, 16);
    EXPECT_EQ(transform->SetOutputType(0, richer.get(), 0), S_OK);
    ASSERT_EQ(transform->GetOutputCurrentType(0, current.put()), S_OK);
    EXPECT_EQ(current.get(), richer.get());
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    EXPECT_EQ(info.cbSize, STREAM_BUFFER_BYTES);
    EXPECT_EQ(info.cbAlignment, 1u);

    EXPECT_EQ(transform->SetOutputType(0, nullptr, 0), S_OK);
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST(Negotiation, HeldInputBlocksInputTypeChangesButNotOutputTypeChanges) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(2, 44100);
    DWORD flags = 0;
    ASSERT_EQ(transform->GetInputStatus(0, &flags), S_OK);
    EXPECT_EQ(flags, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
    ASSERT_EQ(transform->GetOutputStatus(&flags), S_OK);
    EXPECT_EQ(flags, 0u);

    const uint8_t byte = 0;
    ASSERT_EQ(transform->ProcessInput(0, InputSample(&byte, 1).get(), 0), S_OK);
    ASSERT_EQ(transform->GetInputStatus(0, &flags), S_OK);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(transform->GetOutputStatus(&flags), S_OK);
    EXPECT_EQ(flags, static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY));

    com_ptr<IMFMediaType> flac = FlacInputType(2, 44100);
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
    EXPECT_EQ(a + b + c + d, 4u);
    EXPECT_EQ(transform->GetStreamCount(&a, nullptr), E_POINTER);
    ASSERT_EQ(transform->GetStreamCount(&a, &b), S_OK);
    EXPECT_EQ(a + b, 2u);
    EXPECT_EQ(transform->GetStreamIDs(1, &a, 1, &b), E_NOTIMPL);
    EXPECT_EQ(transform->SetOutputBounds(0, 1), E_NOTIMPL);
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
    EXPECT_EQ(input.cbSize, 1u);
    EXPECT_EQ(input.cbAlignment, 1u);
    EXPECT_EQ(input.dwFlags, 0u);
    MFT_OUTPUT_STREAM_INFO output = {};
    EXPECT_EQ(transform->GetOutputStreamInfo(1, &output), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetInputStatus(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputStatus(1, &a), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(transform->GetOutputStatus(nullptr), E_POINTER);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), E_NOTIMPL);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);

    void* object = nullptr;
    EXPECT_EQ(transform->QueryInterface(IID_IMFTransform, &object), S_OK);
    EXPECT_EQ(object, transform.get());
    static_cast<IUnknown*>(object)->Release();
}

}  // namespace
