#include "media_types.h"

#include "component.h"
#include "harness.h"

ComPtr<IMFMediaType> TypeFromWaveFormat(const WAVEFORMATEX& format, UINT32 size) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Receive())) ||
        FAILED(MFInitMediaTypeFromWaveFormatEx(type.Get(), &format, size))) {
        harness::Fatal("cannot make a media type from a wave format");
    }
    return type;
}

WAVEFORMATEXTENSIBLE ExtensibleFormat(UINT32 channels, UINT32 rate, const GUID& subFormat) {
    return InputWaveFormat(channels, rate, subFormat);
}

ComPtr<IMFMediaType> FlacInputType(UINT32 channels, UINT32 rate) {
    const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(channels, rate, FLAC_INPUT_SUBFORMAT);
    return TypeFromWaveFormat(format.Format, sizeof format);
}

HRESULT NegotiateFlac(IMFTransform* transform, UINT32 channels, UINT32 rate) {
    ComPtr<IMFMediaType> input = FlacInputType(channels, rate);
    HRESULT hr = transform->SetInputType(0, input.Get(), 0);
    if (FAILED(hr)) return hr;
    ComPtr<IMFMediaType> offer;
    hr = transform->GetOutputAvailableType(0, 0, offer.Receive());
    if (FAILED(hr)) return hr;
    return transform->SetOutputType(0, offer.Get(), 0);
}
