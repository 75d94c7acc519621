// How the container layer reads the byte stream of a media source: whole reads (short
// reads are read on until the stream ends), a position of its own, repositioning where
// the stream seeks. Called on work-queue threads only, never with a lock held.
#pragma once

#include <cstdint>

#include "platform_api.h"

#include "com_ptr.h"

constexpr uint64_t BYTE_STREAM_LENGTH_UNKNOWN = ~static_cast<uint64_t>(0);

class ByteStreamReader {
  public:
    // Reads the stream's capabilities, length and position.
    HRESULT Attach(IMFByteStream* stream);

    bool Readable() const { return (capabilities & MFBYTESTREAM_IS_READABLE) != 0; }
    bool Seekable() const { return (capabilities & MFBYTESTREAM_IS_SEEKABLE) != 0; }
    // BYTE_STREAM_LENGTH_UNKNOWN when the stream does not know it.
    uint64_t Length() const { return length; }
    uint64_t Position() const { return position; }

    // Up to size bytes from the position on into buffer; fewer (*read < size) only at
    // the end of the stream. A failure is the stream's, the position then unknown.
    HRESULT Read(uint8_t* buffer, uint32_t size, uint32_t* read);
    // Moves to offset; staying where it is needs no seeking, moving anywhere else
    // answers MF_E_BYTESTREAM_NOT_SEEKABLE on a stream that does not seek.
    HRESULT SeekTo(uint64_t offset);

  private:
    com_ptr<IMFByteStream> stream;
    DWORD capabilities = 0;
    uint64_t length = BYTE_STREAM_LENGTH_UNKNOWN;
    uint64_t position = 0;
};
