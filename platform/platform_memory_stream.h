// Byte streams over memory for tests (Linux platform only): a copy of the bytes,
// behind the capabilities the test chooses. Such a stream honours what it reports:
// without MFBYTESTREAM_IS_READABLE reads answer E_ACCESSDENIED, without
// MFBYTESTREAM_IS_SEEKABLE moving the position answers MF_E_BYTESTREAM_NOT_SEEKABLE.
#pragma once

#include "linux_api.h"

constexpr DWORD PLATFORM_MEMORY_STREAM_CAPABILITIES =
    MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;

HRESULT PlatformCreateMemoryByteStream(const BYTE* data, QWORD size, DWORD capabilities,
                                       IMFByteStream** stream);
