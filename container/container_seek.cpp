#include "container_seek.h"

#include "frame_search.h"
#include "seek_table.h"

namespace {

// How far apart (in bytes) a known frame before the position and a bound after it may
// be for a scan forward from frame to frame to take over from the bisection.
constexpr uint64_t SCAN_SPAN = CONTAINER_READ_BYTES;

uint32_t CeilLog2(uint64_t value) {
    uint32_t bits = 0;
    while (bits < 64 && (uint64_t{1} << bits) < value) ++bits;
    return bits;
}

uint64_t SearchBound(const ContainerStream* stream) {
    const uint32_t channels = stream->rules.channels != 0 ? stream->rules.channels : MAX_CHANNELS;
    return FrameBytesBound(channels, stream->rules.maxBlockSize);
}

bool Holds(const ContainerFrame& frame, uint64_t sample) {
    return sample >= frame.sample && sample - frame.sample < frame.header.blockSize;
}

struct Bracket {
    // A confirmed frame that starts at or before the target.
    ContainerFrame low;
    // Every frame at or after this offset starts after the target, and no frame before
    // it starts at or after highSample.
    uint64_t highOffset;
    uint64_t highSample;
};

// The header a seek point names, when it fits the stream and starts at the point's sample.
bool PointFrame(ContainerStream* stream, const SeekPoint& point, ContainerFrame* frame, int* result) {
    *result = CONTAINER_OK;
    const uint64_t offset = stream->framesBase + point.offset;
    if (point.offset >= stream->window.end || offset >= stream->window.end) return false;
    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    *result = ReadWindowAt(&stream->window, offset, FRAME_HEADER_LOOK_BYTES, &bytes, &available);
    if (*result != CONTAINER_OK || available < 2 || !IsFrameSync(bytes)) return false;
    if (ReadFrameHeaderAt(bytes, available, ReadWindowReachesEnd(&stream->window),
                          &stream->rules.streamDefaults, &frame->header,
                          &frame->headerBytes) != HEADER_OK) {
        return false;
    }
    frame->offset = offset;
    frame->sample = FrameFirstSample(stream->rules, frame->header);
    return frame->sample == point.sample && FrameFitsRules(stream->rules, frame->header, frame->sample);
}

// Narrows the bracket with the seek points around target, each verified at its offset.
int ApplySeekTable(ContainerStream* stream, uint64_t target, Bracket* bracket) {
    bool hasBelow = false;
    bool hasAbove = false;
    SeekPoint below;
    SeekPoint above;
    int result =
        FindSeekPoints(&stream->window, stream->layout, target, &hasBelow, &below, &hasAbove, &above);
    if (result != CONTAINER_OK) return result;
    ContainerFrame frame;
    if (hasBelow && below.sample > bracket->low.sample && PointFrame(stream, below, &frame, &result)) {
        ContainerFrame next;
        bool hasNext = false;
        result = ConfirmFrame(&stream->window, stream->rules, frame, &next, &hasNext);
        if (result == CONTAINER_OK && frame.offset > bracket->low.offset) bracket->low = frame;
    }
    if (result != CONTAINER_OK && result != CONTAINER_NOT_FOUND) return result;
    if (hasAbove && PointFrame(stream, above, &frame, &result) && frame.offset > bracket->low.offset &&
        frame.offset < bracket->highOffset) {
        bracket->highOffset = frame.offset;
        bracket->highSample = frame.sample;
    }
    return result == CONTAINER_NOT_FOUND ? CONTAINER_OK : result;
}

// Steps from the bracket's low frame, frame by frame, to the one that holds target. A
// frame is handed out once the frame after it (or its CRC-16, for the last) confirms it;
// where frames are missing, the step goes to the next confirmed frame behind them.
int ScanForward(ContainerStream* stream, uint64_t target, Bracket* bracket, ContainerFrame* found) {
    for (ContainerFrame frame = bracket->low;;) {
        ContainerFrame next;
        bool hasNext = false;
        int result = ConfirmFrame(&stream->window, stream->rules, frame, &next, &hasNext);
        if (result != CONTAINER_OK && result != CONTAINER_NOT_FOUND) return result;
        if (result == CONTAINER_OK) bracket->low = frame;
        *found = bracket->low;
        if (result == CONTAINER_OK && Holds(frame, target)) return CONTAINER_OK;
        if (result == CONTAINER_OK && !hasNext)
            return CONTAINER_PAST_END;  // the last frame ends before target
        if (result == CONTAINER_NOT_FOUND) {
            const SampleRange wanted{frame.sample + 1, bracket->highSample - 1};
            ContainerFrame resumed;
            result = FindConfirmedFrame(&stream->window, stream->rules, frame.offset + 1,
                                        bracket->highOffset, wanted, &resumed, &next, &hasNext);
            if (result == CONTAINER_NOT_FOUND) return CONTAINER_OK;
            if (result != CONTAINER_OK) return result;
            if (resumed.sample > target) return CONTAINER_OK;  // target lies in what is missing
            bracket->low = resumed;
            *found = resumed;
            if (Holds(resumed, target)) return CONTAINER_OK;
            if (!hasNext) return CONTAINER_PAST_END;
        }
        // A successor that stands past the bracket contradicts what the bisection saw:
        // the stream is damaged there; keep the frame before.
        if (next.offset >= bracket->highOffset) return CONTAINER_OK;
        frame = next;
    }
}

}  // namespace

