// Sequential reading of the input (a file or standard input), with bytes that a
// reader looked at ahead put back in front of the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ByteSource {
  public:
    // Opens a path, or standard input for "-". Throws CliFailure (exit 2) when unreadable.
    explicit ByteSource(const std::string& path);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Fills up to size bytes; fewer only at the end of the input. Throws on a read error.
    std::size_t Read(uint8_t* destination, std::size_t size);
    // Reads and forgets up to count bytes; returns how many there were.
    uint64_t Skip(uint64_t count);
    // Puts bytes back so that the next reads return them first, in order.
    void Unread(const uint8_t* data, std::size_t size);

    // Bytes of the input delivered so far (put-back bytes count as not delivered).
    uint64_t Position() const { return position_; }
    const std::string& Name() const { return name_; }

  private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::string name_;
    std::vector<uint8_t> putBack_;
    std::size_t putBackOffset_ = 0;
    uint64_t position_ = 0;
};
