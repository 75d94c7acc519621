/*
 * Checks the conversion of wave formats to media types and back. Formats travel as byte vectors,
 * so that a structure and any codec data behind it are passed and compared as one block. Small
 * builders fill in the dependent fields, a table feeds the round trip, and two further tests cover
 * the forced extensible form and the input that is refused.
 */
#include <cstring>
#include <vector>

#include "platform_test_support.h"

namespace {

// clang-format off
DEFINE_GUID(FLAC_SUBFORMAT_ID, 0x666C6163, 0x767A, 0x494D, 0xB4, 0x78, 0xF2, 0x9D, 0x25, 0xDC, 0x90, 0x37);
// clang-format on

std::vector<BYTE> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// Derives the block size and the byte rate so that they cannot disagree with the other fields: 6
// channels of 24 bits make 18 bytes, and at 48000 a second 864000. cbSize stays 0, as plain PCM
// has no extension.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// bits is the size of the container and validBits the part of it in use, so 20 valid bits can sit
// in 24. The block size and byte rate follow from the container.
WAVEFORMATEXTENSIBLE Extensible(WORD channels, DWORD rate, WORD bits, WORD validBits, DWORD mask,
                                REFGUID sub) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format = Pcm(channels, rate, bits);
    // Replaces the PCM tag set by the builder; the real format is then named by SubFormat.
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The bytes that follow the 18 of WAVEFORMATEX: the full extensible structure has 40, and 40 -
    // 18 = 22.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = validBits;
    f.dwChannelMask = mask;
    f.SubFormat = sub;
    return f;
}

struct WaveCase {
    const char* name;
    // The complete input, extension and codec data included; its size is what the conversion is
    // told.
    std::vector<BYTE> format;
    GUID subtype;
    UINT32 channels;
    UINT32 rate;
};
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class WaveFormatRoundTripTest : public PlatformTest, public ::testing::WithParamInterface<WaveCase> {};

// Wave format -> media type -> wave format gives back the same bytes, and the media
// type carries the subtype and the fields a transform reads.
TEST_P(WaveFormatRoundTripTest, ConvertsBothWays) {
    const WaveCase& c = GetParam();
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    // The vector's size is passed and not that of a structure, so that trailing codec data is
    // within the stated bounds.
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(),
                                              reinterpret_cast<const WAVEFORMATEX*>(c.format.data()),
                                              static_cast<UINT32>(c.format.size())),
              S_OK);
    GUID major, subtype;
    UINT32 channels = 0, rate = 0;
    ASSERT_EQ(type->GetMajorType(&major), S_OK);
    EXPECT_EQ(major, MFMediaType_Audio);
    ASSERT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_EQ(subtype, c.subtype);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels), S_OK);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate), S_OK);
    EXPECT_EQ(rate, c.rate);

    WAVEFORMATEX* back = nullptr;
    UINT32 size = 0;
    ASSERT_EQ(
        MFCreateWaveFormatExFromMFMediaType(type.get(), &back, &size, MFWaveFormatExConvertFlag_Normal),
        S_OK);
    // Comparing bytes also covers cbSize, the extension and the codec data, which the attribute
    // checks above do not look at.
    EXPECT_EQ(Bytes(back, size), c.format);
    // The converted format is allocated for the caller, who has to free it with the COM task
    // allocator.
    CoTaskMemFree(back);
}

const WAVEFORMATEX kPcm = Pcm(2, 44100, 16);
// Valid bits differ from the container size here, so a conversion that mixed up the two would not
// give the same bytes back. The mask 0x3F has six bits set, one per channel.
const WAVEFORMATEXTENSIBLE kPcmExtensible = Extensible(6, 48000, 24, 20, 0x3F, KSDATAFORMAT_SUBTYPE_PCM);
const WAVEFORMATEXTENSIBLE kFlac = Extensible(2, 44100, 16, 16, 0x3, FLAC_SUBFORMAT_ID);

