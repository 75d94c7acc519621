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

com_ptr<IMFMediaType> FlacInputType(UINT32 channels, UINT32 rate) {
    const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(channels, rate, FLAC_INPUT_SUBFORMAT);
    return TypeFromWaveFormat(format.Format, sizeof format);
}

HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate) {
    com_ptr<IMFMediaType> input = FlacInputType(channels, rate);
    HRESULT hr = transform->SetInputType(0, input.get(), 0);
    if (FAILED(hr)) return hr;
    com_ptr<IMFMediaType> offer;
    hr = transform->GetOutputAvailableType(0, 0, offer.put());
    if (FAILED(hr)) return hr;
    return transform->SetOutputType(0, offer.get(), 0);
}
