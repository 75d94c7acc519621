// The container layer's reader over the media source's byte stream. Offsets count from
// where the stream stood when the reader was made (a seekable stream is moved to 0
// before). A stream that seeks is read at any offset; one that does not is read forward
// only, its last CONTAINER_LOOKBACK_BYTES (and a read more) kept in memory so that the
// container's reads behind the furthest byte are answered. A failed read keeps the
// byte stream's HRESULT: the container only learns CONTAINER_READ_ERROR.
#pragma once

#include <cstdint>

#include "platform_api.h"

#include "byte_stream_reader.h"
#include "container_reader.h"

class ByteStreamContainerReader final : public ContainerReader {
  public:
    ByteStreamContainerReader() = default;
    ~ByteStreamContainerReader();
    ByteStreamContainerReader(const ByteStreamContainerReader&) = delete;
    ByteStreamContainerReader& operator=(const ByteStreamContainerReader&) = delete;

    // Takes over a copy of reader (its byte stream is held until the reader goes).
    // E_OUTOFMEMORY when the history of a forward-only stream cannot be had.
    HRESULT Attach(const ByteStreamReader& reader);

    int ReadAt(uint64_t offset, uint8_t* destination, uint32_t size, uint32_t* got) override;
    bool Size(uint64_t* size) override;
    bool Seekable() override { return stream.Seekable(); }

    // What the last failed read answered; E_FAIL when no read has failed.
    HRESULT Failure() const { return failure; }

  private:
    int Fail(HRESULT hr);
    // Reads the forward-only stream on until the history holds the bytes before `until`
    // or the stream ends.
    int FillHistory(uint64_t until);

    ByteStreamReader stream;
    // The stream's offset of container offset 0.
    uint64_t base = 0;
    HRESULT failure = E_FAIL;
    // A forward-only stream's last bytes, a ring of historyCapacity bytes: stream bytes
    // [historyEnd - historyHeld, historyEnd), byte b at history[b % historyCapacity].
    uint8_t* history = nullptr;
    uint32_t historyCapacity = 0;
    uint32_t historyHeld = 0;
    uint64_t historyEnd = 0;
    bool ended = false;
};
