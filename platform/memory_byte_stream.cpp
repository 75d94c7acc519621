// PlatformCreateMemoryByteStream: a byte stream over a copy of bytes in memory.
#include <cstring>

#include "byte_stream.h"
#include "platform_memory_stream.h"

namespace platform {

namespace {

// Owns the heap array handed to its constructor and frees it with delete[]. ReadAt takes the
// offset with every call, so no position is kept here.
class MemoryContent final : public ByteStreamContent {
  public:
    MemoryContent(BYTE* bytes, QWORD size) : bytes_(bytes), size_(size) {}
    ~MemoryContent() override { delete[] bytes_; }

    QWORD Length() const override { return size_; }
    HRESULT ReadAt(QWORD offset, BYTE* to, ULONG count, ULONG* read) override {
        // The comparison comes first because the unsigned subtraction would wrap past the end.
        // With size 10, offset 8 and count 4, left is 2 and two bytes are copied; at offset 10 or
        // beyond the read succeeds with 0 bytes.
        const QWORD left = offset < size_ ? size_ - offset : 0;
        *read = static_cast<ULONG>(left < count ? left : count);
        if (*read != 0) std::memcpy(to, bytes_ + offset, *read);
        return S_OK;
    }

  private:
    BYTE* const bytes_;
    const QWORD size_;
};

}  // namespace

}  // namespace platform

HRESULT PlatformCreateMemoryByteStream(const BYTE* data, QWORD size, DWORD capabilities,
                                       IMFByteStream** stream) {
    if (stream == nullptr) return E_POINTER;
    *stream = nullptr;
    if (data == nullptr && size != 0) return E_INVALIDARG;
    BYTE* copy = new (std::nothrow) BYTE[size != 0 ? size : 1];
    if (copy == nullptr) return E_OUTOFMEMORY;
    if (size != 0) std::memcpy(copy, data, size);
    auto* content = new (std::nothrow) platform::MemoryContent(copy, size);
    // Only a constructed MemoryContent frees the copy, so it is freed by hand here.
    if (content == nullptr) {
        delete[] copy;
        return E_OUTOFMEMORY;
    }
    return platform::CreateByteStream(content, capabilities, stream);
}
