#include "platform_gaps.h"

#include "import_patch.h"

namespace {

using WaveFormatFromType = HRESULT(WINAPI*)(IMFMediaType*, WAVEFORMATEX**, UINT32*, UINT32);
WaveFormatFromType platformWaveFormatFromType = nullptr;
OriginatedError lastError;

UINT32 Uint32Or(IMFMediaType* type, REFGUID key, UINT32 fallback) {
    UINT32 value = 0;
    return SUCCEEDED(type->GetUINT32(key, &value)) ? value : fallback;
}

HRESULT WINAPI WaveFormatFromTypeStandIn(IMFMediaType* type, WAVEFORMATEX** format, UINT32* size,
                                         UINT32 flags) {
    const HRESULT platform = platformWaveFormatFromType(type, format, size, flags);
    if (platform != E_NOTIMPL) return platform;
    GUID major{}, subtype{};
    // A type that is not audio keeps the platform's E_NOTIMPL, as the audio attributes read below
    // would not describe it.
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio) return platform;
    HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr)) return hr;
    auto* extensible = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (extensible == nullptr) return E_OUTOFMEMORY;
    // Format is the structure's first member, so the pointer handed out is the start of the
    // allocation and the caller can release it with CoTaskMemFree.
    WAVEFORMATEX& wave = extensible->Format;
    wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.nChannels = static_cast<WORD>(Uint32Or(type, MF_MT_AUDIO_NUM_CHANNELS, 0));
    wave.nSamplesPerSec = Uint32Or(type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    wave.nAvgBytesPerSec = Uint32Or(type, MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0);
    wave.nBlockAlign = static_cast<WORD>(Uint32Or(type, MF_MT_AUDIO_BLOCK_ALIGNMENT, 0));
    wave.wBitsPerSample = static_cast<WORD>(Uint32Or(type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0));
    // Counts only the bytes after the WAVEFORMATEX: 40 - 18 = 22.
    wave.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    // Falls back to the container size, so wBitsPerSample has to be filled in first.
    extensible->Samples.wValidBitsPerSample =
        static_cast<WORD>(Uint32Or(type, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, wave.wBitsPerSample));
    extensible->dwChannelMask = Uint32Or(type, MF_MT_AUDIO_CHANNEL_MASK, 0);
    extensible->SubFormat = subtype;
    *format = &wave;
    if (size != nullptr) *size = sizeof(WAVEFORMATEXTENSIBLE);
    return S_OK;
}

BOOL WINAPI OriginateErrorStandIn(HRESULT error, HSTRING message) {
    UINT32 length = 0;
    // A null HSTRING yields an empty string of length 0, and the explicit length keeps embedded
    // nulls.
    const wchar_t* text = WindowsGetStringRawBuffer(message, &length);
    lastError.error = error;
    lastError.message.assign(text, length);
    ++lastError.count;
    return TRUE;
}

BOOL WINAPI OriginateErrorWStandIn(HRESULT error, UINT length, PCWSTR message) {
    lastError.error = error;
    // A length of 0 means a zero-terminated message.
    lastError.message = message == nullptr ? std::wstring()
                        : length != 0      ? std::wstring(message, length)
                                           : message;
    ++lastError.count;
    return TRUE;
}

}  // namespace

bool InstallPlatformStandIns(HMODULE dll) {
    platformWaveFormatFromType = reinterpret_cast<WaveFormatFromType>(
        PatchImport(dll, "mfplat.dll", "MFCreateWaveFormatExFromMFMediaType",
                    reinterpret_cast<void*>(&WaveFormatFromTypeStandIn)));
    // Whichever contract DLL the error functions come from.
    const char* errors = nullptr;
    const bool originate = PatchImport(dll, errors, "RoOriginateError",
                                       reinterpret_cast<void*>(&OriginateErrorStandIn)) != nullptr;
    const bool originateW = PatchImport(dll, errors, "RoOriginateErrorW",
                                        reinterpret_cast<void*>(&OriginateErrorWStandIn)) != nullptr;
    return platformWaveFormatFromType != nullptr && originate && originateW;
}

const OriginatedError& LastOriginatedError() { return lastError; }

void ResetOriginatedErrors() { lastError = OriginatedError{}; }
