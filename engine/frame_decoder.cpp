#include "frame_decoder.h"

#include <cstdint>
#include <cstring>

#include "bit_reader.h"
#include "decoder_buffers.h"
#include "decorrelation.h"
#include "engine_memory.h"
#include "frame_footer.h"
#include "frame_header.h"
#include "output_shape.h"
#include "pcm_writer.h"
#include "residual.h"
#include "restoration.h"
#include "silencing.h"
#include "subframe.h"

namespace {

// How one candidate frame ended.
enum class FrameOutcome {
    DECODED,       // CRC-16 matched; samples are ready
    DAMAGED,       // CRC-16 mismatch; samples are silence
    REJECTED,      // header or subframes are not valid
    OUT_OF_INPUT,  // the input ended inside the frame
    NO_MEMORY,
};

// Decodes the frame whose sync code the reader has just read. A frame: header with its
// CRC-8, one subframe per channel, zero padding to the byte boundary, CRC-16 footer (16).
// The channels are restored once the CRC-16 matches; a frame cut short or damaged is not.
FrameOutcome DecodeFrame(FrameDecoder* decoder, BitReader* reader, uint32_t secondSyncByte) {
    const int headerResult =
        ReadFrameHeader(reader, secondSyncByte, &decoder->streamDefaults, &decoder->frameHeader);
    if (headerResult == DECODE_NEED_DATA) return FrameOutcome::OUT_OF_INPUT;
    if (headerResult != DECODE_OK) return FrameOutcome::REJECTED;

    const FrameHeader& header = decoder->frameHeader;
    if (!EnsureChannelBuffers(decoder, header.blockSize, header.channels))
        return FrameOutcome::NO_MEMORY;

    for (uint32_t ch = 0; ch < header.channels; ++ch) {
        const int result = ReadSubframe(decoder, reader, ch, ChannelBitsPerSample(header, ch));
        if (result == DECODE_OK) continue;
        if (result == DECODE_NEED_DATA) return FrameOutcome::OUT_OF_INPUT;
        if (result == DECODE_NO_MEMORY) return FrameOutcome::NO_MEMORY;
        // A verdict reached on the zero bits past the window (a wasted-bits run, a
        // partition order read there) says nothing about the frame: the input ran out.
        if (BitReaderExhausted(reader)) return FrameOutcome::OUT_OF_INPUT;
        // DECODE_BAD_FRAME, and DECODE_INVALID for reserved codes inside a subframe:
        // bad data like any other.
        return FrameOutcome::REJECTED;
    }

    bool matches = false;
    if (ReadFrameFooter(reader, &matches) != DECODE_OK) return FrameOutcome::OUT_OF_INPUT;
    if (!matches) return SilenceFrame(decoder) ? FrameOutcome::DAMAGED : FrameOutcome::NO_MEMORY;
    RestoreFrame(decoder);
    UndoDecorrelation(decoder);
    return FrameOutcome::DECODED;
}

// The state of one decode call.
struct DecodeCall {
    FrameDecoder* decoder;
    InputWindow* input;
    PcmWindow* output;
    bool finalWindow;
    // Every frame ends within this many bytes of its sync code; 0 when unknown.
    uint32_t frameBound;
    BitReader reader;
    uint32_t readerStart;     // offset in the input window of the reader's first byte
    bool readerReachesEnd;    // the reader covers the window up to its end
    uint32_t writtenOnEntry;  // output->written when the call began
    bool rejectedCandidate;
};

// Starts a new reader at offset start of the window; false when nothing is left.
bool StartReader(DecodeCall* call, uint32_t start) {
    const uint32_t remaining = call->input->size - start;
    if (remaining == 0) return false;
    // A window too long for one reader is read by several readers in turn.
    const uint32_t length = remaining < BIT_READER_MAX_LENGTH ? remaining : BIT_READER_MAX_LENGTH;
    call->readerStart = start;
    call->readerReachesEnd = length == remaining;
    return BitReaderInit(&call->reader, call->input->data + start, length) == 0;
}

// The result of a call that ran out of input.
int RanOut(const DecodeCall* call) {
    // Samples of a pending frame written at the start of the call count as output too.
    const bool wroteNothing = call->output->written == call->writtenOnEntry;
    return call->rejectedCandidate && wroteNothing ? DECODE_BAD_FRAME : DECODE_NEED_DATA;
}

int DecodeFrames(FrameDecoder* decoder, InputWindow* input, PcmWindow* output, bool finalWindow,
                 uint32_t frameBound) {
    if (!decoder || !input || !output || !output->base) return DECODE_INVALID;
    if (input->consumed > input->size || output->written > output->capacity) return DECODE_INVALID;
    const uint32_t writtenOnEntry = output->written;

    if (decoder->pendingOutput) {
        if (!FitsOutputShape(decoder->outputShape, decoder->frameHeader)) return DECODE_FORMAT_CHANGE;
        if (WritePendingPcm(decoder, output) == DECODE_OUTPUT_FULL) return DECODE_OUTPUT_FULL;
    }
    if (!input->data || input->consumed == input->size) return DECODE_NEED_DATA;

    DecodeCall call{};
    call.decoder = decoder;
    call.input = input;
    call.output = output;
    call.finalWindow = finalWindow;
    call.frameBound = finalWindow ? 0 : frameBound;
    call.writtenOnEntry = writtenOnEntry;
    if (!StartReader(&call, input->consumed)) return DECODE_NEED_DATA;

    for (;;) {
        // A last window gives up a candidate that runs out, like a damaged one.
        const bool finalReader = call.finalWindow && call.readerReachesEnd;
        uint32_t position = 0;
        uint32_t secondSyncByte = 0;
        if (FindSyncCode(&call.reader, &position, &secondSyncByte) != DECODE_OK) {
            // The skipped bytes are consumed; a last 0xFF waits for more input unless
            // none will come.
            input->consumed = finalReader ? input->size : call.readerStart + position;
            if (!call.readerReachesEnd && StartReader(&call, input->consumed)) continue;
            return RanOut(&call);
        }
        const uint32_t syncOffset = call.readerStart + position;
        // A candidate that the window may cut waits at its sync code, unparsed.
        if (input->size - syncOffset < call.frameBound) {
            input->consumed = syncOffset;
            return RanOut(&call);
        }

        const FrameOutcome outcome = DecodeFrame(decoder, &call.reader, secondSyncByte);
        if (outcome == FrameOutcome::OUT_OF_INPUT && !call.readerReachesEnd) {
            // Cut by the end of a reader shorter than the window: try again with a
            // reader from the sync code; one that ran out even so is given up.
            if (call.readerStart != syncOffset && StartReader(&call, syncOffset)) continue;
        } else if (outcome == FrameOutcome::OUT_OF_INPUT && !finalReader) {
            // Wait at the sync code: the whole frame decodes once the rest arrives.
            input->consumed = syncOffset;
            return RanOut(&call);
        }
        // consumed stays where the last decoded frame (or rejected candidate) left it.
        if (outcome == FrameOutcome::NO_MEMORY) return DECODE_NO_MEMORY;
        if (outcome == FrameOutcome::REJECTED || outcome == FrameOutcome::OUT_OF_INPUT) {
            // Search again one byte past the rejected sync code, in this same call.
            call.rejectedCandidate = true;
            input->consumed = syncOffset + 1;
            if (!StartReader(&call, syncOffset + 1)) return RanOut(&call);
            continue;
        }

        if (outcome == FrameOutcome::DECODED) {
            input->consumed = call.readerStart + BitReaderBitsConsumed(&call.reader) / 8;
        } else {
            // A damaged frame's true end is unknown (its subframes may have run into
            // the next frame): it is consumed up to one past its sync byte, and the
            // search goes on from there.
            input->consumed = syncOffset + 1;
        }
        decoder->pendingSamples = decoder->frameHeader.blockSize;
        // A damaged frame has taken the output's shape; a good one of another shape waits.
        if (!FitsOutputShape(decoder->outputShape, decoder->frameHeader)) {
            decoder->pendingOutput = 1;
            return DECODE_FORMAT_CHANGE;
        }
        if (WritePendingPcm(decoder, output) == DECODE_OUTPUT_FULL) return DECODE_OUTPUT_FULL;
        if (outcome == FrameOutcome::DAMAGED && !StartReader(&call, syncOffset + 1))
            return RanOut(&call);
    }
}

}  // namespace

