#include "stream_duration.h"

#include "frame_search.h"

namespace {

// Follows the frames from a confirmed one to the last: one confirmed by its CRC-16, or
// the last whose predecessor vouches for it (bytes that are no frame may trail the
// stream).
int FollowToTheLast(ContainerStream* stream, const FrameRules& rules, ContainerFrame* frame,
                    ContainerFrame* next, bool hasNext) {
    while (hasNext) {
        *frame = *next;
        const int result = ConfirmFrame(&stream->window, rules, *frame, next, &hasNext);
        if (result == CONTAINER_NOT_FOUND) return CONTAINER_OK;
        if (result != CONTAINER_OK) return result;
    }
    return CONTAINER_OK;
}

}  // namespace

int ContainerDuration(ContainerStream* stream, uint64_t* samples, bool* fromFrames) {
    if (stream == nullptr || samples == nullptr || fromFrames == nullptr || stream->reader == nullptr)
        return CONTAINER_INVALID;
    *fromFrames = false;
    if (stream->rules.totalSamples != 0) {
        *samples = stream->rules.totalSamples;
        return CONTAINER_OK;
    }
    if (!ContainerCanSeek(stream)) return CONTAINER_CANNOT_SEEK;

    // The numbering runs on where a stream changes its channels, rate or depth: the
    // last frame is looked for with those open.
    FrameRules rules = stream->rules;
    rules.channels = rules.bitsPerSample = rules.sampleRate = 0;
    // The last frame starts within one frame bound of the end: look at the last window
    // first, then further back until a whole bound is covered.
    const uint64_t bound = FrameBytesBound(MAX_CHANNELS, rules.maxBlockSize);
    const uint64_t end = stream->window.end;
    const uint64_t first = stream->firstFrame.offset;
    const uint64_t deepest =
        end - first > bound + CONTAINER_READ_BYTES ? end - bound - CONTAINER_READ_BYTES : first;
    ContainerFrame frame;
    ContainerFrame next;
    bool hasNext = false;
    int result = CONTAINER_NOT_FOUND;
    stream->window.readCap = stream->window.reads + ContainerSeekReadCap(stream);
    for (uint64_t from = end - first > CONTAINER_READ_BYTES ? end - CONTAINER_READ_BYTES : first;;) {
        const SampleRange wanted{stream->firstFrame.sample, UINT64_MAX};
        result = FindConfirmedFrame(&stream->window, rules, from, end, wanted, &frame, &next, &hasNext);
        if (result != CONTAINER_NOT_FOUND || from == deepest) break;
        from = from - deepest > CONTAINER_READ_BYTES ? from - CONTAINER_READ_BYTES : deepest;
    }
    if (result == CONTAINER_OK) result = FollowToTheLast(stream, rules, &frame, &next, hasNext);
    stream->window.readCap = 0;
    if (result == READ_WINDOW_CAP_REACHED) return CONTAINER_NOT_FOUND;
    if (result != CONTAINER_OK) return result;
    *samples = ContainerFramePosition(stream, frame) + frame.header.blockSize;
    *fromFrames = true;
    return CONTAINER_OK;
}
