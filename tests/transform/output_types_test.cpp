// The output types: what is offered for each stream (16-bit PCM, native depth above 16
// bits, float; channel masks for 3 to 8 channels), each one streamed back to the test
// bench's reference samples with durations from its own byte rate, the app's choice of
// the first offer, and the output type kept or released when a new input type changes
// the depth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "kestrelvine.h"
#include "pcm_layouts.h"
#include "property_set.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A null value pointer makes GetItem only look the key up, so this tells presence without knowing
// the attribute's type.
bool Has(IMFMediaType* type, const GUID& key) { return SUCCEEDED(type->GetItem(key, nullptr)); }

// "pcm16", "native" or "float": which kind of output a type is.
std::string KindOf(IMFMediaType* type) {
    // Starting from GUID_NULL means that a failed read records a test failure and then falls
    // through to the bit count, rather than comparing an uninitialised GUID.
    GUID subtype = GUID_NULL;
    EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    if (IsEqualGUID(subtype, MFAudioFormat_Float)) return "float";
    // The subtype has to be tested before the bits, because a float type and a native type in
    // 4-byte containers both state 32 bits per sample. The count read here is the container's:
    // 17-bit samples in 24-bit containers state 24 and so are "native".
    return Uint32Of(type, MF_MT_AUDIO_BITS_PER_SAMPLE) == 16 ? "pcm16" : "native";
}

// Collects the offers by asking for index 0, 1, 2 and so on until the transform answers
// MF_E_NO_MORE_TYPES, the one normal way out of the loop. The position in the result is therefore
// the index that GetOutputAvailableType takes.
std::vector<com_ptr<IMFMediaType>> Offers(IMFTransform* transform) {
    std::vector<com_ptr<IMFMediaType>> offers;
    for (DWORD index = 0;; ++index) {
        com_ptr<IMFMediaType> offer;
        const HRESULT hr = transform->GetOutputAvailableType(0, index, offer.put());
        if (hr == MF_E_NO_MORE_TYPES) return offers;
        EXPECT_EQ(hr, S_OK);
        // EXPECT_EQ does not leave the function, so this line ends the loop on an unexpected error
        // or for a transform that never runs out of types. Index OUTPUT_KIND_COUNT itself is still
        // stored, so one offer too many shows up in the callers' size and order checks.
        if (FAILED(hr) || index > OUTPUT_KIND_COUNT) return offers;
        offers.push_back(std::move(offer));
    }
}

std::vector<std::string> OfferOrder(IMFTransform* transform) {
    std::vector<std::string> order;
    for (const com_ptr<IMFMediaType>& offer : Offers(transform)) order.push_back(KindOf(offer.get()));
    return order;
}

// --- What is offered ---

struct OfferPlan {
    const char* kind;
    // bits is the container size and validBits the part of it that carries the sample. blockAlign
    // is channels * bits / 8 and bytesPerSecond is rate * blockAlign: 20-bit mono at 44,100 Hz in
    // 24-bit containers gives 1 * 24 / 8 = 3 and 44,100 * 3 = 132,300.
    uint32_t bits, validBits, blockAlign, bytesPerSecond;
    uint32_t mask;  // 0: the type carries no mask
};

struct OffersCase {
    const char* name;
    // A function rather than a finished type: the table is initialised before any test runs, and
    // the Media Foundation object is made only when the test body calls this.
    com_ptr<IMFMediaType> (*input)();
    uint32_t channels, rate;
    std::vector<OfferPlan> offers;
};

// Changes the type it is given and returns that same object; the by-value com_ptr copies the
// reference, not the media type.
com_ptr<IMFMediaType> WithMask(com_ptr<IMFMediaType> type, UINT32 mask) {
    EXPECT_EQ(type->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, mask), S_OK);
    return type;
}

