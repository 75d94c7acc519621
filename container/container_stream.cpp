#include "container_stream.h"

#include "frame_search.h"

namespace {

// One of the channel count, rate or depth: STREAMINFO's unless the frame's differs
// (a frame value of 0 defers to STREAMINFO).
uint32_t Resolve(bool hasStreamInfo, uint32_t streamInfo, uint32_t frame, uint32_t flag,
                 uint32_t* contradicted) {
    if (!hasStreamInfo) return frame;
    if (frame == 0 || frame == streamInfo) return streamInfo;
    *contradicted |= flag;
    return frame;
}

// The rules a stream whose first frame is candidate follows, numbered as numbering says.
FrameRules RulesFor(ContainerStream* stream, const ContainerFrame& candidate, uint32_t numbering) {
    const ContainerLayout& layout = stream->layout;
    const StreamInfo& info = layout.streamInfo;
    const FrameHeader& header = candidate.header;
    stream->contradicted = 0;
    stream->sampleRate = Resolve(layout.hasStreamInfo, info.sampleRate, header.sampleRate,
                                 CONTRADICTED_SAMPLE_RATE, &stream->contradicted);
    stream->channels = Resolve(layout.hasStreamInfo, info.channels, header.channels,
                               CONTRADICTED_CHANNELS, &stream->contradicted);
    stream->bitsPerSample = Resolve(layout.hasStreamInfo, info.bitsPerSample, header.bitsPerSample,
                                    CONTRADICTED_BITS_PER_SAMPLE, &stream->contradicted);

    FrameRules rules;
    rules.streamDefaults = LayoutStreamDefaults(layout);
    rules.channels = stream->channels;
    rules.bitsPerSample = stream->bitsPerSample;
    rules.sampleRate = stream->sampleRate;
    rules.totalSamples = layout.hasStreamInfo ? info.totalSamples : 0;
    const bool variable = header.numberType == FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
    rules.blocking = variable ? BLOCKING_VARIABLE : BLOCKING_FIXED;
    rules.numbering = numbering;
    // STREAMINFO's largest block, unless the first frame shows it wrong.
    const bool streamInfoBlocks = layout.hasStreamInfo && info.maxBlockSize >= header.blockSize;
    rules.maxBlockSize = streamInfoBlocks ? info.maxBlockSize : 65536;
    rules.blockSize = header.blockSize;
    if (!variable && numbering == NUMBERING_FRAMES && streamInfoBlocks &&
        info.minBlockSize == info.maxBlockSize) {
        // Every frame but the last has STREAMINFO's one block size (a first frame that is
        // also the last may be shorter).
        rules.blockSize = info.maxBlockSize;
    }
    rules.firstSample = FrameFirstSample(rules, header);
    return rules;
}

// The numberings to try for a first frame with the blocking bit clear, most likely
// first: STREAMINFO's minimum and maximum block sizes tell an old variable-blocking
// stream; the next frame's header decides.
uint32_t Numberings(const ContainerLayout& layout, const FrameHeader& header, uint32_t* order) {
    if (header.numberType == FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
        order[0] = NUMBERING_SAMPLES;
        return 1;
    }
    const StreamInfo& info = layout.streamInfo;
    const bool oldVariable = layout.hasStreamInfo && info.minBlockSize != info.maxBlockSize;
    order[0] = oldVariable ? NUMBERING_SAMPLES : NUMBERING_FRAMES;
    order[1] = oldVariable ? NUMBERING_FRAMES : NUMBERING_SAMPLES;
    return 2;
}

// A first frame whose successor's header is damaged: a later confirmed frame of the
// stream within a few frames vouches for it, and its CRC-16 comes out 0 before that
// frame (where it ends).
int VouchForFirstFrame(ReadWindow* window, const FrameRules& rules, const ContainerFrame& candidate) {
    const uint64_t bound = FrameBytesBound(candidate.header.channels, candidate.header.blockSize);
    const uint64_t shortest = candidate.headerBytes + candidate.header.channels + 2;
    ContainerFrame later;
    ContainerFrame next;
    bool hasNext = false;
    int result =
        FindConfirmedFrame(window, rules, candidate.offset + shortest, candidate.offset + 4 * bound,
                           SampleRange{candidate.sample + 1, UINT64_MAX}, &later, &next, &hasNext);
    if (result != CONTAINER_OK) return result;
    bool zero = false;
    result = CrcComesOutZero(window, candidate.offset, candidate.offset + shortest, later.offset, &zero);
    if (result != CONTAINER_OK) return result;
    return zero ? CONTAINER_OK : CONTAINER_NOT_FOUND;
}

}  // namespace

bool ContainerCanSeek(const ContainerStream* stream) {
    return stream->reader->Seekable() && stream->window.endKnown;
}

int ContainerOpen(ContainerStream* stream, ContainerReader* reader, ContainerObserver* observer) {
    if (stream == nullptr || reader == nullptr) return CONTAINER_INVALID;
    stream->reader = reader;
    stream->firstFrame = ContainerFrame{};
    stream->rules = FrameRules{};
    stream->sampleRate = stream->channels = stream->bitsPerSample = stream->contradicted = 0;
    ReadWindowInit(&stream->window, reader);
    int result = ReadContainerLayout(&stream->window, &stream->layout, observer);
    if (result != CONTAINER_OK) return result;

    FrameRules open;
    open.streamDefaults = LayoutStreamDefaults(stream->layout);
    for (uint64_t at = stream->layout.frameSearchStart;;) {
        ContainerFrame candidate;
        result = FindFrameHeader(&stream->window, open, at, UINT64_MAX, ANY_SAMPLE, &candidate);
        if (result != CONTAINER_OK) {
            stream->sampleRate = stream->channels = stream->bitsPerSample = stream->contradicted = 0;
            return result;
        }
        uint32_t numberings[2];
        const uint32_t count = Numberings(stream->layout, candidate.header, numberings);
        for (uint32_t i = 0; i < count; ++i) {
            const FrameRules rules = RulesFor(stream, candidate, numberings[i]);
            candidate.sample = rules.firstSample;
            ContainerFrame next;
            bool hasNext = false;
            result = ConfirmFrame(&stream->window, rules, candidate, &next, &hasNext);
            if (result == CONTAINER_NOT_FOUND)
                result = VouchForFirstFrame(&stream->window, rules, candidate);
            if (result == CONTAINER_OK) {
                stream->rules = rules;
                stream->firstFrame = candidate;
                // The frame numbered 0 is the first frame header; when it was not found,
                // complete metadata still says where it stood.
                stream->framesBase = candidate.sample == 0 || !stream->layout.metadataComplete
                                         ? candidate.offset
                                         : stream->layout.frameSearchStart;
                return CONTAINER_OK;
            }
            if (result != CONTAINER_NOT_FOUND) return result;
        }
        at = candidate.offset + 1;
    }
}
