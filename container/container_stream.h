// One FLAC stream opened through a reader: its container layout, the parameters its
// frames follow, its first frame, and the read window every later search goes through
// (duration, seeking). The record is large (it holds the window) and owns nothing: the
// caller keeps the reader alive and the record where it likes.
#pragma once

#include <cstdint>

#include "container_frame.h"
#include "container_layout.h"
#include "container_reader.h"
#include "read_window.h"

// Which of STREAMINFO's fields the first frame contradicts (the frame's value holds).
enum : uint32_t {
    CONTRADICTED_SAMPLE_RATE = 1,
    CONTRADICTED_CHANNELS = 2,
    CONTRADICTED_BITS_PER_SAMPLE = 4,
};

struct ContainerStream {
    ContainerLayout layout;
    // STREAMINFO's values, or the first frame's where STREAMINFO is missing or
    // contradicts the frame.
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
    uint32_t contradicted;
    // What every frame of the stream must agree with.
    FrameRules rules;
    // The first confirmed frame from layout.frameSearchStart on (or the first frame a
    // later confirmed one vouches for, when the header after it is damaged); stream
    // positions count from its first sample.
    ContainerFrame firstFrame;
    // Where SEEKTABLE offsets count from: the first frame header.
    uint64_t framesBase;
    ContainerReader* reader;
    ReadWindow window;
};

// Reads the container and finds the first frame. Returns CONTAINER_OK,
// CONTAINER_NOT_FOUND when no frame was found (the layout is read all the same),
// CONTAINER_READ_ERROR or CONTAINER_INVALID. observer may be null.
int ContainerOpen(ContainerStream* stream, ContainerReader* reader, ContainerObserver* observer);

// True when the stream can be searched at any offset: a seekable reader whose size is known.
bool ContainerCanSeek(const ContainerStream* stream);

// A frame's first sample counted from the start of the stream.
inline uint64_t ContainerFramePosition(const ContainerStream* stream, const ContainerFrame& frame) {
    return frame.sample - stream->rules.firstSample;
}