std::vector<BYTE> FlacWithCodecData() {
    std::vector<BYTE> bytes = Bytes(&kFlac, sizeof(kFlac));
    const BYTE extra[] = {0xAA, 0xBB, 0xCC};
    bytes.insert(bytes.end(), extra, extra + sizeof(extra));
    // The header is copied out, changed and copied back, so the byte storage is never accessed as
    // if it were a structure.
    WAVEFORMATEX head;
    std::memcpy(&head, bytes.data(), sizeof(head));
    // 22 bytes of extension and 3 of codec data make 25; with the 18 of the header that is 43, the
    // size of the whole vector.
    head.cbSize = 22 + sizeof(extra);
    std::memcpy(bytes.data(), &head, sizeof(head));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFormatRoundTripTest,
    ::testing::Values(
        WaveCase{"Pcm", Bytes(&kPcm, sizeof(kPcm)), MFAudioFormat_PCM, 2, 44100},
        WaveCase{"ExtensiblePcm", Bytes(&kPcmExtensible, sizeof(kPcmExtensible)), MFAudioFormat_PCM, 6,
                 48000},
        WaveCase{"ExtensibleFlac", Bytes(&kFlac, sizeof(kFlac)), FLAC_SUBFORMAT_ID, 2, 44100},
        WaveCase{"ExtensibleFlacWithCodecData", FlacWithCodecData(), FLAC_SUBFORMAT_ID, 2, 44100}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return info.param.name; });

using WaveFormatTest = PlatformTest;

// Starts from the plain form, which has no extension, so the extensible fields checked at the end
// must have been made up from the other attributes.
TEST_F(WaveFormatTest, PlainPcmTypeIsIndependentAndCanBeForcedExtensible) {
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &kPcm, sizeof(kPcm)), S_OK);
    UINT32 independent = 0, blockAlign = 0, bytesPerSecond = 0, bits = 0;
    EXPECT_EQ(type->GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent), S_OK);
    EXPECT_EQ(independent, 1u);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &blockAlign), S_OK);
    EXPECT_EQ(blockAlign, 4u);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytesPerSecond), S_OK);
    EXPECT_EQ(bytesPerSecond, 176400u);
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits), S_OK);
    EXPECT_EQ(bits, 16u);

    WAVEFORMATEX* forced = nullptr;
    UINT32 size = 0;
    ASSERT_EQ(MFCreateWaveFormatExFromMFMediaType(type.get(), &forced, &size,
                                                  MFWaveFormatExConvertFlag_ForceExtensible),
              S_OK);
    // Stops the test on a smaller block, because the copy below reads a full extensible structure
    // from it.
    ASSERT_EQ(size, sizeof(WAVEFORMATEXTENSIBLE));
    WAVEFORMATEXTENSIBLE ext;
    std::memcpy(&ext, forced, sizeof(ext));
    CoTaskMemFree(forced);
    EXPECT_EQ(ext.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(ext.Format.cbSize, 22);
    EXPECT_EQ(ext.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    // Plain PCM states no separate number of valid bits, so the full 16 of the container count as
    // valid.
    EXPECT_EQ(ext.Samples.wValidBitsPerSample, 16);
    EXPECT_EQ(ext.Format.nAvgBytesPerSec, 176400u);
}

TEST_F(WaveFormatTest, RefusesWhatItCannotConvert) {
    com_ptr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &kPcm, sizeof(kPcm)), S_OK);

    // An extension longer than the buffer, or an extensible format without its
    // extension: refused, and the type keeps what it had.
    WAVEFORMATEX lying = kPcm;
    // Claims 18 + 4 = 22 bytes while only 18 are passed.
    lying.cbSize = 4;
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &lying, sizeof(lying)), E_INVALIDARG);
    // Keeps the extensible tag but announces no extension, although the tag calls for 22 more
    // bytes.
    WAVEFORMATEX truncated = kFlac.Format;
    truncated.cbSize = 0;
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &truncated, sizeof(truncated)), E_INVALIDARG);
    // The format itself is good; only the stated size, 15, is too small to hold it.
    EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(type.get(), &kPcm, 15), E_INVALIDARG);
    UINT32 channels = 0;
    // Still 2 after three refusals, so a failed call leaves the earlier attributes in place.
    EXPECT_EQ(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels), S_OK);
    EXPECT_EQ(channels, 2u);

    // A non-null start value shows that a failed conversion sets the output to null.
    WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(1);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    EXPECT_EQ(MFCreateWaveFormatExFromMFMediaType(type.get(), &format, nullptr), E_INVALIDARG);
    EXPECT_EQ(format, nullptr);
    // The audio major type is put back so that the missing subtype is the only reason left for the
    // next refusal.
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->DeleteItem(MF_MT_SUBTYPE);
    EXPECT_EQ(MFCreateWaveFormatExFromMFMediaType(type.get(), &format, nullptr), E_INVALIDARG);
}

}  // namespace
