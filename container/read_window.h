// The container's buffer over its reader: a few pieces of the stream of up to
// CONTAINER_READ_BYTES each, from the offsets last read. Every read of the container
// goes through it, so that bytes looked at again (a frame's CRC-16 after the search for
// the next header, a search that steps back) are not read again, and no read asks for
// more than CONTAINER_READ_BYTES. It counts its reads, and a caller may cap them (the
// read bound of a seek).
#pragma once

#include <cstdint>

#include "container_reader.h"
#include "frame_decoder.h"

// Returned by ReadWindowAt when the read cap is reached.
constexpr int READ_WINDOW_CAP_REACHED = 100;

constexpr uint32_t READ_WINDOW_PIECES = 4;

struct ReadPiece {
    uint64_t start;
    uint32_t length;
    // When it was last used, to replace the one used longest ago.
    uint32_t used;
};

struct ReadWindow {
    ContainerReader* reader;
    ReadPiece pieces[READ_WINDOW_PIECES];
    // The piece ReadWindowAt last answered from.
    uint32_t current;
    uint32_t clock;
    // The stream's size, once known: from the reader, or from a short read.
    bool endKnown;
    uint64_t end;
    uint32_t reads;
    // The value of reads at which further reads are refused; 0: no cap.
    uint32_t readCap;
    // The CRC-16 kernel of the processor's best set, for the CRC-16 over whole frames.
    Crc16Function crc16;
    uint8_t bytes[READ_WINDOW_PIECES][CONTAINER_READ_BYTES];
};

void ReadWindowInit(ReadWindow* window, ContainerReader* reader);

// Makes the stream's bytes from offset on available: *data points at them and
// *available counts them (to the end of the piece that holds them), at least wanted (at
// most CONTAINER_READ_BYTES) unless the stream ends first. Reads (CONTAINER_READ_BYTES
// from offset) only when no piece already holds them. Returns CONTAINER_OK,
// CONTAINER_READ_ERROR or READ_WINDOW_CAP_REACHED.
int ReadWindowAt(ReadWindow* window, uint64_t offset, uint32_t wanted, const uint8_t** data,
                 uint32_t* available);

// True when the bytes ReadWindowAt last made available run to the end of the stream.
bool ReadWindowReachesEnd(const ReadWindow* window);

// How many of the count bytes from offset the stream holds: from its size when known,
// otherwise by reading through them.
int ReadWindowPresent(ReadWindow* window, uint64_t offset, uint64_t count, uint64_t* present);
