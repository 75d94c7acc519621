// CKestrelvine: stream description, media-type negotiation and the two status queries.
#include <cstring>

#include "kestrelvine.h"
#include "lock_guard.h"
#include "output_clock.h"

namespace {

// The offer is made from the plain wave format, without extension.
constexpr UINT32 PLAIN_WAVE_FORMAT_BYTES = 18;
static_assert(sizeof(WAVEFORMATEX) == PLAIN_WAVE_FORMAT_BYTES, "WAVEFORMATEX is packed");

// Input types the transform takes: durations stay finite and the byte rate fits 32 bits.
constexpr WORD MIN_CHANNELS = 1;
constexpr WORD MAX_INPUT_CHANNELS = 8;
constexpr DWORD MIN_SAMPLE_RATE = 1;
constexpr DWORD MAX_SAMPLE_RATE = 1048575;

HRESULT CurrentType(const com_ptr<IMFMediaType>& current, IMFMediaType** type) {
    if (!current) return MF_E_TRANSFORM_TYPE_NOT_SET;
    current.copy_to(type);
    return S_OK;
}

}  // namespace

STDMETHODIMP CKestrelvine::GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum,
                                           DWORD* outputMinimum, DWORD* outputMaximum) {
    if (!inputMinimum || !inputMaximum || !outputMinimum || !outputMaximum) return E_POINTER;
    *inputMinimum = *inputMaximum = *outputMinimum = *outputMaximum = 1;
    return S_OK;
}

STDMETHODIMP CKestrelvine::GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) {
    if (!inputStreams || !outputStreams) return E_POINTER;
    *inputStreams = *outputStreams = 1;
    return S_OK;
}

// The stream identifiers are the fixed 0.
STDMETHODIMP CKestrelvine::GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::SetOutputBounds(LONGLONG, LONGLONG) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::GetAttributes(IMFAttributes**) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::GetInputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::GetOutputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::DeleteInputStream(DWORD) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::AddInputStreams(DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP CKestrelvine::ProcessEvent(DWORD, IMFMediaEvent*) { return E_NOTIMPL; }

STDMETHODIMP CKestrelvine::GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) {
    if (!info) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    CriticalSectionGuard guard(stateLock);
    info->hnsMaxLatency = 0;
    info->dwFlags = 0;
    info->cbSize = 1;
    info->cbMaxLookahead = 0;
    info->cbAlignment = 1;
    return S_OK;
}

STDMETHODIMP CKestrelvine::GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) {
    if (!info) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    CriticalSectionGuard guard(stateLock);
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES;
    info->cbSize = outputType ? STREAM_BUFFER_BYTES : 0;
    info->cbAlignment = outputType ? 1 : 0;
    return S_OK;
}

// The transform proposes no input type of its own.
STDMETHODIMP CKestrelvine::GetInputAvailableType(DWORD, DWORD, IMFMediaType**) {
    return MF_E_NO_MORE_TYPES;
}

STDMETHODIMP CKestrelvine::GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) {
    if (!type) return E_INVALIDARG;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (index != 0) return MF_E_NO_MORE_TYPES;
    CriticalSectionGuard guard(stateLock);
    if (!inputType) return MF_E_TRANSFORM_TYPE_NOT_SET;

    com_ptr<IMFMediaType> offer;
    HRESULT hr = MFCreateMediaType(offer.put());
    if (FAILED(hr)) return hr;

    outputFormat.nBlockAlign =
        static_cast<WORD>(outputFormat.nChannels * outputFormat.wBitsPerSample / 8);
    outputFormat.nAvgBytesPerSec =
        static_cast<DWORD>(outputFormat.nSamplesPerSec) * outputFormat.nBlockAlign;
    timePerByte = TimePerByte(outputFormat.nAvgBytesPerSec);

    hr = MFInitMediaTypeFromWaveFormatEx(offer.get(), &outputFormat, PLAIN_WAVE_FORMAT_BYTES);
    if (SUCCEEDED(hr)) hr = offer->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    if (FAILED(hr)) return hr;
    *type = offer.detach();
    return S_OK;
}

