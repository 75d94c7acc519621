/*
 * Finds frame boundaries by scanning for a zero CRC-16, and takes header facts from OpenedStream.
 */
#include "flac_frames.h"

#include "container_frame.h"
#include "flac_crc.h"
#include "opened_stream.h"

namespace {

bool IsSyncCode(const std::vector<uint8_t>& bytes, std::size_t at) {
    // Both bytes of the sync code must lie inside the data, so a lone last byte never counts.
    return at + 1 < bytes.size() && IsFrameSync(&bytes[at]);
}

}  // namespace

std::size_t FirstFrameOffset(const std::string& path) {
    OpenedStream stream(path);
    return static_cast<std::size_t>(stream.Container().firstFrame.offset);
}

std::vector<uint8_t> StreamInfoBytes(const std::string& path) {
    OpenedStream stream(path);
    return stream.StreamInfoBytes();
}

std::vector<std::size_t> FrameStarts(const std::vector<uint8_t>& bytes, std::size_t first) {
    std::vector<std::size_t> starts;
    std::size_t start = first;
    while (start < bytes.size()) {
        starts.push_back(start);
        uint16_t crc = 0;
        std::size_t at = start;
        // The shortest frame has more than 4 bytes; search for the end behind them.
        for (; at < bytes.size(); ++at) {
            // The running CRC carries over from byte to byte, so each candidate end costs one
            // step.
            crc = flac_writer::FrameCrc16(&bytes[at], 1, crc);
            const std::size_t next = at + 1;
            if (next - start > 4 && crc == 0 && (next == bytes.size() || IsSyncCode(bytes, next))) break;
        }
        // After a match this is the next frame's first byte. Without one, at equals bytes.size()
        // and the outer loop ends, with the unfinished frame's start already listed.
        start = at + 1;
    }
    return starts;
}
