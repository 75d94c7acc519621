/*
 * Answers questions about streams and paths through two parallel sets of definitions, of which the
 * preprocessor keeps one: Win32 and the Microsoft C runtime under _WIN32, POSIX calls elsewhere.
 * An operating-system failure comes back as false or an empty string, and the offset and size
 * outputs are written only on success. No state is kept between calls.
 */
#include "platform_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <vector>

#ifdef _WIN32

// Text mode would write each 0x0A byte as 0x0D 0x0A and so corrupt binary output.
void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

bool IsSeekableFile(std::FILE* stream) {
    struct _stat64 info;
    return _fstat64(_fileno(stream), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
}

bool TellFile(std::FILE* stream, uint64_t* offset) {
    // The 64-bit call is needed because long has 32 bits on Windows, too few for positions past 2
    // GiB.
    const __int64 at = _ftelli64(stream);
    if (at < 0) return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool FileSize(std::FILE* stream, uint64_t* size) {
    struct _stat64 info;
    if (_fstat64(_fileno(stream), &info) != 0 || info.st_size < 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool SeekFile(std::FILE* stream, uint64_t offset) {
    // An offset above INT64_MAX would turn negative in the cast, so it is refused before the seek.
    return offset <= INT64_MAX && _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RegularFileExists(const std::string& path) {
    struct _stat64 info;
    return _stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
}

bool WidePath(const std::string& path, std::wstring* wide) {
    wide->clear();
    // MultiByteToWideChar treats a length of 0 as an error, so the empty path is answered here.
    if (path.empty()) return true;
    // The first call has no output buffer and only measures; the second fills the string sized
    // from it. MB_ERR_INVALID_CHARS makes a bad byte fail the conversion instead of being
    // replaced, which would name another file.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return false;
    wide->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                               &(*wide)[0], length) == length;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(32768);
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the path was cut short, so the directory counts as
    // unknown.
    if (length == 0 || length >= buffer.size()) return {};
    std::string path(buffer.data(), length);
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

#else

void SetBinaryMode(std::FILE*) {}

bool IsSeekableFile(std::FILE* stream) {
    struct stat info;
    return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

bool TellFile(std::FILE* stream, uint64_t* offset) {
    const off_t at = ftello(stream);
    if (at < 0) return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool FileSize(std::FILE* stream, uint64_t* size) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || info.st_size < 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool SeekFile(std::FILE* stream, uint64_t offset) {
    return offset <= static_cast<uint64_t>(INT64_MAX) &&
           fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool PathExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool RegularFileExists(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool WidePath(const std::string& path, std::wstring* wide) {
    wide->clear();
    for (std::size_t at = 0; at < path.size();) {
        const uint8_t lead = static_cast<uint8_t>(path[at]);
        // The bytes that follow the lead byte; a stray continuation byte or a lead byte
        // above 0xF4 starts no character.
        const std::size_t extra = lead < 0x80   ? 0
                                  : lead < 0xC0 ? 4
                                  : lead < 0xE0 ? 1
                                  : lead < 0xF0 ? 2
                                                : 3;
        // The remaining size includes the lead byte, so it must exceed extra: a three-byte
        // character with two bytes left gives 2 <= 2 and fails.
        if (extra == 4 || lead > 0xF4 || path.size() - at <= extra) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const uint8_t next = static_cast<uint8_t>(path[at + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3Fu);
        }
        // Overlong forms and surrogates would not name the file the same way back.
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The upper limit is needed besides the lead byte check: F4 90 80 80 passes that one but
        // decodes to 0x110000.
        if (code < smallest[extra] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return false;
        wide->push_back(static_cast<wchar_t>(code));
        at += extra + 1;
    }
    return true;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating null, so the string is built from the returned length. Where
    // /proc is absent the call fails and the result is empty.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

#endif
