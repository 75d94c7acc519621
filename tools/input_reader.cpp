/*
 * Gives the container reads at any offset over both kinds of input. OpenInput opens the path or
 * takes standard input, then picks the reader: one seeks in the file, the other reads forward and
 * answers from a buffer of recent bytes. At the end of the input both return CONTAINER_OK with
 * fewer bytes than asked; a failure returns CONTAINER_READ_ERROR with the reason in failure_.
 */
#include "input_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli_failure.h"
#include "platform_io.h"

namespace {

// Bytes kept behind the furthest byte a pipe has delivered: what the container may read
// again, and a window more.
constexpr std::size_t kPipeHistoryBytes = CONTAINER_LOOKBACK_BYTES + CONTAINER_READ_BYTES;

class FileReader : public InputReader {
  public:
    FileReader(std::string name, std::FILE* file, bool owned)
        : InputReader(std::move(name), file, owned) {
        uint64_t at = 0;
        uint64_t size = 0;
        // Offsets count from where the file stood when opened, so standard input that was partly
        // read goes on from there: at 100 in a file of 1000 bytes, base_ is 100 and size_ is 900.
        if (TellFile(file_, &at) && FileSize(file_, &size)) {
            base_ = at;
            size_ = size >= at ? size - at : 0;
            sizeKnown_ = true;
            position_ = at;
        }
    }
    int ReadAt(uint64_t offset, uint8_t* destination, uint32_t size, uint32_t* got) override {
        *got = 0;
        if (sizeKnown_ && offset >= size_) return CONTAINER_OK;
        const uint64_t at = base_ + offset;
        // Reads that follow on from the last one skip the seek; UINT64_MAX in position_ forces
        // one.
        if (at != position_ && !SeekFile(file_, at)) return Fail();
        position_ = at;
        std::size_t done = 0;
        while (done < size) {
            const std::size_t n = std::fread(destination + done, 1, size - done, file_);
            done += n;
            if (n == 0) {
                if (std::ferror(file_)) return Fail();
                break;
            }
        }
        position_ += done;
        *got = static_cast<uint32_t>(done);
        return CONTAINER_OK;
    }
    bool Size(uint64_t* size) override {
        *size = size_;
        return sizeKnown_;
    }
    bool Seekable() override { return sizeKnown_; }

  private:
    int Fail() {
        // errno is taken first, since later calls may change it. A flag left set would make the
        // next read that reaches the end look failed.
        failure_ = std::strerror(errno);
        std::clearerr(file_);
        // The position is unknown after a failure.
        position_ = UINT64_MAX;
        return CONTAINER_READ_ERROR;
    }

    uint64_t base_ = 0;
    uint64_t size_ = 0;
    bool sizeKnown_ = false;
    uint64_t position_ = UINT64_MAX;
};

class PipeReader : public InputReader {
  public:
    PipeReader(std::string name, std::FILE* file, bool owned)
        : InputReader(std::move(name), file, owned) {}

    int ReadAt(uint64_t offset, uint8_t* destination, uint32_t size, uint32_t* got) override {
        *got = 0;
        if (offset < start_) {
            failure_ = "the input cannot seek back that far";
            return CONTAINER_READ_ERROR;
        }
        // Reads until the buffer covers the request or the pipe ends: for offset 70000 and size
        // 100 on a fresh pipe, two fills bring 131072 bytes.
        while (!ended_ && start_ + held_.size() < offset + size) {
            if (!Fill()) return CONTAINER_READ_ERROR;
        }
        const uint64_t end = start_ + held_.size();
        if (offset < end) {
            const std::size_t from = static_cast<std::size_t>(offset - start_);
            const std::size_t count = std::min<std::size_t>(size, held_.size() - from);
            std::memcpy(destination, held_.data() + from, count);
            *got = static_cast<uint32_t>(count);
        }
        // Comes after the copy, since it may drop bytes just asked for.
        Forget();
        return CONTAINER_OK;
    }
    bool Size(uint64_t* size) override {
        *size = start_ + held_.size();
        // The count is the total only once the pipe has ended; until then it is what has arrived
        // so far.
        return ended_;
    }
    bool Seekable() override { return false; }

  private:
    bool Fill() {
        uint8_t piece[65536];
        const std::size_t n = std::fread(piece, 1, sizeof piece, file_);
        held_.insert(held_.end(), piece, piece + n);
        // fread waits for the whole piece, so a short count means the end or an error.
        if (n < sizeof piece) {
            if (std::ferror(file_)) {
                failure_ = std::strerror(errno);
                return false;
            }
            ended_ = true;
        }
        return true;
    }
    // Drops what lies more than the history behind the end, a large piece at a time.
    void Forget() {
        // Waiting for twice the history keeps the erase rare, as it moves all the kept bytes.
        // start_ grows by what is dropped, so the end offset stays the same.
        if (held_.size() < 2 * kPipeHistoryBytes) return;
        const std::size_t drop = held_.size() - kPipeHistoryBytes;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
        start_ += drop;
    }

    std::vector<uint8_t> held_;
    uint64_t start_ = 0;
    bool ended_ = false;
};

}  // namespace

InputReader::~InputReader() {
    if (owned_) std::fclose(file_);
}

std::unique_ptr<InputReader> OpenInput(const std::string& path) {
    std::FILE* file = stdin;
    std::string name = "standard input";
    bool owned = false;
    if (path == "-") {
        // Text mode on Windows would translate line ends and damage the stream.
        SetBinaryMode(stdin);
    } else {
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            throw CliFailure(EXIT_USAGE_FAILURE, "cannot open " + path + ": " + std::strerror(errno));
        }
        name = path;
        owned = true;
    }
    if (IsSeekableFile(file)) return std::make_unique<FileReader>(name, file, owned);
    return std::make_unique<PipeReader>(name, file, owned);
}
