#include "frame_search.h"

#include "bit_reader.h"

namespace {

bool Wanted(SampleRange wanted, uint64_t sample) {
    return sample >= wanted.first && sample <= wanted.last;
}

}  // namespace

int FindFrameHeader(ReadWindow* window, const FrameRules& rules, uint64_t from, uint64_t limit,
                    SampleRange wanted, ContainerFrame* found) {
    uint64_t at = from;
    while (at < limit) {
        const uint8_t* bytes = nullptr;
        uint32_t available = 0;
        const int result = ReadWindowAt(window, at, FRAME_HEADER_LOOK_BYTES, &bytes, &available);
        if (result != CONTAINER_OK) return result;
        if (available < 2) return CONTAINER_NOT_FOUND;
        const bool streamEnds = ReadWindowReachesEnd(window);
        // Candidates at i in [0, scan): those before limit with a second byte in view.
        uint32_t scan = available - 1;
        if (limit - at < scan) scan = static_cast<uint32_t>(limit - at);
        uint32_t i = 0;
        for (; i < scan; ++i) {
            if (!IsFrameSync(bytes + i)) continue;
            // A header that may run past the bytes in view is looked at again from its
            // own offset, with a window that holds all of it.
            if (available - i < FRAME_HEADER_LOOK_BYTES && !streamEnds && i != 0) break;
            ContainerFrame frame;
            if (ReadFrameHeaderAt(bytes + i, available - i, streamEnds, &rules.streamDefaults,
                                  &frame.header, &frame.headerBytes) != HEADER_OK) {
                continue;
            }
            frame.offset = at + i;
            frame.sample = FrameFirstSample(rules, frame.header);
            if (FrameFitsRules(rules, frame.header, frame.sample) && Wanted(wanted, frame.sample)) {
                *found = frame;
                return CONTAINER_OK;
            }
        }
        at += i;
    }
    return CONTAINER_NOT_FOUND;
}

int StreamCrc16(ReadWindow* window, uint64_t from, uint64_t to, uint32_t* crc) {
    uint32_t value = 0;
    for (uint64_t at = from; at < to;) {
        const uint8_t* bytes = nullptr;
        uint32_t available = 0;
        const int result = ReadWindowAt(window, at, 1, &bytes, &available);
        if (result != CONTAINER_OK) return result;
        if (available == 0) return CONTAINER_NOT_FOUND;
        const uint32_t count = to - at < available ? static_cast<uint32_t>(to - at) : available;
        value = window->crc16(value, bytes, count) & 0xFFFFu;
        at += count;
    }
    *crc = value;
    return CONTAINER_OK;
}

int CrcComesOutZero(ReadWindow* window, uint64_t from, uint64_t first, uint64_t last, bool* zero) {
    *zero = false;
    uint32_t crc = 0;
    for (uint64_t at = from; at < last;) {
        const uint8_t* bytes = nullptr;
        uint32_t available = 0;
        const int result = ReadWindowAt(window, at, 1, &bytes, &available);
        if (result != CONTAINER_OK || available == 0) return result;
        for (uint32_t i = 0; i < available && at < last; ++i, ++at) {
            crc = Crc16Step(crc, bytes[i]) & 0xFFFFu;
            if (crc == 0 && at + 1 >= first) {
                *zero = true;
                return CONTAINER_OK;
            }
        }
    }
    return CONTAINER_OK;
}

int ConfirmFrame(ReadWindow* window, const FrameRules& rules, const ContainerFrame& frame,
                 ContainerFrame* next, bool* hasNext) {
    *hasNext = false;
    const uint64_t following = frame.sample + frame.header.blockSize;
    const uint64_t bound = FrameBytesBound(frame.header.channels, frame.header.blockSize);
    // The shortest frame: its header, a byte of subframe per channel and the footer.
    const uint64_t from = frame.offset + frame.headerBytes + frame.header.channels + 2;
    const uint64_t limit = frame.offset + bound + 1;
    // A header with the following sample where the frame's CRC-16 comes out 0 is the
    // next frame; a copy of such a header inside the frame's own data is passed over.
    // Without one (the frame is damaged), the first such header is.
    for (uint64_t at = from; at < limit;) {
        ContainerFrame candidate;
        int result =
            FindFrameHeader(window, rules, at, limit, SampleRange{following, following}, &candidate);
        if (result == CONTAINER_NOT_FOUND) break;
        if (result != CONTAINER_OK) return result;
        uint32_t crc = 0;
        result = StreamCrc16(window, frame.offset, candidate.offset, &crc);
        if (result != CONTAINER_OK) return result;
        if (!*hasNext || crc == 0) *next = candidate;
        *hasNext = true;
        if (crc == 0) return CONTAINER_OK;
        at = candidate.offset + 1;
    }
    if (*hasNext) return CONTAINER_OK;
    // The last frame ends with the stream (a search that reached the end has learnt
    // where it is).
    if (!window->endKnown || window->end < from || window->end - frame.offset > bound) {
        return CONTAINER_NOT_FOUND;
    }
    uint32_t crc = 0;
    const int result = StreamCrc16(window, frame.offset, window->end, &crc);
    if (result != CONTAINER_OK) return result;
    return crc == 0 ? CONTAINER_OK : CONTAINER_NOT_FOUND;
}

int FindConfirmedFrame(ReadWindow* window, const FrameRules& rules, uint64_t from, uint64_t limit,
                       SampleRange wanted, ContainerFrame* frame, ContainerFrame* next, bool* hasNext) {
    uint64_t at = from;
    for (uint32_t tried = 0; tried < CONFIRM_CANDIDATES; ++tried) {
        int result = FindFrameHeader(window, rules, at, limit, wanted, frame);
        if (result != CONTAINER_OK) return result;
        result = ConfirmFrame(window, rules, *frame, next, hasNext);
        if (result != CONTAINER_NOT_FOUND) return result;
        at = frame->offset + 1;
    }
    return CONTAINER_NOT_FOUND;
}
