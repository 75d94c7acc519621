/*
 * Opens a named file, or borrows standard output for "-", and sends bytes to it through one C
 * stream. The constructor settles ownership and seekability, Write appends, WriteAt patches
 * earlier bytes, and Close brings out errors that buffering had delayed. The destructor closes an
 * owned file without checking the result, so a caller that must know about a late write error has
 * to call Close first.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "cli_failure.h"
#include "platform_io.h"

void OutputFile::CheckOverwrite(const std::string& path, bool force) {
    if (path != "-" && !force && RegularFileExists(path)) {
        throw CliFailure(EXIT_USAGE_FAILURE, "refusing to overwrite " + path + " (use --force)");
    }
}

OutputFile::OutputFile(const std::string& path, bool force)
    : name_(path == "-" ? "standard output" : path) {
    if (path == "-") {
        if (IsTerminal(stdout))
            throw CliFailure(EXIT_USAGE_FAILURE, "refusing to write audio to a terminal");
        file_ = stdout;
        SetBinaryMode(stdout);
    } else {
        CheckOverwrite(path, force);
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) Fail();
        ownsFile_ = true;
    }
    seekable_ = IsSeekableFile(file_);
}

OutputFile::~OutputFile() {
    if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

// Reads errno, so it must run right after the failing call, before another library call changes
// it.
void OutputFile::Fail() const {
    throw CliFailure(EXIT_USAGE_FAILURE, "cannot write " + name_ + ": " + std::strerror(errno));
}

void OutputFile::Write(const uint8_t* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) Fail();
}

void OutputFile::WriteAt(uint64_t offset, const uint8_t* data, std::size_t size) {
    if (std::fflush(file_) != 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) Fail();
    Write(data, size);
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_END) != 0) Fail();
}

void OutputFile::Close() {
    if (std::fflush(file_) != 0) Fail();
    if (ownsFile_) {
        std::FILE* file = file_;
        // Cleared before fclose, because the stream is gone even when fclose fails; the destructor
        // then has nothing to close twice.
        file_ = nullptr;
        if (std::fclose(file) != 0) Fail();
    }
}
