// The tool's input as the container reads it: a file read at any offset, or a pipe
// read forward and kept in memory as far back as the container may look.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "container_reader.h"

class InputReader : public ContainerReader {
  public:
    virtual ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    // "standard input" or the path.
    const std::string& Name() const { return name_; }
    // Why the last read failed.
    const std::string& Failure() const { return failure_; }

  protected:
    // owned: the file is closed with the reader (not standard input).
    InputReader(std::string name, std::FILE* file, bool owned)
        : file_(file), name_(std::move(name)), owned_(owned) {}
    std::FILE* file_;
    std::string failure_;

  private:
    std::string name_;
    bool owned_;
};

// Opens a path, or standard input for "-"; a regular file (standard input redirected
// from one too) can seek, anything else is read as a pipe. Throws CliFailure (exit 2)
// when the input cannot be opened.
std::unique_ptr<InputReader> OpenInput(const std::string& path);
