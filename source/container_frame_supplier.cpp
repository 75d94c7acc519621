// The component's frame supplier: the container layer's reading of the file behind the
// media source. ContainerOpen reads the metadata and finds the first frame; each run
// then follows the container's confirmed frame boundaries from frame to frame, and
// seeking is ContainerSeek.
#include <cstring>

#include "byte_stream_container_reader.h"
#include "container_seek.h"
#include "container_stream.h"
#include "flac_frame_supplier.h"
#include "frame_search.h"
#include "heap_object.h"
#include "stream_duration.h"

namespace {

// The smallest run buffer; it grows to the largest run and stays.
constexpr uint32_t MIN_BUFFER_BYTES = 65536;
// Damage is looked past for at most this far from the frame before it: as far as a
// forward-only stream keeps its bytes, so that the damaged bytes can still be handed on.
constexpr uint64_t RESUME_SPAN = CONTAINER_LOOKBACK_BYTES;

class ContainerFrameSupplier final : public FlacFrameSupplier {
  public:
    ContainerFrameSupplier() = default;
    ~ContainerFrameSupplier() {
        if (buffer != nullptr) HeapFree(GetProcessHeap(), 0, buffer);
    }
    ContainerFrameSupplier(const ContainerFrameSupplier&) = delete;
    ContainerFrameSupplier& operator=(const ContainerFrameSupplier&) = delete;

    HRESULT Open(const ByteStreamReader& byteStream, FlacStreamFormat* format);

    HRESULT Next(uint32_t maxSamples, FlacFrameRun* run) override;
    HRESULT Seek(uint64_t sample, uint64_t* frameStart) override;
    void Destroy() override { HeapObjectDelete(this); }

  private:
    // Where the current frame ends and what follows it.
    struct Extent {
        uint64_t end = 0;
        // Its samples: to the first sample of what follows, or the last frame's block.
        uint64_t samples = 0;
        bool hasFollowing = false;
        ContainerFrame following;
        // False for a last frame cut by the end of the stream: it is not handed on.
        bool whole = false;
    };

    uint64_t Position(const ContainerFrame& frame) const {
        return ContainerFramePosition(&stream, frame);
    }
    // The HRESULT of a container failure.
    HRESULT Failure(int result) const;
    // Measures the current frame into extent (once per frame).
    int Measure();
    // The first confirmed frame after the current one, past damage.
    int FindResumption(ContainerFrame* found);
    // Appends the stream's bytes [from, to) to the run buffer.
    int Append(uint64_t from, uint64_t to);
    bool Reserve(uint64_t bytes);
    void End(uint64_t position) {
        ended = true;
        endPosition = position;
    }
    HRESULT SeekForward(uint64_t sample, uint64_t* frameStart);

