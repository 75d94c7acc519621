// MFCreateFile: an existing file opened for reading, read with pread at the stream's
// position. The path is the wide string in UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "byte_stream.h"

namespace platform {

namespace {

// Opens a regular file by its wide path and wraps it as a read-only, seekable byte stream.
// MFCreateFile checks its arguments, turns the path into UTF-8, opens and inspects the file, then
// gives the descriptor to a FileContent, which goes to CreateByteStream. ReadAt passes an explicit
// offset to pread, so the descriptor's own file position is never used. The descriptor is closed
// by hand until a FileContent exists and by its destructor afterwards.
std::string Utf8Path(LPCWSTR path) {
    std::string text;
    for (; *path != 0; ++path) {
        const uint32_t c = static_cast<uint32_t>(*path);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form, lead byte first: 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 |
            // 0x29).
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

class FileContent final : public ByteStreamContent {
  public:
    FileContent(int descriptor, QWORD length) : descriptor_(descriptor), length_(length) {}
    ~FileContent() override { close(descriptor_); }

    QWORD Length() const override { return length_; }
    HRESULT ReadAt(QWORD offset, BYTE* to, ULONG count, ULONG* read) override {
        *read = 0;
        // pread may return fewer bytes than asked, so the loop goes on until count is met or the
        // file ends. With 50 bytes left and a count of 100, the first call gives 50, the next 0,
        // and the result is S_OK with *read at 50.
        while (*read < count) {
            const ssize_t got =
                pread(descriptor_, to + *read, count - *read, static_cast<off_t>(offset + *read));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return E_FAIL;
            if (got == 0) break;
            *read += static_cast<ULONG>(got);
        }
        return S_OK;
    }

  private:
    const int descriptor_;
    const QWORD length_;
};

}  // namespace

}  // namespace platform

HRESULT MFCreateFile(MF_FILE_ACCESSMODE AccessMode, MF_FILE_OPENMODE OpenMode, MF_FILE_FLAGS,
                     LPCWSTR pwszFileURL, IMFByteStream** ppIByteStream) {
    if (ppIByteStream == nullptr) return E_POINTER;
    *ppIByteStream = nullptr;
    if (pwszFileURL == nullptr) return E_INVALIDARG;
    if (AccessMode != MF_ACCESSMODE_READ || OpenMode != MF_OPENMODE_FAIL_IF_NOT_EXIST) return E_NOTIMPL;
    // Calls refused above for bad arguments do not count as uses.
    const HRESULT fault = platform::FaultCheck(PlatformCall::MFCreateFile);
    if (FAILED(fault)) return fault;

    const int descriptor = open(platform::Utf8Path(pwszFileURL).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    struct stat status;
    // Opening a directory for reading succeeds on Linux, so the file type has to be checked
    // separately.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    auto* content =
        new (std::nothrow) platform::FileContent(descriptor, static_cast<QWORD>(status.st_size));
    if (content == nullptr) {
        close(descriptor);
        return E_OUTOFMEMORY;
    }
    constexpr DWORD kFileCapabilities =
        MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE | MFBYTESTREAM_DOES_NOT_USE_NETWORK;
    return platform::CreateByteStream(content, kFileCapabilities, ppIByteStream);
}
