#include "flac_frames.h"

#include <array>

#include "byte_source.h"
#include "flac_container.h"

namespace {

// CRC-16 of FLAC frames: polynomial 0x8005, initial value 0, most significant bit first.
std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x8005u) : (crc << 1);
        table[byte] = static_cast<uint16_t>(crc);
    }
    return table;
}

bool IsSyncCode(const std::vector<uint8_t>& bytes, std::size_t at) {
    return at + 1 < bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xF8;
}

}  // namespace

std::size_t FirstFrameOffset(const std::string& path) {
    ByteSource source(path);
    ReadContainer(source);
    return static_cast<std::size_t>(source.Position());
}

std::vector<std::size_t> FrameStarts(const std::vector<uint8_t>& bytes, std::size_t first) {
    static const std::array<uint16_t, 256> table = MakeCrc16Table();
    std::vector<std::size_t> starts;
    std::size_t start = first;
    while (start < bytes.size()) {
        starts.push_back(start);
        uint32_t crc = 0;
        std::size_t at = start;
        // The shortest frame has more than 4 bytes; search for the end behind them.
        for (; at < bytes.size(); ++at) {
            crc = ((crc << 8) ^ table[((crc >> 8) ^ bytes[at]) & 0xFFu]) & 0xFFFFu;
            const std::size_t next = at + 1;
            if (next - start > 4 && crc == 0 && (next == bytes.size() || IsSyncCode(bytes, next))) break;
        }
        start = at + 1;
    }
    return starts;
}
