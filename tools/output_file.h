// The output (a file or standard output) with the checks a user expects: an
// existing file is not overwritten without --force, audio does not go to a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class OutputFile {
  public:
    // Throws CliFailure (exit 2) when the output cannot be created.
    OutputFile(const std::string& path, bool force);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Throws CliFailure (exit 2) on a write error.
    void Write(const uint8_t* data, std::size_t size);
    // Rewrites bytes at an offset from the start (seekable outputs only), then returns to the end.
    void WriteAt(uint64_t offset, const uint8_t* data, std::size_t size);
    // Flushes; throws on a write error. Called once at the end.
    void Close();

    bool Seekable() const { return seekable_; }
    const std::string& Name() const { return name_; }

    // Throws CliFailure (exit 2) when path exists and force is not set.
    static void CheckOverwrite(const std::string& path, bool force);

  private:
    [[noreturn]] void Fail() const;

    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    bool seekable_ = false;
    std::string name_;
};