uint32_t ContainerSeekReadCap(const ContainerStream* stream) {
    const uint64_t span = stream->window.end > stream->firstFrame.offset
                              ? stream->window.end - stream->firstFrame.offset
                              : 1;
    const uint64_t rounds = CeilLog2((span + CONTAINER_READ_BYTES - 1) / CONTAINER_READ_BYTES) + 4;
    const uint64_t perRound =
        (SearchBound(stream) + CONTAINER_READ_BYTES - 1) / CONTAINER_READ_BYTES + 2;
    const uint64_t table = CeilLog2(uint64_t{stream->layout.seekPoints} + 1) + 2;
    return static_cast<uint32_t>(rounds * perRound + table);
}

int ContainerSeek(ContainerStream* stream, uint64_t position, ContainerFrame* frame) {
    if (stream == nullptr || frame == nullptr || stream->reader == nullptr) return CONTAINER_INVALID;
    if (!ContainerCanSeek(stream)) return CONTAINER_CANNOT_SEEK;
    const FrameRules& rules = stream->rules;
    if (rules.totalSamples != 0 && position >= rules.totalSamples) return CONTAINER_PAST_END;
    if (position > UINT64_MAX - rules.firstSample) return CONTAINER_PAST_END;
    const uint64_t target = rules.firstSample + position;

    Bracket bracket{stream->firstFrame, stream->window.end, UINT64_MAX};
    ReadWindow* window = &stream->window;
    window->readCap = window->reads + ContainerSeekReadCap(stream);
    int result = CONTAINER_OK;
    if (!Holds(bracket.low, target) && stream->layout.seekPoints != 0) {
        result = ApplySeekTable(stream, target, &bracket);
    }
    const uint64_t bound = SearchBound(stream);
    while (result == CONTAINER_OK && !Holds(bracket.low, target)) {
        const uint64_t span = bracket.highOffset - bracket.low.offset;
        if (span <= SCAN_SPAN + bound) {
            result = ScanForward(stream, target, &bracket, frame);
            if (result == READ_WINDOW_CAP_REACHED) break;
            window->readCap = 0;
            return result;
        }
        const uint64_t middle = bracket.low.offset + span / 2;
        const uint64_t limit = middle + bound < bracket.highOffset ? middle + bound : bracket.highOffset;
        const SampleRange wanted{bracket.low.sample + 1, bracket.highSample - 1};
        ContainerFrame found;
        ContainerFrame next;
        bool hasNext = false;
        result = FindConfirmedFrame(window, rules, middle, limit, wanted, &found, &next, &hasNext);
        if (result == CONTAINER_NOT_FOUND) {
            bracket.highOffset = middle;
            result = CONTAINER_OK;
        } else if (result == CONTAINER_OK && found.sample <= target) {
            bracket.low = found;
        } else if (result == CONTAINER_OK) {
            bracket.highOffset = middle;
            bracket.highSample = found.sample;
        }
    }
    window->readCap = 0;
    if (result == READ_WINDOW_CAP_REACHED || (result == CONTAINER_OK && Holds(bracket.low, target))) {
        *frame = bracket.low;
        return CONTAINER_OK;
    }
    return result;
}