    ByteStreamContainerReader reader;
    ContainerStream stream;
    // The stream's rules with the channels, depth and rate left open, so that a stream
    // that changes them mid-way is followed through the change (the decoder announces
    // it), and the sample count too: frames behind a STREAMINFO count that is too small
    // still play (seeking and the duration keep to the count).
    FrameRules walk;
    ContainerFrame current;
    bool measured = false;
    Extent extent;
    bool ended = false;
    uint64_t endPosition = 0;
    // A failure met after a run was complete, answered by the next call.
    HRESULT pending = S_OK;
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t size = 0;
};

HRESULT ContainerFrameSupplier::Failure(int result) const {
    if (result == CONTAINER_READ_ERROR) return reader.Failure();
    return E_UNEXPECTED;
}

HRESULT ContainerFrameSupplier::Open(const ByteStreamReader& byteStream, FlacStreamFormat* format) {
    HRESULT hr = reader.Attach(byteStream);
    if (FAILED(hr)) return hr;
    int result = ContainerOpen(&stream, &reader, nullptr);
    if (result == CONTAINER_NOT_FOUND) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    if (result != CONTAINER_OK) return Failure(result);
    // A rate of 0 would leave the source without a clock.
    if (stream.sampleRate == 0 || stream.channels == 0 || stream.channels > MAX_CHANNELS)
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    walk = stream.rules;
    walk.channels = walk.bitsPerSample = walk.sampleRate = 0;
    walk.totalSamples = 0;
    current = stream.firstFrame;

    FlacStreamFormat opened;
    opened.channels = stream.channels;
    opened.sampleRate = stream.sampleRate;
    opened.bitsPerSample = stream.bitsPerSample;
    opened.hasStreamInfo = stream.layout.hasStreamInfo;
    if (opened.hasStreamInfo) {
        static_assert(FLAC_STREAMINFO_BYTES == STREAMINFO_BYTES, "one STREAMINFO size");
        std::memcpy(opened.streamInfo, stream.layout.streamInfo.bytes, FLAC_STREAMINFO_BYTES);
    }
    opened.channelMask = stream.layout.hasChannelMask ? stream.layout.channelMask : 0;
    bool fromFrames = false;
    result = ContainerDuration(&stream, &opened.totalSamples, &fromFrames);
    if (result == CONTAINER_READ_ERROR) return Failure(result);
    // Not known: STREAMINFO has no count and the last frame cannot be looked for.
    if (result != CONTAINER_OK) opened.totalSamples = 0;
    opened.seekable = ContainerCanSeek(&stream);
    *format = opened;
    return S_OK;
}

int ContainerFrameSupplier::FindResumption(ContainerFrame* found) {
    // A frame that carries the same samples as the damaged one (a frame behind a cut one
    // that its sync code began) takes its place.
    const SampleRange later{current.sample, UINT64_MAX};
    const uint64_t limit = current.offset + RESUME_SPAN;
    for (uint64_t at = current.offset + 1;;) {
        int result = FindFrameHeader(&stream.window, walk, at, limit, later, found);
        if (result != CONTAINER_OK) return result;
        ContainerFrame next;
        bool hasNext = false;
        result = ConfirmFrame(&stream.window, walk, *found, &next, &hasNext);
        if (result != CONTAINER_NOT_FOUND) return result;
        at = found->offset + 1;
    }
}

int ContainerFrameSupplier::Measure() {
    if (measured) return CONTAINER_OK;
    Extent measuring;
    ContainerFrame next;
    bool hasNext = false;
    int result = ConfirmFrame(&stream.window, walk, current, &next, &hasNext);
    if (result == CONTAINER_OK) {
        measuring.whole = true;
        measuring.hasFollowing = hasNext;
        measuring.following = next;
        measuring.end = hasNext ? next.offset : stream.window.end;
    } else if (result == CONTAINER_NOT_FOUND) {
        // No frame follows where this one ends: damage, which passes to the decoder as it
        // is, up to the next confirmed frame; or the end of the frames.
        result = FindResumption(&next);
        if (result == CONTAINER_OK) {
            measuring.whole = true;
            measuring.hasFollowing = true;
            measuring.following = next;
            measuring.end = next.offset;
        } else if (result == CONTAINER_NOT_FOUND) {
            // The last frame, with bytes behind it that are no frame (a tag, junk), when its
            // CRC-16 comes out 0 within its bound; otherwise the end cuts it. (A cut frame
            // whose CRC-16 happens to come out 0 goes to the decoder, which gives it up.)
            const uint64_t bound = FrameBytesBound(current.header.channels, current.header.blockSize);
            uint64_t present = 0;
            result = ReadWindowPresent(&stream.window, current.offset, bound, &present);
            const uint64_t shortest = current.headerBytes + current.header.channels + 2;
            if (result == CONTAINER_OK)
                result = CrcComesOutZero(&stream.window, current.offset, current.offset + shortest,
                                         current.offset + present, &measuring.whole);
            measuring.end = current.offset + present;
        }
    }
    if (result != CONTAINER_OK) return result;
    measuring.samples =
        measuring.hasFollowing ? measuring.following.sample - current.sample : current.header.blockSize;
    extent = measuring;
    measured = true;
    return CONTAINER_OK;
}

bool ContainerFrameSupplier::Reserve(uint64_t bytes) {
    if (bytes <= capacity) return true;
    if (bytes > UINT32_MAX / 2) return false;
    uint64_t grown = capacity < MIN_BUFFER_BYTES ? MIN_BUFFER_BYTES : uint64_t{capacity} * 2;
    if (grown < bytes) grown = bytes;
    uint8_t* larger = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(grown)));
    if (larger == nullptr) return false;
    if (size != 0) std::memcpy(larger, buffer, size);
    if (buffer != nullptr) HeapFree(GetProcessHeap(), 0, buffer);
    buffer = larger;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

