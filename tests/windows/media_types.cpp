/*
 * Makes the audio media types the tests feed to a transform, either by converting a wave format or
 * by setting attributes one at a time. A failure while building a type goes to harness::Fatal,
 * whereas NegotiateFlac hands its HRESULT back so that the caller can judge it. The STREAMINFO
 * bytes from StreamInfoOf can be passed to either FLAC input function.
 */
#include "media_types.h"

#include "component.h"
#include "harness.h"

com_ptr<IMFMediaType> TypeFromWaveFormat(const WAVEFORMATEX& format, UINT32 size) {
    com_ptr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) ||
        FAILED(MFInitMediaTypeFromWaveFormatEx(type.get(), &format, size))) {
        harness::Fatal("cannot make a media type from a wave format");
    }
    return type;
}

WAVEFORMATEXTENSIBLE ExtensibleFormat(UINT32 channels, UINT32 rate, const GUID& subFormat) {
    return InputWaveFormat(channels, rate, subFormat);
}

com_ptr<IMFMediaType> FlacInputType(UINT32 channels, UINT32 rate,
                                    const std::vector<uint8_t>& streamInfo) {
    const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(channels, rate, FLAC_SUBFORMAT);
    com_ptr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) ||
        FAILED(InitInputMediaType(type.get(), format, streamInfo.data(),
                                  static_cast<uint32_t>(streamInfo.size())))) {
        harness::Fatal("cannot make the FLAC input type");
    }
    return type;
}

std::vector<uint8_t> StreamInfoOf(UINT32 channels, UINT32 rate, UINT32 bits) {
    std::vector<uint8_t> block(34, 0);
    block[0] = block[2] = 0x10;  // minimum and maximum block size 4096
    // From the top bit down: 20 bits of rate, 3 of channels minus one, 5 of depth minus one, and
    // 36 left at zero. Both counts must be at least 1, because 0 would wrap and spill over the
    // rate.
    const uint64_t packed =
        (uint64_t{rate} << 44) | (uint64_t{channels - 1} << 41) | (uint64_t{bits - 1} << 36);
    // Stores the high byte first: 44100 Hz, 2 channels and 16 bits give 0A C4 42 F0, then four
    // zero bytes.
    for (int b = 0; b < 8; ++b) block[10 + b] = static_cast<uint8_t>(packed >> (56 - 8 * b));
    return block;
}

com_ptr<IMFMediaType> StandardFlacInputType(UINT32 channels, UINT32 rate,
                                            const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) ||
        FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_FLAC)) ||
        FAILED(type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels)) ||
        FAILED(type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate)) ||
        FAILED(
            type->SetBlob(MF_MT_USER_DATA, streamInfo.data(), static_cast<UINT32>(streamInfo.size())))) {
        harness::Fatal("cannot make the standard FLAC input type");
    }
    return type;
}

HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate,
                      const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFMediaType> input = FlacInputType(channels, rate, streamInfo);
    HRESULT hr = transform->SetInputType(0, input.get(), 0);
    // The offer is asked for only after the input type is accepted; a later failure leaves that
    // input type set.
    if (FAILED(hr)) return hr;
    com_ptr<IMFMediaType> offer;
    hr = transform->GetOutputAvailableType(0, 0, offer.put());
    if (FAILED(hr)) return hr;
    return transform->SetOutputType(0, offer.get(), 0);
}
