// Conversions between wave formats and audio media types. A wave format's tag maps to
// the subtype {tag-0000-0010-8000-00AA00389B71}; an extensible format's SubFormat is
// the subtype itself, so a subtype outside that family can only be written back as
// WAVE_FORMAT_EXTENSIBLE.
#include <cstring>

#include "attribute_store.h"

namespace platform {
namespace {

constexpr UINT32 kWaveFormatBytes = sizeof(WAVEFORMATEX);
constexpr UINT32 kExtensibleBytes = sizeof(WAVEFORMATEXTENSIBLE);
// 40 - 18 = 22 bytes: the Samples union, the channel mask and SubFormat.
constexpr UINT32 kExtensibleExtra = kExtensibleBytes - kWaveFormatBytes;
// The oldest PCM record (PCMWAVEFORMAT) has no cbSize field.
constexpr UINT32 kPcmWaveFormatBytes = 16;

// Replaces only Data1 of the base identifier: tag 1 gives {00000001-0000-0010-8000-00AA00389B71},
// which is PCM.
GUID SubtypeOfTag(WORD tag) {
    GUID subtype = MFAudioFormat_Base;
    subtype.Data1 = tag;
    return subtype;
}

// Compares everything but Data1 with the base, then requires Data1 to fit 16 bits, so that a later
// cast to WORD loses nothing.
bool IsTagSubtype(REFGUID subtype) {
    GUID base = subtype;
    base.Data1 = 0;
    return base == MFAudioFormat_Base && subtype.Data1 <= 0xFFFFu;
}

bool IsPcmLike(REFGUID subtype) {
    return subtype == MFAudioFormat_PCM || subtype == MFAudioFormat_Float;
}

// Gives the fallback whenever the read fails, so a missing item needs no separate handling by the
// callers.
UINT32 ValueOr(const AttributeStore& store, REFGUID key, UINT32 fallback) {
    UINT32 value = fallback;
    return SUCCEEDED(store.GetUINT32(key, &value)) ? value : fallback;
}

bool Has(const AttributeStore& store, REFGUID key) { return SUCCEEDED(store.GetItem(key, nullptr)); }

// Replaces the contents of type with the items for one wave format. The extension is what follows
// the 18-byte header. For an extensible format its first 22 bytes are fields and the rest is user
// data: 34 extension bytes leave 12 of user data. For other formats all of it is user data.
HRESULT FillFromWaveFormat(AttributeStore& type, const WAVEFORMATEX& format, const BYTE* extension,
                           UINT32 extensionBytes) {
    const bool extensible = format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    WAVEFORMATEXTENSIBLE ext{};
    GUID subtype = SubtypeOfTag(format.wFormatTag);
    const BYTE* userData = extension;
    UINT32 userBytes = extensionBytes;
    if (extensible) {
        // Must come before the copy below, which reads 22 bytes from the extension.
        if (extensionBytes < kExtensibleExtra) return E_INVALIDARG;
        // The header and the extension come from separate places, so the full record is put
        // together in a local, which also avoids unaligned reads from the caller's buffer.
        std::memcpy(&ext.Format, &format, kWaveFormatBytes);
        std::memcpy(reinterpret_cast<BYTE*>(&ext) + kWaveFormatBytes, extension, kExtensibleExtra);
        subtype = ext.SubFormat;
        userData = extension + kExtensibleExtra;
        userBytes = extensionBytes - kExtensibleExtra;
    }

    type.DeleteAllItems();
    HRESULT hr = type.SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type.SetGUID(MF_MT_SUBTYPE, subtype);
    if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, format.nChannels);
    if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, format.nSamplesPerSec);
    if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, format.nAvgBytesPerSec);
    if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, format.nBlockAlign);
    // Zero is left out instead of stored; MakeWaveFormat reads a missing item as 0, so the value
    // still survives a round trip.
    if (SUCCEEDED(hr) && format.wBitsPerSample != 0) {
        hr = type.SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, format.wBitsPerSample);
    }
    if (SUCCEEDED(hr) && IsPcmLike(subtype)) hr = type.SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    if (SUCCEEDED(hr) && extensible) {
        // The Samples union holds valid bits for PCM and samples per block otherwise.
        const WORD samples = ext.Samples.wValidBitsPerSample;
        // Zero is left out here too. On the way back, PCM then takes its container bits as valid
        // bits, and other formats get 0.
        if (samples != 0) {
            hr = type.SetUINT32(
                IsPcmLike(subtype) ? MF_MT_AUDIO_VALID_BITS_PER_SAMPLE : MF_MT_AUDIO_SAMPLES_PER_BLOCK,
                samples);
        }
        // Stored even when 0, because the mere presence of a mask makes NeedsExtensible choose the
        // extensible form again for PCM.
        if (SUCCEEDED(hr)) hr = type.SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, ext.dwChannelMask);
    }
    if (SUCCEEDED(hr) && userBytes != 0) hr = type.SetBlob(MF_MT_USER_DATA, userData, userBytes);
    return hr;
}

