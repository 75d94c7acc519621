// The FLAC frames of a file: what follows "fLaC" and the metadata blocks. A file
// without the marker is taken to start at its first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> FlacFrames(const std::vector<uint8_t>& file) {
    if (file.size() < 4 || std::memcmp(file.data(), "fLaC", 4) != 0) return file;
    size_t position = 4;
    bool last = false;
    while (!last && position + 4 <= file.size()) {
        last = (file[position] & 0x80) != 0;
        const size_t length = (size_t{file[position + 1]} << 16) |
                              (size_t{file[position + 2]} << 8) | file[position + 3];
        position += 4 + length;
    }
    if (position > file.size()) position = file.size();
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(position), file.end());
}