// An input type under Media Foundation's own FLAC subtype, with the STREAMINFO bytes attached as
// user data, so that one case covers negotiation through that subtype.
com_ptr<IMFMediaType> StandardFlacType(uint32_t channels, uint32_t rate, const Bytes& streamInfo) {
    com_ptr<IMFMediaType> type =
        AudioTypeOf(MFAudioFormat_FLAC,
                    {{&MF_MT_AUDIO_NUM_CHANNELS, channels}, {&MF_MT_AUDIO_SAMPLES_PER_SECOND, rate}});
    EXPECT_EQ(type->SetBlob(MF_MT_USER_DATA, streamInfo.data(), static_cast<UINT32>(streamInfo.size())),
              S_OK);
    return type;
}

// clang-format off
const OffersCase OFFERS_CASES[] = {
    {"stereo_depth_unknown", [] { return FlacInputType(2, 44100); }, 2, 44100,
     {{"pcm16", 16, 16, 4, 176400, 0}, {"float", 32, 32, 8, 352800, 0}}},
    {"stereo_16", [] { return FlacInputType(2, 44100, StreamInfoOf(2, 44100, 16)); }, 2, 44100,
     {{"pcm16", 16, 16, 4, 176400, 0}, {"float", 32, 32, 8, 352800, 0}}},
    {"stereo_24", [] { return FlacInputType(2, 96000, StreamInfoOf(2, 96000, 24)); }, 2, 96000,
     {{"pcm16", 16, 16, 4, 384000, 0}, {"native", 24, 24, 6, 576000, 0}, {"float", 32, 32, 8, 768000, 0}}},
    {"mono_20", [] { return FlacInputType(1, 44100, StreamInfoOf(1, 44100, 20)); }, 1, 44100,
     {{"pcm16", 16, 16, 2, 88200, 0}, {"native", 24, 20, 3, 132300, 0}, {"float", 32, 32, 4, 176400, 0}}},
    {"stereo_25", [] { return FlacInputType(2, 8000, StreamInfoOf(2, 8000, 25)); }, 2, 8000,
     {{"pcm16", 16, 16, 4, 32000, 0}, {"native", 32, 25, 8, 64000, 0}, {"float", 32, 32, 8, 64000, 0}}},
    {"six_channels", [] { return FlacInputType(6, 48000, StreamInfoOf(6, 48000, 16)); }, 6, 48000,
     {{"pcm16", 16, 16, 12, 576000, 0x3F}, {"float", 32, 32, 24, 1152000, 0x3F}}},
    {"six_channels_input_mask",
     [] { return WithMask(FlacInputType(6, 48000, StreamInfoOf(6, 48000, 16)), 0x60F); }, 6, 48000,
     {{"pcm16", 16, 16, 12, 576000, 0x60F}, {"float", 32, 32, 24, 1152000, 0x60F}}},
    {"stereo_input_mask", [] { return WithMask(FlacInputType(2, 44100), 0x3); }, 2, 44100,
     {{"pcm16", 16, 16, 4, 176400, 0}, {"float", 32, 32, 8, 352800, 0}}},
    {"three_channels_standard_subtype", [] { return StandardFlacType(3, 44100, StreamInfoOf(3, 44100, 17)); },
     3, 44100,
     {{"pcm16", 16, 16, 6, 264600, 0x7}, {"native", 24, 17, 9, 396900, 0x7}, {"float", 32, 32, 12, 529200, 0x7}}},
    {"seven_channels_32", [] { return FlacInputType(7, 192000, StreamInfoOf(7, 192000, 32)); }, 7, 192000,
     {{"pcm16", 16, 16, 14, 2688000, 0x70F}, {"native", 32, 32, 28, 5376000, 0x70F},
      {"float", 32, 32, 28, 5376000, 0x70F}}},
    {"eight_channels", [] { return FlacInputType(8, 44100); }, 8, 44100,
     {{"pcm16", 16, 16, 16, 705600, 0x63F}, {"float", 32, 32, 32, 1411200, 0x63F}}},
};
// clang-format on

class OfferedTypes : public ::testing::TestWithParam<OffersCase> {};