// PCM needs the extensible form beyond two channels or 16 bits, with a channel mask,
// or with fewer valid bits than container bits, unless the type prefers the plain form.
bool NeedsExtensible(const AttributeStore& type, REFGUID subtype, UINT32 flags) {
    // A subtype without a tag cannot be written in the plain form, so this test comes before the
    // type's own preference.
    if ((flags & MFWaveFormatExConvertFlag_ForceExtensible) != 0 || !IsTagSubtype(subtype)) return true;
    if (!IsPcmLike(subtype) || ValueOr(type, MF_MT_AUDIO_PREFER_WAVEFORMATEX, 0) != 0) return false;
    const UINT32 bits = ValueOr(type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0);
    // Missing valid bits count as equal to the container bits, so they do not force the longer
    // form.
    const UINT32 validBits = ValueOr(type, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, bits);
    // Stereo 16-bit PCM without a mask stays plain; 12 valid bits in a 16-bit container, 24-bit
    // samples or six channels go extensible.
    return ValueOr(type, MF_MT_AUDIO_NUM_CHANNELS, 0) > 2 || bits > 16 || validBits != bits ||
           Has(type, MF_MT_AUDIO_CHANNEL_MASK);
}

// Chooses the form, fills a header on the stack, then copies it and the user data into one task
// memory block. The outputs are written only on success, and the caller then owns the block and
// frees it with CoTaskMemFree.
HRESULT MakeWaveFormat(const AttributeStore& type, UINT32 flags, WAVEFORMATEX** result,
                       UINT32* resultBytes) {
    GUID major, subtype;
    if (FAILED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio)
        return E_INVALIDARG;
    if (FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype))) return E_INVALIDARG;

    UINT32 userBytes = 0;
    // A type without user data is normal, so this failure only means that nothing follows the
    // header.
    if (FAILED(type.GetBlobSize(MF_MT_USER_DATA, &userBytes))) userBytes = 0;
    const bool extensible = NeedsExtensible(type, subtype, flags);
    const UINT32 headerBytes = extensible ? kExtensibleBytes : kWaveFormatBytes;
    // The limit is 65535 bytes of user data in the plain form and 65535 - 22 = 65513 in the
    // extensible form. Testing before the addition also keeps totalBytes from wrapping.
    if (userBytes > 0xFFFFu - (headerBytes - kWaveFormatBytes))
        return E_INVALIDARG;  // cbSize is 16 bits
    const UINT32 totalBytes = headerBytes + userBytes;

    WAVEFORMATEXTENSIBLE head{};
    WAVEFORMATEX& format = head.Format;
    format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : static_cast<WORD>(subtype.Data1);
    format.nChannels = static_cast<WORD>(ValueOr(type, MF_MT_AUDIO_NUM_CHANNELS, 0));
    format.nSamplesPerSec = ValueOr(type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    format.nAvgBytesPerSec = ValueOr(type, MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0);
    format.nBlockAlign = static_cast<WORD>(ValueOr(type, MF_MT_AUDIO_BLOCK_ALIGNMENT, 0));
    format.wBitsPerSample = static_cast<WORD>(ValueOr(type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0));
    // Counts all that follows the first 18 bytes: an extensible format with 12 bytes of user data
    // gets 22 + 12 = 34.
    format.cbSize = static_cast<WORD>(totalBytes - kWaveFormatBytes);
    if (extensible) {
        // Writing through one union member is enough, since samples per block occupies the same
        // two bytes.
        head.Samples.wValidBitsPerSample = static_cast<WORD>(
            IsPcmLike(subtype) ? ValueOr(type, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, format.wBitsPerSample)
                               : ValueOr(type, MF_MT_AUDIO_SAMPLES_PER_BLOCK, 0));
        head.dwChannelMask = ValueOr(type, MF_MT_AUDIO_CHANNEL_MASK, 0);
        head.SubFormat = subtype;
    }

    auto* block = static_cast<BYTE*>(TaskAllocate(totalBytes));
    if (block == nullptr) return E_OUTOFMEMORY;
    // In the plain form this copies only the leading WAVEFORMATEX of head.
    std::memcpy(block, &head, headerBytes);
    // The size was read from the same store, so the blob exactly fills the rest of the block.
    if (userBytes != 0) type.GetBlob(MF_MT_USER_DATA, block + headerBytes, userBytes, nullptr);
    *result = reinterpret_cast<WAVEFORMATEX*>(block);
    if (resultBytes != nullptr) *resultBytes = totalBytes;
    return S_OK;
}

}  // namespace
}  // namespace platform