HRESULT CKestrelvine::CheckInputType(IMFMediaType* type) {
    if (inputType) {
        // Once set, the input type may only be set again to an equal type.
        DWORD equalFlags = 0;
        return inputType->IsEqual(type, &equalFlags) == S_OK ? S_OK : MF_E_INVALIDTYPE;
    }

    GUID majorType;
    HRESULT hr = type->GetMajorType(&majorType);
    if (FAILED(hr)) return hr;
    if (!IsEqualGUID(majorType, MFMediaType_Audio)) return MF_E_INVALIDTYPE;

    WAVEFORMATEX* format = nullptr;
    UINT32 formatBytes = 0;
    hr = MFCreateWaveFormatExFromMFMediaType(type, &format, &formatBytes,
                                             MFWaveFormatExConvertFlag_Normal);
    if (FAILED(hr)) return hr;

    hr = MF_E_INVALIDTYPE;
    WAVEFORMATEXTENSIBLE extensible;
    if (format && formatBytes >= sizeof(extensible) && format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        std::memcpy(&extensible, format, sizeof(extensible));
        const WORD channels = extensible.Format.nChannels;
        const DWORD rate = extensible.Format.nSamplesPerSec;
        if (IsEqualGUID(extensible.SubFormat, FLAC_SUBFORMAT) && channels >= MIN_CHANNELS &&
            channels <= MAX_INPUT_CHANNELS && rate >= MIN_SAMPLE_RATE && rate <= MAX_SAMPLE_RATE) {
            outputFormat.nChannels = channels;
            outputFormat.nSamplesPerSec = rate;
            hr = S_OK;
        }
    }
    CoTaskMemFree(format);
    return hr;
}

// STREAMINFO in the input type's MF_MT_USER_DATA gives the frames that defer to it their
// rate and depth, and the largest frame to gather. A type without it (or with something
// else there) leaves them unknown; MF_MT_AUDIO_BITS_PER_SAMPLE is not read, since hosts
// write 16 there whatever the stream holds.
HRESULT CKestrelvine::ReadStreamInfo(IMFMediaType* type, StreamInfoFields* info) {
    *info = StreamInfoFields{0, 0, 0, 0};
    UINT8* blob = nullptr;
    UINT32 size = 0;
    const HRESULT hr = type->GetAllocatedBlob(MF_MT_USER_DATA, &blob, &size);
    if (hr == MF_E_ATTRIBUTENOTFOUND || hr == MF_E_INVALIDTYPE) return S_OK;
    if (FAILED(hr)) return hr;
    ReadStreamInfoBlob(blob, size, info);
    CoTaskMemFree(blob);
    return S_OK;
}

HRESULT CKestrelvine::CheckOutputType(IMFMediaType* type) {
    if (!inputType) return MF_E_TRANSFORM_TYPE_NOT_SET;
    com_ptr<IMFMediaType> offer;
    // Through the object's own face: recomputes the output format for the current input.
    HRESULT hr = static_cast<IMFTransform*>(this)->GetOutputAvailableType(0, 0, offer.put());
    if (FAILED(hr)) return hr;
    BOOL matches = FALSE;
    hr = offer->Compare(type, MF_ATTRIBUTES_MATCH_OUR_ITEMS, &matches);
    offer.reset();
    if (FAILED(hr)) return hr;
    return matches ? S_OK : MF_E_INVALIDTYPE;
}

STDMETHODIMP CKestrelvine::SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    if (inputBuffer) return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    StreamInfoFields info = {0, 0, 0, 0};
    if (type) {
        HRESULT hr = CheckInputType(type);
        if (SUCCEEDED(hr)) hr = ReadStreamInfo(type, &info);
        if (FAILED(hr)) return hr;
    }
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    inputType = type;
    streamInfo = info;
    if (decoder) FrameDecoderSetStreamInfo(decoder, streamInfo.sampleRate, streamInfo.bitsPerSample);
    return S_OK;
}

STDMETHODIMP CKestrelvine::SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    if (type) {
        HRESULT hr = CheckOutputType(type);
        if (FAILED(hr)) return hr;
    }
    if (!(flags & MFT_SET_TYPE_TEST_ONLY)) outputType = type;
    return S_OK;
}

STDMETHODIMP CKestrelvine::GetInputCurrentType(DWORD stream, IMFMediaType** type) {
    if (!type) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    CriticalSectionGuard guard(stateLock);
    return CurrentType(inputType, type);
}

STDMETHODIMP CKestrelvine::GetOutputCurrentType(DWORD stream, IMFMediaType** type) {
    if (!type) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    CriticalSectionGuard guard(stateLock);
    return CurrentType(outputType, type);
}

STDMETHODIMP CKestrelvine::GetInputStatus(DWORD stream, DWORD* flags) {
    if (!flags) return E_POINTER;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    CriticalSectionGuard guard(stateLock);
    *flags = inputBuffer ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
    return S_OK;
}

STDMETHODIMP CKestrelvine::GetOutputStatus(DWORD* flags) {
    if (!flags) return E_POINTER;
    CriticalSectionGuard guard(stateLock);
    *flags = HasOutputReady() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
    return S_OK;
}