int ContainerFrameSupplier::Append(uint64_t from, uint64_t to) {
    if (!Reserve(uint64_t{size} + (to - from))) return CONTAINER_INVALID;
    for (uint64_t at = from; at < to;) {
        const uint64_t left = to - at;
        const uint8_t* data = nullptr;
        uint32_t available = 0;
        const int result = ReadWindowAt(
            &stream.window, at,
            left < CONTAINER_READ_BYTES ? static_cast<uint32_t>(left) : CONTAINER_READ_BYTES, &data,
            &available);
        if (result != CONTAINER_OK) return result;
        if (available == 0) return CONTAINER_NOT_FOUND;  // the stream has become shorter
        const uint32_t count = left < available ? static_cast<uint32_t>(left) : available;
        std::memcpy(buffer + size, data, count);
        size += count;
        at += count;
    }
    return CONTAINER_OK;
}

HRESULT ContainerFrameSupplier::Next(uint32_t maxSamples, FlacFrameRun* run) {
    if (FAILED(pending)) {
        const HRESULT failed = pending;
        pending = S_OK;
        return failed;
    }
    if (ended) return S_FALSE;
    size = 0;
    const uint64_t first = Position(current);
    uint64_t samples = 0;
    for (;;) {
        int result = Measure();
        const uint32_t before = size;
        if (result == CONTAINER_OK && !extent.whole) {
            End(Position(current));
            break;
        }
        // Damage that a frame of the same samples replaces adds none: a run ends only once
        // it holds samples, so that no sample lasts no time.
        if (result == CONTAINER_OK && samples != 0 && samples + extent.samples > maxSamples) break;
        if (result == CONTAINER_OK) result = Append(current.offset, extent.end);
        if (result != CONTAINER_OK) {
            // An allocation that fails is E_OUTOFMEMORY; the frames already taken go out
            // first, and the failure answers the next call.
            const HRESULT failed = result == CONTAINER_INVALID ? E_OUTOFMEMORY : Failure(result);
            size = before;
            if (size == 0) return failed;
            pending = failed;
            break;
        }
        samples += extent.samples;
        if (!extent.hasFollowing) {
            End(first + samples);
            break;
        }
        current = extent.following;
        measured = false;
    }
    if (size == 0) return S_FALSE;
    run->bytes = buffer;
    run->size = size;
    run->firstSample = first;
    run->sampleCount = samples > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(samples);
    return S_OK;
}

// A stream that cannot seek goes forward only: to a sample at or after the current
// frame by reading on from frame to frame; a sample behind it is
// MF_E_BYTESTREAM_NOT_SEEKABLE (the source offers no seeking then, but a start after a
// stop asks for sample 0).
HRESULT ContainerFrameSupplier::SeekForward(uint64_t sample, uint64_t* frameStart) {
    for (;;) {
        if (ended) return sample >= endPosition ? S_FALSE : MF_E_BYTESTREAM_NOT_SEEKABLE;
        const uint64_t position = Position(current);
        if (sample < position) return MF_E_BYTESTREAM_NOT_SEEKABLE;
        const int result = Measure();
        if (result != CONTAINER_OK) return Failure(result);
        if (!extent.whole) {
            End(position);
        } else if (sample - position < extent.samples) {
            *frameStart = position;
            return S_OK;
        } else if (!extent.hasFollowing) {
            End(position + extent.samples);
        } else {
            current = extent.following;
            measured = false;
        }
    }
}

HRESULT ContainerFrameSupplier::Seek(uint64_t sample, uint64_t* frameStart) {
    pending = S_OK;
    if (!ContainerCanSeek(&stream)) return SeekForward(sample, frameStart);
    ContainerFrame frame;
    const int result = ContainerSeek(&stream, sample, &frame);
    if (result == CONTAINER_PAST_END) {
        End(sample);
        return S_FALSE;
    }
    if (result != CONTAINER_OK && result != CONTAINER_NOT_FOUND) return Failure(result);
    // No frame before the sample can be confirmed: the stream is played from its first.
    current = result == CONTAINER_OK ? frame : stream.firstFrame;
    measured = false;
    ended = false;
    *frameStart = Position(current);
    return S_OK;
}

}  // namespace

HRESULT FlacFrameSupplierOpen(const ByteStreamReader& reader, FlacStreamFormat* format,
                              FlacFrameSupplier** supplier) {
    *supplier = nullptr;
    ContainerFrameSupplier* made = HeapObjectNew<ContainerFrameSupplier>();
    if (made == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = made->Open(reader, format);
    if (FAILED(hr)) {
        made->Destroy();
        return hr;
    }
    *supplier = made;
    return S_OK;
}
