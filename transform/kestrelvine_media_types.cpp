// CKestrelvine: stream description, media-type negotiation and the two status queries.
#include <cstring>

#include "kestrelvine.h"
#include "lock_guard.h"
#include "output_clock.h"
#include "type_attributes.h"

namespace {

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

// Windows 10's FLAC subtype: the counts come from the type's attributes, since its wave
// format is a plain WAVEFORMATEX (tag 0xF1AC) that says nothing more.
HRESULT ReadStandardFlacType(IMFMediaType* type, UINT32* channels, UINT32* rate) {
    HRESULT hr = Uint32Or(type, MF_MT_AUDIO_NUM_CHANNELS, 0, channels);
    if (SUCCEEDED(hr)) hr = Uint32Or(type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0, rate);
    return hr;
}

// Our own subtype: a WAVEFORMATEXTENSIBLE whose SubFormat is FLAC_SUBFORMAT; anything
// else leaves the counts 0, which no input type may have.
HRESULT ReadExtensibleFlacType(IMFMediaType* type, UINT32* channels, UINT32* rate) {
    WAVEFORMATEX* format = nullptr;
    UINT32 formatBytes = 0;
    const HRESULT hr = MFCreateWaveFormatExFromMFMediaType(type, &format, &formatBytes,
                                                           MFWaveFormatExConvertFlag_Normal);
    if (FAILED(hr)) return hr;
    WAVEFORMATEXTENSIBLE extensible;
    if (format && formatBytes >= sizeof(extensible) && format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        std::memcpy(&extensible, format, sizeof(extensible));
        if (IsEqualGUID(extensible.SubFormat, FLAC_SUBFORMAT)) {
            *channels = extensible.Format.nChannels;
            *rate = extensible.Format.nSamplesPerSec;
        }
    }
    CoTaskMemFree(format);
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
    if (index >= OUTPUT_KIND_COUNT) return MF_E_NO_MORE_TYPES;
    CriticalSectionGuard guard(stateLock);
    if (!inputType) return MF_E_TRANSFORM_TYPE_NOT_SET;
    const OfferedKinds offers = OffersFor(streamShape, preferredKind);
    if (index >= offers.count) return MF_E_NO_MORE_TYPES;
    return CreateOutputType(FormatOf(offers.kinds[index], streamShape), type);
}

// Reads a proposed input type's shape (its depth comes from STREAMINFO, later).
HRESULT CKestrelvine::CheckInputType(IMFMediaType* type, StreamShape* shape) {
    GUID majorType;
    HRESULT hr = type->GetMajorType(&majorType);
    if (FAILED(hr)) return hr;
    if (!IsEqualGUID(majorType, MFMediaType_Audio)) return MF_E_INVALIDTYPE;
    GUID subtype = GUID_NULL;
    hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr) && !IsAbsentAttribute(hr)) return hr;

    UINT32 channels = 0, rate = 0, mask = 0;
    hr = IsEqualGUID(subtype, MFAudioFormat_FLAC) ? ReadStandardFlacType(type, &channels, &rate)
                                                  : ReadExtensibleFlacType(type, &channels, &rate);
    // The source sets the mask from the file's Vorbis comment; 0 is no mask.
    if (SUCCEEDED(hr)) hr = Uint32Or(type, MF_MT_AUDIO_CHANNEL_MASK, 0, &mask);
    if (FAILED(hr)) return hr;
    if (channels < MIN_CHANNELS || channels > MAX_INPUT_CHANNELS || rate < MIN_SAMPLE_RATE ||
        rate > MAX_SAMPLE_RATE)
        return MF_E_INVALIDTYPE;
    *shape = StreamShape{channels, rate, 0, mask};
    return S_OK;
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
    if (IsAbsentAttribute(hr)) return S_OK;
    if (FAILED(hr)) return hr;
    ReadStreamInfoBlob(blob, size, info);
    CoTaskMemFree(blob);
    return S_OK;
}

// A proposed output type is accepted when it has the format of one of the offers.
HRESULT CKestrelvine::CheckOutputType(IMFMediaType* type, OutputFormat* format) {
    if (!inputType) return MF_E_TRANSFORM_TYPE_NOT_SET;
    const OfferedKinds offers = OffersFor(streamShape, preferredKind);
    for (uint32_t i = 0; i < offers.count; ++i) {
        const OutputFormat offered = FormatOf(offers.kinds[i], streamShape);
        bool matches = false;
        const HRESULT hr = TypeHasFormat(type, offered, &matches);
        if (FAILED(hr)) return hr;
        if (matches) {
            *format = offered;
            return S_OK;
        }
    }
    return MF_E_INVALIDTYPE;
}

// The engine writes the output type's format, and checks frames against its shape.
void CKestrelvine::ConfigureDecoder() {
    if (!decoder || !outputType) return;
    FrameDecoderSetPcmFormat(decoder, EnginePcmFormat(outputFormat.kind));
    FrameDecoderSetOutputShape(decoder, outputFormat.channels, outputFormat.sampleRate,
                               outputFormat.sourceBits);
}

STDMETHODIMP CKestrelvine::SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    if (inputBuffer) return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    if (type && inputType) {
        // Once set, the input type may only be set again to an equal type; nothing changes.
        DWORD equalFlags = 0;
        if (inputType->IsEqual(type, &equalFlags) != S_OK) return MF_E_INVALIDTYPE;
        if (!(flags & MFT_SET_TYPE_TEST_ONLY)) inputType = type;
        return S_OK;
    }
    StreamShape shape = {0, 0, 0, 0};
    StreamInfoFields info = {0, 0, 0, 0};
    if (type) {
        HRESULT hr = CheckInputType(type, &shape);
        if (SUCCEEDED(hr)) hr = ReadStreamInfo(type, &info);
        if (FAILED(hr)) return hr;
        shape.bitsPerSample = info.bitsPerSample;
    }
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    inputType = type;
    streamInfo = info;
    if (decoder) FrameDecoderSetStreamInfo(decoder, streamInfo.sampleRate, streamInfo.bitsPerSample);
    if (!type) return S_OK;
    inputShape = streamShape = shape;
    // An output type of another format than this input's is not kept: the client sets a
    // new one from the new offers (the same format again keeps it).
    if (outputType && !SameFormat(outputFormat, FormatOf(outputFormat.kind, streamShape)))
        outputType.reset();
    return S_OK;
}

STDMETHODIMP CKestrelvine::SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CriticalSectionGuard guard(stateLock);
    OutputFormat format = outputFormat;
    if (type) {
        HRESULT hr = CheckOutputType(type, &format);
        if (FAILED(hr)) return hr;
    }
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    outputType = type;
    // The time base and the engine follow the type actually set.
    outputFormat = format;
    timePerByte = TimePerByte(outputFormat.bytesPerSecond);
    ConfigureDecoder();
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
    *flags = inputBuffer || draining ? 0 : MFT_INPUT_STATUS_ACCEPT_DATA;
    return S_OK;
}

STDMETHODIMP CKestrelvine::GetOutputStatus(DWORD* flags) {
    if (!flags) return E_POINTER;
    CriticalSectionGuard guard(stateLock);
    *flags = HasOutputReady() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
    return S_OK;
}
