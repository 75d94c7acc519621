/*
 * Wraps an IMFByteStream and mirrors its position, so that SeekTo can skip a move that changes
 * nothing. Read and SeekTo need a successful Attach first. A failed read or seek marks the
 * position unknown, so a later SeekTo to a real offset is not skipped.
 */
#include "byte_stream_reader.h"

HRESULT ByteStreamReader::Attach(IMFByteStream* attached) {
    if (attached == nullptr) return E_POINTER;
    DWORD attachedCapabilities = 0;
    QWORD attachedLength = 0;
    QWORD attachedPosition = 0;
    HRESULT hr = attached->GetCapabilities(&attachedCapabilities);
    if (SUCCEEDED(hr)) hr = attached->GetLength(&attachedLength);
    if (SUCCEEDED(hr)) hr = attached->GetCurrentPosition(&attachedPosition);
    if (FAILED(hr)) return hr;
    // Stored only after all three queries succeed, so a failed Attach leaves the reader unchanged.
    stream = attached;
    capabilities = attachedCapabilities;
    length = attachedLength;
    position = attachedPosition;
    return S_OK;
}

HRESULT ByteStreamReader::Read(uint8_t* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    if (!stream) return E_UNEXPECTED;
    while (*read < size) {
        ULONG got = 0;
        // For size 100 and a first read of 60, the second asks for 40 at buffer + 60.
        const HRESULT hr = stream->Read(buffer + *read, size - *read, &got);
        if (FAILED(hr)) {
            position = BYTE_STREAM_LENGTH_UNKNOWN;
            return hr;
        }
        // The end; a stream that claims more than it was asked for ends here too.
        if (got == 0 || got > size - *read) break;
        *read += got;
        position += got;
    }
    return S_OK;
}

HRESULT ByteStreamReader::SeekTo(uint64_t offset) {
    if (!stream) return E_UNEXPECTED;
    if (offset == position) return S_OK;
    if (!Seekable()) return MF_E_BYTESTREAM_NOT_SEEKABLE;
    const HRESULT hr = stream->SetCurrentPosition(offset);
    position = SUCCEEDED(hr) ? offset : BYTE_STREAM_LENGTH_UNKNOWN;
    return hr;
}
