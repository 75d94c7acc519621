#include "byte_stream_container_reader.h"

#include <cstring>

namespace {

// What the container may read again behind its furthest byte, and one read more: a
// fill reads whole pieces of CONTAINER_READ_BYTES, which may run ahead of what the
// container has asked for.
constexpr uint32_t HISTORY_BYTES = CONTAINER_LOOKBACK_BYTES + CONTAINER_READ_BYTES;

}  // namespace

ByteStreamContainerReader::~ByteStreamContainerReader() {
    if (history != nullptr) HeapFree(GetProcessHeap(), 0, history);
}

HRESULT ByteStreamContainerReader::Attach(const ByteStreamReader& reader) {
    stream = reader;
    base = reader.Position();
    if (stream.Seekable()) return S_OK;
    history = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, HISTORY_BYTES));
    if (history == nullptr) return E_OUTOFMEMORY;
    historyCapacity = HISTORY_BYTES;
    return S_OK;
}

int ByteStreamContainerReader::Fail(HRESULT hr) {
    failure = hr;
    return CONTAINER_READ_ERROR;
}

bool ByteStreamContainerReader::Size(uint64_t* size) {
    if (stream.Length() != BYTE_STREAM_LENGTH_UNKNOWN) {
        *size = stream.Length() > base ? stream.Length() - base : 0;
        return true;
    }
    // A forward-only stream learns its size at its end.
    *size = historyEnd;
    return !stream.Seekable() && ended;
}

int ByteStreamContainerReader::FillHistory(uint64_t until) {
    while (!ended && historyEnd < until) {
        const uint32_t at = static_cast<uint32_t>(historyEnd % historyCapacity);
        const uint32_t room = historyCapacity - at;
        const uint32_t size = room < CONTAINER_READ_BYTES ? room : CONTAINER_READ_BYTES;
        uint32_t read = 0;
        const HRESULT hr = stream.Read(history + at, size, &read);
        if (FAILED(hr)) return Fail(hr);
        if (read < size) ended = true;
        historyEnd += read;
        historyHeld = historyCapacity - historyHeld < read ? historyCapacity : historyHeld + read;
    }
    return CONTAINER_OK;
}

int ByteStreamContainerReader::ReadAt(uint64_t offset, uint8_t* destination, uint32_t size,
                                      uint32_t* got) {
    *got = 0;
    if (stream.Seekable()) {
        if (offset > UINT64_MAX - base) return CONTAINER_OK;
        const HRESULT hr = stream.ReadAt(base + offset, destination, size, got);
        return FAILED(hr) ? Fail(hr) : CONTAINER_OK;
    }
    // Further back than the container ever looks: the history has let it go.
    if (offset < historyEnd - historyHeld) return Fail(MF_E_BYTESTREAM_NOT_SEEKABLE);
    const uint64_t until = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    const int result = FillHistory(until);
    if (result != CONTAINER_OK) return result;
    if (offset >= historyEnd) return CONTAINER_OK;
    const uint64_t present = historyEnd - offset;
    uint32_t count = present < size ? static_cast<uint32_t>(present) : size;
    *got = count;
    // The ring's bytes from offset on, in at most two parts.
    uint32_t from = static_cast<uint32_t>(offset % historyCapacity);
    while (count != 0) {
        const uint32_t part = historyCapacity - from < count ? historyCapacity - from : count;
        std::memcpy(destination, history + from, part);
        destination += part;
        count -= part;
        from = 0;
    }
    return CONTAINER_OK;
}
