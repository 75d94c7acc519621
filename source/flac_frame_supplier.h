// What the media source needs from the FLAC container layer: the stream's format when
// it is opened, then runs of whole frames in stream order, each with the number of its
// first sample, and repositioning to the frame that holds a sample. The source does
// the rest (sample sizes, times, events). Every call reads through the source's
// ByteStreamReader on a work-queue thread, one call at a time, never under a lock.
#pragma once

#include <cstdint>

#include "platform_api.h"

#include "byte_stream_reader.h"

constexpr uint32_t FLAC_STREAMINFO_BYTES = 34;

struct FlacStreamFormat {
    uint32_t channels = 0;       // 1 to 8
    uint32_t sampleRate = 0;     // Hz, above 0
    uint32_t bitsPerSample = 0;  // the stream's true depth
    // The STREAMINFO block's body as in the file, when the file has one.
    bool hasStreamInfo = false;
    uint8_t streamInfo[FLAC_STREAMINFO_BYTES] = {};
    // The speaker mask from the Vorbis comment WAVEFORMATEXTENSIBLE_CHANNEL_MASK; 0 when
    // the file has none.
    uint32_t channelMask = 0;
    // Samples per channel in the stream (from STREAMINFO, or from the last frame when
    // STREAMINFO has no count); 0 when unknown.
    uint64_t totalSamples = 0;
    // Seek works: the byte stream seeks and the container can find frames in it.
    bool seekable = false;
};

// A run of whole frames, back to back.
struct FlacFrameRun {
    const uint8_t* bytes = nullptr;  // the supplier's memory, valid until its next call
    uint32_t size = 0;
    uint64_t firstSample = 0;  // the stream sample number of the first frame's first sample
    uint32_t sampleCount = 0;  // samples per channel in the run
};

class FlacFrameSupplier {
  public:
    // The next frames from the current position: frames are added while the run's
    // samples stay within maxSamples, and the first frame always (alone, when it is
    // larger). S_OK with *run filled; S_FALSE after the last frame; a failure is the
    // byte stream's HRESULT (the position is then undefined until the next Seek).
    virtual HRESULT Next(uint32_t maxSamples, FlacFrameRun* run) = 0;
    // Positions at the frame that holds stream sample `sample`: S_OK with *frameStart
    // the frame's first sample (at or before `sample`); S_FALSE when `sample` is at or
    // past the end (Next then answers S_FALSE); a failure as for Next.
    virtual HRESULT Seek(uint64_t sample, uint64_t* frameStart) = 0;
    // Frees the supplier and lets go of its reader's byte stream.
    virtual void Destroy() = 0;

  protected:
    ~FlacFrameSupplier() = default;
};

// Opens the FLAC stream behind reader (at its position): reads and checks the header,
// fills *format and positions *supplier at the first frame. Fails with
// MF_E_UNSUPPORTED_BYTESTREAM_TYPE when no frame is found in the stream's first bytes,
// with the byte stream's HRESULT when a read fails, E_OUTOFMEMORY.
//
// A seam: the component links its container reading (container_frame_supplier.cpp),
// the source's tests a fake over frames in memory.
HRESULT FlacFrameSupplierOpen(const ByteStreamReader& reader, FlacStreamFormat* format,
                              FlacFrameSupplier** supplier);