HRESULT MFInitMediaTypeFromWaveFormatEx(IMFMediaType* pMFType, const WAVEFORMATEX* pWaveFormat,
                                        UINT32 cbBufSize) {
    if (pMFType == nullptr || pWaveFormat == nullptr) return E_POINTER;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFInitMediaTypeFromWaveFormatEx);
    if (FAILED(fault)) return fault;
    if (cbBufSize < platform::kPcmWaveFormatBytes) return E_INVALIDARG;

    // Starts zeroed and receives at most 18 bytes, so that a 16-byte record is not read past its
    // end.
    WAVEFORMATEX format{};
    std::memcpy(&format, pWaveFormat,
                cbBufSize < platform::kWaveFormatBytes ? cbBufSize : platform::kWaveFormatBytes);
    if (cbBufSize < platform::kWaveFormatBytes) {
        // Only PCM may omit cbSize, as other formats may need the extension that it measures.
        if (format.wFormatTag != WAVE_FORMAT_PCM) return E_INVALIDARG;
        format.cbSize = 0;
    } else if (format.cbSize > cbBufSize - platform::kWaveFormatBytes) {
        // The subtraction cannot wrap, because this branch has at least 18 bytes. A 40-byte buffer
        // allows a cbSize of up to 22.
        return E_INVALIDARG;
    }
    const BYTE* extension = reinterpret_cast<const BYTE*>(pWaveFormat) + platform::kWaveFormatBytes;

    // Build the new contents aside, so that a refused format leaves the type as it was.
    platform::AttributeStore filled;
    HRESULT hr = platform::FillFromWaveFormat(filled, format, extension, format.cbSize);
    if (FAILED(hr)) return hr;
    // The layer's own types take the new contents store to store; other implementations receive
    // them through the interface.
    if (platform::AttributeStore* native = platform::AttributeStore::Of(pMFType))
        return native->CopyFrom(filled);
    return filled.CopyAllItems(pMFType);
}

HRESULT MFCreateWaveFormatExFromMFMediaType(IMFMediaType* pMFType, WAVEFORMATEX** ppWF, UINT32* pcbSize,
                                            UINT32 Flags) {
    if (pMFType == nullptr || ppWF == nullptr) return E_POINTER;
    *ppWF = nullptr;
    // Both outputs are cleared before the remaining checks, so a later failure leaves null and 0
    // behind.
    if (pcbSize != nullptr) *pcbSize = 0;
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateWaveFormatExFromMFMediaType);
    if (FAILED(fault)) return fault;
    // The conversion reads many items, some of them twice; a private copy keeps them consistent if
    // the type changes meanwhile.
    platform::AttributeStore snapshot;
    const HRESULT hr = snapshot.CopyFrom(pMFType);
    if (FAILED(hr)) return hr;
    return platform::MakeWaveFormat(snapshot, Flags, ppWF, pcbSize);
}