FrameDecoder* FrameDecoderCreate() {
    void* block = EngineAllocate(sizeof(FrameDecoder));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(FrameDecoder));
    FrameDecoder* decoder = static_cast<FrameDecoder*>(block);
    for (uint32_t ch = 0; ch < MAX_CHANNELS; ++ch) RicePartitionStoreInit(&decoder->riceContents[ch]);
    decoder->pcmFormat = PCM_FORMAT_S16;
    FrameDecoderSelectKernels(decoder, FrameDecoderDefaultKernelSet());
    return decoder;
}

int FrameDecoderDestroy(FrameDecoder* decoder) {
    if (!decoder) return DECODE_OK;
    for (uint32_t ch = 0; ch < MAX_CHANNELS; ++ch) RicePartitionStoreRelease(&decoder->riceContents[ch]);
    ReleaseChannelBuffers(decoder);
    EngineRelease(decoder);
    return DECODE_OK;
}

int FrameDecoderReset(FrameDecoder* decoder) {
    if (!decoder) return DECODE_INVALID;
    for (uint32_t ch = 0; ch < MAX_CHANNELS; ++ch) RicePartitionStoreRelease(&decoder->riceContents[ch]);
    decoder->pendingOutput = 0;
    decoder->pendingSamples = 0;
    return DECODE_OK;
}

