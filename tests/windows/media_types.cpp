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
    const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(channels, rate, FLAC_INPUT_SUBFORMAT);
    com_ptr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) ||
        FAILED(InitInputMediaType(type.get(), format, streamInfo.data(),
                                  static_cast<uint32_t>(streamInfo.size())))) {
        harness::Fatal("cannot make the FLAC input type");
    }
    return type;
}

HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate,
                      const std::vector<uint8_t>& streamInfo) {
    com_ptr<IMFMediaType> input = FlacInputType(channels, rate, streamInfo);
    HRESULT hr = transform->SetInputType(0, input.get(), 0);
    if (FAILED(hr)) return hr;
    com_ptr<IMFMediaType> offer;
    hr = transform->GetOutputAvailableType(0, 0, offer.put());
    if (FAILED(hr)) return hr;
    return transform->SetOutputType(0, offer.get(), 0);
}