// Sets the offers one after another on a single transform, without clearing the output type in
// between, so each must also be accepted as a replacement for the one before it.
TEST_P(OfferedTypes, DescribeTheStreamAndAreEachAccepted) {
    const OffersCase& c = GetParam();
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, c.input().get(), 0), S_OK);
    const std::vector<com_ptr<IMFMediaType>> offers = Offers(transform.get());
    // Has to be an ASSERT: the loop below indexes c.offers with the same i, and a surplus offer
    // would read past the end of the plan.
    ASSERT_EQ(offers.size(), c.offers.size());
    for (size_t i = 0; i < offers.size(); ++i) {
        SCOPED_TRACE(i);
        IMFMediaType* offer = offers[i].get();
        const OfferPlan& plan = c.offers[i];
        GUID major = GUID_NULL;
        ASSERT_EQ(offer->GetGUID(MF_MT_MAJOR_TYPE, &major), S_OK);
        EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Audio));
        EXPECT_EQ(KindOf(offer), plan.kind);
        EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_NUM_CHANNELS), c.channels);
        EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_SAMPLES_PER_SECOND), c.rate);
        EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_BITS_PER_SAMPLE), plan.bits);
        EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_BLOCK_ALIGNMENT), plan.blockAlign);
        EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_AVG_BYTES_PER_SECOND), plan.bytesPerSecond);
        EXPECT_EQ(Uint32Of(offer, MF_MT_ALL_SAMPLES_INDEPENDENT), 1u);
        // The valid-bits attribute may be left out only where it would equal the container size.
        // 20 bits in a 24-bit container must state 20; a 16-bit type may omit it, but if it is
        // there it must say 16.
        if (plan.validBits != plan.bits || Has(offer, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE)) {
            EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE), plan.validBits);
        }
        // Checked in both directions: a mono or stereo offer must not carry a mask at all, even
        // when the input type had one, as in stereo_input_mask.
        EXPECT_EQ(Has(offer, MF_MT_AUDIO_CHANNEL_MASK), plan.mask != 0);
        if (plan.mask != 0) {
            EXPECT_EQ(Uint32Of(offer, MF_MT_AUDIO_CHANNEL_MASK), plan.mask);
        }

        ASSERT_EQ(transform->SetOutputType(0, offer, 0), S_OK);
        com_ptr<IMFMediaType> current;
        ASSERT_EQ(transform->GetOutputCurrentType(0, current.put()), S_OK);
        // Compares pointers, not contents: the transform is expected to hand back the very object
        // that was set, and an equal copy would fail here.
        EXPECT_EQ(current.get(), offer);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, OfferedTypes, ::testing::ValuesIn(OFFERS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-bit stereo offers, 1 and 2 channels, are the offer as it always was: the plain
// wave format's attributes, MF_MT_ALL_SAMPLES_INDEPENDENT, nothing else.
TEST(OfferedTypesTest, SixteenBitStereoIsThePlainWaveFormatsType) {
    com_ptr<IMFTransform> transform = NewTransform();
    // The stream is 24-bit on purpose: the 16-bit offer must show no trace of the deeper source,
    // such as a valid-bits attribute.
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100, StreamInfoOf(2, 44100, 24)).get(), 0),
              S_OK);
    com_ptr<IMFMediaType> offer;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offer.put()), S_OK);
    // In field order: format tag, channels, rate, bytes per second (44,100 * 4), block alignment
    // (2 channels * 2 bytes), bits, and no extra bytes.
    const WAVEFORMATEX plain = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    com_ptr<IMFMediaType> expected;
    ASSERT_EQ(MFCreateMediaType(expected.put()), S_OK);
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(expected.get(), &plain, sizeof plain), S_OK);
    ASSERT_EQ(expected->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(offer->IsEqual(expected.get(), &flags), S_OK);
    // IsEqual can accept two types when the attributes of one are a subset of the other's, so the
    // counts are compared too; an additional attribute on the offer would otherwise go unnoticed.
    UINT32 count = 0, expectedCount = 0;
    ASSERT_EQ(offer->GetCount(&count), S_OK);
    ASSERT_EQ(expected->GetCount(&expectedCount), S_OK);
    EXPECT_EQ(count, expectedCount);
}

