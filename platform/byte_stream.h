// The platform's byte stream, for its own units: a read-only IMFByteStream over content
// that says where the bytes come from (memory, a file).
#pragma once

#include "platform_internal.h"

namespace platform {

class ByteStreamContent {
  public:
    virtual ~ByteStreamContent() = default;
    virtual QWORD Length() const = 0;
    // Copies up to count bytes from offset on into to; fewer only at the end.
    virtual HRESULT ReadAt(QWORD offset, BYTE* to, ULONG count, ULONG* read) = 0;
};

// A byte stream over the content, which it takes over (and deletes on failure),
// reporting and honouring the capabilities.
HRESULT CreateByteStream(ByteStreamContent* content, DWORD capabilities, IMFByteStream** stream);

}  // namespace platform
