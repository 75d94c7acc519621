// The platform's memory buffer: a fixed block of bytes with a current length and a
// lock count.
#pragma once

#include "platform_internal.h"

namespace platform {

// clang-format off
DEFINE_GUID(IID_PlatformMemoryBuffer, 0x2F0A7D51, 0x8E63, 0x4B19, 0xA4, 0x5C, 0x0D, 0x36, 0x9B, 0x12, 0xE8, 0x7F);
// clang-format on

// A new memory buffer without fault injection, for the platform's own use.
HRESULT CreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);

// Buffer access for the platform's own work: direct for its own buffers (no faults,
// no counting), through the interface for foreign ones.
HRESULT LockBuffer(IMFMediaBuffer* buffer, BYTE** data, DWORD* maxLength, DWORD* currentLength);
HRESULT UnlockBuffer(IMFMediaBuffer* buffer);
HRESULT CurrentLengthOf(IMFMediaBuffer* buffer, DWORD* length);
HRESULT SetCurrentLengthOf(IMFMediaBuffer* buffer, DWORD length);

}  // namespace platform