// --- Each type streamed back to the reference ---

// The output of a kind in the test bench's native layout; a test failure when it holds
// what neither layout can.
Bytes ToNative(const Bytes& pcm, const std::string& kind, uint32_t containerBytes, uint32_t depth) {
    Bytes native;
    EXPECT_TRUE(ToNativeLayout(pcm, kind == "float", containerBytes, depth, &native));
    return native;
}

struct RoundTripFile {
    const char* path;
    uint32_t depth;  // from STREAMINFO where the header does not say
};

class RoundTrips : public ::testing::TestWithParam<RoundTripFile> {};

TEST_P(RoundTrips, EveryOfferedTypeGivesTheReferenceSamples) {
    REQUIRE_TESTBENCH();
    const testbench::Entry entry = testbench::Manifest(GetParam().path).at(0);
    const Bytes file = testbench::ReadFile(entry.path);
    // The decoder is fed bare frames; the stream header travels separately, as the input type's
    // user data.
    const Bytes frames = flac_writer::Frames(file);
    const Bytes streamInfo = flac_writer::StreamHeader(file);
    const uint32_t depth = GetParam().depth;
    // This transform only tells which kinds are offered and in what order. Each kind is then
    // decoded by a new transform, so no decoder state passes from one round to the next.
    com_ptr<IMFTransform> probe = NewTransform();
    ASSERT_EQ(
        probe->SetInputType(0, FlacInputType(entry.channels, entry.sampleRate, streamInfo).get(), 0),
        S_OK);
    const std::vector<std::string> order = OfferOrder(probe.get());
    // The native kind is offered only above 16 bits: the 20 and 24-bit files have three offers,
    // those of 12, 15 and 16 bits have two.
    EXPECT_EQ(order.size(), depth > 16 ? 3u : 2u);
    for (DWORD index = 0; index < order.size(); ++index) {
        SCOPED_TRACE(order[index]);
        com_ptr<IMFTransform> transform = NewTransform();
        ASSERT_EQ(transform->SetInputType(
                      0, FlacInputType(entry.channels, entry.sampleRate, streamInfo).get(), 0),
                  S_OK);
        ASSERT_EQ(SetOfferedOutputType(transform.get(), index), S_OK);
        // Read from the negotiated type, since the same stream has a different byte rate for each
        // kind and the expected timestamps follow from it.
        const uint32_t byteRate = CurrentOutputByteRate(transform.get());
        Pipeline pipeline(transform.get());
        pipeline.Feed(frames, 65536);
        pipeline.Drain();
        ExpectContinuousTimes(pipeline.outputs, 0, byteRate);
        // The byte rate is rate * channels * container bytes, so the divisions are exact: float
        // stereo at 44,100 Hz gives 352,800 / 44,100 / 2 = 4.
        const uint32_t containerBytes = byteRate / entry.sampleRate / entry.channels;
        if (order[index] == "pcm16") {
            EXPECT_EQ(Md5Hex(pipeline.pcm), entry.s16Md5);
        } else {
            // Native and float output are held to the same hash, so after conversion both must
            // give identical integers: float may not lose a bit at the depths listed below.
            EXPECT_EQ(Md5Hex(ToNative(pipeline.pcm, order[index], containerBytes, depth)),
                      entry.nativeMd5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TestBench, RoundTrips,
                         ::testing::Values(RoundTripFile{"subset/22-12-bit-per-sample.flac", 12},
                                           RoundTripFile{"subset/41-6-channels-5-1.flac", 16},
                                           RoundTripFile{"subset/62-predictor-overflow-20-bit.flac", 20},
                                           RoundTripFile{"subset/63-predictor-overflow-24-bit.flac", 24},
                                           RoundTripFile{"uncommon/07-15-bit-per-sample.flac", 15}),
                         [](const auto& info) {
                             // Test names must be unique, so the index is appended in case two
                             // files share a depth.
                             return "depth_" + std::to_string(info.param.depth) + "_" +
                                    std::to_string(info.index);
                         });

// Depths the test bench has no reference for: 28 and 32 bits at native depth, where the
// containers are 4 bytes, from the test stream writer.
TEST(RoundTripsTest, NativeDepthAbove24BitsInFourByteContainers) {
    for (uint32_t depth : {28u, 32u}) {
        SCOPED_TRACE(depth);
        flac_writer::Channels signal(2, std::vector<int32_t>(5000));
        for (uint32_t i = 0; i < 5000; ++i) {
            // The amplitude is 2^(depth-1) - 1, the largest positive sample, so the casts below
            // cannot overflow: at 32 bits it is 2,147,483,647, which a double holds exactly.
            const double x = std::sin(0.003 * i) * (std::ldexp(1.0, static_cast<int>(depth) - 1) - 1);
            signal[0][i] = static_cast<int32_t>(x);
            signal[1][i] = static_cast<int32_t>(-x / 3);
        }
        flac_writer::EncodeOptions options;
        options.bitsPerSample = depth;
        options.blockSizes = {1024};
        const flac_writer::EncodedStream stream = flac_writer::EncodeStream(signal, options);
        com_ptr<IMFTransform> transform = NewTransform();
        ASSERT_EQ(
            transform->SetInputType(0, FlacInputType(2, 44100, StreamInfoOf(2, 44100, depth)).get(), 0),
            S_OK);
        // Index 1 is the native type, as no property has changed the order and both depths are
        // above 16 bits.
        ASSERT_EQ(SetOfferedOutputType(transform.get(), 1), S_OK);
        Pipeline pipeline(transform.get());
        pipeline.Feed(stream.Frames(), 4096);
        pipeline.Drain();
        // Two channels of 4-byte containers make 8 bytes per sample frame, whether 28 or 32 of the
        // bits are valid.
        ExpectContinuousTimes(pipeline.outputs, 0, 44100 * 8);
        EXPECT_EQ(ToNative(pipeline.pcm, "native", 4, depth), flac_writer::NativePcm(signal, depth));
    }
}

// --- The app's choice ---

// The property's name as the README gives it to apps.
constexpr const wchar_t* PROPERTY = L"Kestrelvine.OutputFormat";

struct ChoiceCase {
    const char* name;
    const wchar_t* key;  // empty: no property
    const wchar_t* value;
    // false stores the value as something other than a string, which must be ignored like an
    // unknown word.
    bool isString;
    uint32_t depth;
    std::vector<std::string> order;
};

// The chosen kind moves to the front and the others keep the order pcm16, native, float: "float"
// on a 24-bit stream gives float, pcm16, native. Letter case does not matter, but the whole word
// must match, so "floats" changes nothing, nor does a kind that this stream does not offer.
const ChoiceCase CHOICE_CASES[] = {
    {"no_property", L"", L"", true, 24, {"pcm16", "native", "float"}},
    {"float", PROPERTY, L"float", true, 16, {"float", "pcm16"}},
    {"native", PROPERTY, L"native", true, 24, {"native", "pcm16", "float"}},
    {"float_before_native", PROPERTY, L"float", true, 24, {"float", "pcm16", "native"}},
    {"native_not_offered", PROPERTY, L"native", true, 16, {"pcm16", "float"}},
    {"letter_case", PROPERTY, L"Float", true, 16, {"float", "pcm16"}},
    {"pcm16", PROPERTY, L"pcm16", true, 24, {"pcm16", "native", "float"}},
    {"unknown_value", PROPERTY, L"dsd", true, 24, {"pcm16", "native", "float"}},
    {"longer_value", PROPERTY, L"floats", true, 24, {"pcm16", "native", "float"}},
    {"not_a_string", PROPERTY, L"float", false, 24, {"pcm16", "native", "float"}},
    {"other_key", L"Kestrelvine.Output", L"float", true, 24, {"pcm16", "native", "float"}},
};

class OutputChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(OutputChoice, PutsTheChosenOfferFirst) {
    const ChoiceCase& c = GetParam();
    com_ptr<IMFTransform> transform = NewTransform();
    com_ptr<IMediaExtension> extension;
    // The property interface is queried from the transform itself, so what is set through it acts
    // on the same object.
    ASSERT_EQ(transform->QueryInterface(IID_IMediaExtension, extension.put_void()), S_OK);
    com_ptr<test_property_set::PropertySet> properties =
        test_property_set::WithProperty(c.key, c.value, c.isString);
    // S_OK is expected in every case: an unknown or unusable value falls back to the default order
    // and is not reported as an error. The properties are set before the input type, and the
    // offers are read after both.
    EXPECT_EQ(extension->SetProperties(properties.get()), S_OK);
    ASSERT_EQ(
        transform->SetInputType(0, FlacInputType(2, 48000, StreamInfoOf(2, 48000, c.depth)).get(), 0),
        S_OK);
    EXPECT_EQ(OfferOrder(transform.get()), c.order);
    // The first offer is what a pipeline takes.
    ASSERT_EQ(SetOfferedOutputType(transform.get(), 0), S_OK);
    com_ptr<IMFMediaType> current;
    ASSERT_EQ(transform->GetOutputCurrentType(0, current.put()), S_OK);
    EXPECT_EQ(KindOf(current.get()), c.order[0]);
}

INSTANTIATE_TEST_SUITE_P(Properties, OutputChoice, ::testing::ValuesIn(CHOICE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A new input type of another depth ---

struct DepthChangeCase {
    const char* name;
    DWORD offer;  // of the 24-bit stream: 0 16-bit, 1 native, 2 float
    uint32_t newDepth;
    // Whether the output type set for the 24-bit stream is still there once the input type of
    // newDepth has been accepted.
    bool kept;
};

// What counts is the stream's depth, not the container size. Going from 24 to 20 bits releases the
// native type although both depths use 24-bit containers, because the valid bits differ; float is
// released on a change to 16 bits although it has 32-bit containers at either depth.
const DepthChangeCase DEPTH_CHANGE_CASES[] = {
    {"pcm16_kept", 0, 20, true},       {"native_same_depth_kept", 1, 24, true},
    {"native_released", 1, 20, false}, {"float_same_depth_kept", 2, 24, true},
    {"float_released", 2, 16, false},
};

class DepthChange : public ::testing::TestWithParam<DepthChangeCase> {};

TEST_P(DepthChange, ReleasesNativeAndFloatOutputOnly) {
    const DepthChangeCase& c = GetParam();
    com_ptr<IMFTransform> transform = NewTransform();
    ASSERT_EQ(transform->SetInputType(0, FlacInputType(2, 44100, StreamInfoOf(2, 44100, 24)).get(), 0),
              S_OK);
    ASSERT_EQ(SetOfferedOutputType(transform.get(), c.offer), S_OK);
    // The input type is cleared first because a different one is refused while one is set.
    // Clearing alone must not drop the output type, or the kept cases would fail.
    ASSERT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
    ASSERT_EQ(
        transform->SetInputType(0, FlacInputType(2, 44100, StreamInfoOf(2, 44100, c.newDepth)).get(), 0),
        S_OK);
    com_ptr<IMFMediaType> current;
    // A released output type shows as MF_E_TRANSFORM_TYPE_NOT_SET, so the caller has to choose
    // from the new offers before it can go on.
    EXPECT_EQ(transform->GetOutputCurrentType(0, current.put()),
              c.kept ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthChange, ::testing::ValuesIn(DEPTH_CHANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
