#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli_failure.h"
#include "platform_io.h"

ByteSource::ByteSource(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        file_ = stdin;
        SetBinaryMode(stdin);
        return;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        throw CliFailure(EXIT_USAGE_FAILURE, "cannot open " + path + ": " + std::strerror(errno));
    }
    ownsFile_ = true;
}

ByteSource::~ByteSource() {
    if (ownsFile_) std::fclose(file_);
}

std::size_t ByteSource::Read(uint8_t* destination, std::size_t size) {
    // A zero-byte read may come with a null destination (an empty metadata block).
    if (size == 0) return 0;
    std::size_t done = 0;
    std::size_t held = putBack_.size() - putBackOffset_;
    if (held != 0) {
        done = std::min(held, size);
        std::memcpy(destination, putBack_.data() + putBackOffset_, done);
        putBackOffset_ += done;
        if (putBackOffset_ == putBack_.size()) {
            putBack_.clear();
            putBackOffset_ = 0;
        }
    }
    while (done < size) {
        std::size_t got = std::fread(destination + done, 1, size - done, file_);
        done += got;
        if (got == 0) {
            if (std::ferror(file_)) {
                throw CliFailure(EXIT_USAGE_FAILURE,
                                 "cannot read " + name_ + ": " + std::strerror(errno));
            }
            break;
        }
    }
    position_ += done;
    return done;
}

uint64_t ByteSource::Skip(uint64_t count) {
    uint8_t scratch[16384];
    uint64_t skipped = 0;
    while (skipped < count) {
        std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(sizeof scratch, count - skipped));
        std::size_t got = Read(scratch, want);
        skipped += got;
        if (got < want) break;
    }
    return skipped;
}

void ByteSource::Unread(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    std::vector<uint8_t> joined(data, data + size);
    joined.insert(joined.end(), putBack_.begin() + static_cast<std::ptrdiff_t>(putBackOffset_),
                  putBack_.end());
    putBack_.swap(joined);
    putBackOffset_ = 0;
    position_ -= size;
}
