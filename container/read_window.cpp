/*
 * Serves ranges of the stream from a few cached pieces, each filled by one read that starts
 * exactly at the requested offset. A request is tried against the pieces held, then against the
 * known end, and only then goes to the reader, replacing the piece used longest ago. The end, once
 * learnt, stays fixed until the next ReadWindowInit and lets requests near it succeed with fewer
 * bytes than wanted. A pointer handed out holds only until its piece is refilled.
 */
#include "read_window.h"

namespace {

void LearnEnd(ReadWindow* window) {
    uint64_t size = 0;
    if (!window->endKnown && window->reader->Size(&size)) {
        window->endKnown = true;
        window->end = size;
    }
}

}  // namespace

void ReadWindowInit(ReadWindow* window, ContainerReader* reader) {
    window->reader = reader;
    for (ReadPiece& piece : window->pieces) piece = ReadPiece{0, 0, 0};
    window->current = 0;
    window->clock = 0;
    window->endKnown = false;
    window->end = 0;
    window->reads = 0;
    window->readCap = 0;
    window->crc16 = FrameDecoderCrc16Function(FrameDecoderDefaultKernelSet());
    LearnEnd(window);
}

bool ReadWindowReachesEnd(const ReadWindow* window) {
    const ReadPiece& piece = window->pieces[window->current];
    return window->endKnown && piece.start + piece.length >= window->end;
}

int ReadWindowAt(ReadWindow* window, uint64_t offset, uint32_t wanted, const uint8_t** data,
                 uint32_t* available) {
    if (wanted > CONTAINER_READ_BYTES) wanted = CONTAINER_READ_BYTES;
    uint32_t chosen = READ_WINDOW_PIECES;
    for (uint32_t i = 0; i < READ_WINDOW_PIECES && chosen == READ_WINDOW_PIECES; ++i) {
        const ReadPiece& piece = window->pieces[i];
        const uint64_t held = piece.start + piece.length;
        const bool toEnd = window->endKnown && held >= window->end;
        // The test offset <= held comes first because held - offset is unsigned. A piece of 100
        // bytes from 0 cannot serve 18 bytes at 90 (10 are left), so a new read starts at 90,
        // unless the stream ends at 100.
        if (piece.length != 0 && offset >= piece.start && offset <= held &&
            (held - offset >= wanted || toEnd)) {
            chosen = i;
        }
    }
    if (chosen == READ_WINDOW_PIECES && window->endKnown && offset >= window->end) {
        // Nothing to read at or past the end.
        *data = window->bytes[window->current];
        *available = 0;
        return CONTAINER_OK;
    }
    if (chosen == READ_WINDOW_PIECES) {
        // Checked only after the pieces and the end have failed to answer, so bytes already held
        // stay available once the cap is reached.
        if (window->readCap != 0 && window->reads >= window->readCap) return READ_WINDOW_CAP_REACHED;
        chosen = 0;
        // Unused pieces have used 0 and the clock hands out values from 1, so they are filled
        // before a piece in use is replaced.
        for (uint32_t i = 1; i < READ_WINDOW_PIECES; ++i) {
            if (window->pieces[i].used < window->pieces[chosen].used) chosen = i;
        }
        ReadPiece& piece = window->pieces[chosen];
        ++window->reads;
        uint32_t got = 0;
        // Empties the piece before its bytes are overwritten, so that a failed read leaves none
        // that claims its old range.
        piece.length = 0;
        if (window->reader->ReadAt(offset, window->bytes[chosen], CONTAINER_READ_BYTES, &got) !=
                CONTAINER_OK ||
            got > CONTAINER_READ_BYTES) {
            return CONTAINER_READ_ERROR;
        }
        piece.start = offset;
        piece.length = got;
        if (got < CONTAINER_READ_BYTES) {
            LearnEnd(window);
            // A short read ends the stream there (a reader that says otherwise is
            // believed about its size).
            if (!window->endKnown) {
                window->endKnown = true;
                window->end = offset + got;
            }
        }
    }
    ReadPiece& piece = window->pieces[chosen];
    piece.used = ++window->clock;
    window->current = chosen;
    const uint32_t into = static_cast<uint32_t>(offset - piece.start);
    *data = window->bytes[chosen] + into;
    *available = piece.length - into;
    return CONTAINER_OK;
}

int ReadWindowPresent(ReadWindow* window, uint64_t offset, uint64_t count, uint64_t* present) {
    uint64_t at = offset;
    const uint64_t stop = offset + count;
    while (at < stop) {
        // Tested on each round because the read below may learn the end. With offset 900, count
        // 200 and end 1000, 100 bytes are present.
        if (window->endKnown) {
            const uint64_t end = window->end < stop ? window->end : stop;
            *present = end > offset ? end - offset : 0;
            return CONTAINER_OK;
        }
        const uint8_t* data = nullptr;
        uint32_t available = 0;
        const int result = ReadWindowAt(window, at, 1, &data, &available);
        if (result != CONTAINER_OK) return result;
        if (available == 0) break;
        at += available;
    }
    *present = (at < stop ? at : stop) - offset;
    return CONTAINER_OK;
}