int FrameDecoderDecode(FrameDecoder* decoder, InputWindow* input, PcmWindow* output) {
    return DecodeFrames(decoder, input, output, false, 0);
}

int FrameDecoderDecodeBounded(FrameDecoder* decoder, InputWindow* input, PcmWindow* output,
                              uint32_t largestFrame) {
    return DecodeFrames(decoder, input, output, false, largestFrame);
}

int FrameDecoderDecodeFinal(FrameDecoder* decoder, InputWindow* input, PcmWindow* output) {
    return DecodeFrames(decoder, input, output, true, 0);
}

int FrameDecoderSetPcmFormat(FrameDecoder* decoder, uint32_t format) {
    if (!decoder || format >= PCM_FORMAT_COUNT) return DECODE_INVALID;
    // Takes effect from the next write, including the rest of a pending frame.
    decoder->pcmFormat = format;
    return DECODE_OK;
}

int FrameDecoderSetStreamInfo(FrameDecoder* decoder, uint32_t sampleRate, uint32_t bitsPerSample) {
    if (!decoder) return DECODE_INVALID;
    if (bitsPerSample != 0 &&
        (bitsPerSample < MIN_BITS_PER_SAMPLE || bitsPerSample > MAX_BITS_PER_SAMPLE))
        return DECODE_INVALID;
    // Read by the header of every later frame; a frame already decoded keeps its values.
    decoder->streamDefaults.sampleRate = sampleRate;
    decoder->streamDefaults.bitsPerSample = bitsPerSample;
    return DECODE_OK;
}

int FrameDecoderSetOutputShape(FrameDecoder* decoder, uint32_t channels, uint32_t sampleRate,
                               uint32_t bitsPerSample) {
    if (!decoder || channels > MAX_CHANNELS || bitsPerSample > MAX_BITS_PER_SAMPLE ||
        (bitsPerSample != 0 && bitsPerSample < MIN_BITS_PER_SAMPLE))
        return DECODE_INVALID;
    // Read when the next frame is written, a pending one included.
    decoder->outputShape = FrameShape{channels, sampleRate, bitsPerSample};
    return DECODE_OK;
}

int FrameDecoderPendingShape(const FrameDecoder* decoder, FrameShape* shape) {
    if (!decoder || !shape) return DECODE_INVALID;
    *shape = FrameShape{0, 0, 0};
    if (!decoder->pendingOutput) return DECODE_NEED_DATA;
    const FrameHeader& header = decoder->frameHeader;
    *shape = FrameShape{header.channels, header.sampleRate, header.bitsPerSample};
    return DECODE_OK;
}
