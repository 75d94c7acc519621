#include "redecode_policy.h"

#include "frame_header.h"

namespace {

// The largest frame that bounds decode calls instead of the search for frame starts:
// frames come out only once this many bytes are held behind their start, so a larger
// STREAMINFO value (many channels, or a loose one) would hold output back too long.
constexpr uint32_t LARGEST_BOUNDING_FRAME = 65536;

// A bounded call waits for this many largest frames of held bytes (up to
// LARGEST_BOUNDED_WAIT), so that it decodes several frames into one output sample: a
// call and an output sample cost the same however many frames they hold, and with 4 KiB
// input samples of a 16-bit stream one call per frame made the transform about 1.5 %
// slower, and four frames a call still 1 %. A multiple keeps what output waits for in
// proportion to the stream's own frames, for a source that delivers a live stream in
// small samples.
constexpr uint32_t FRAMES_PER_BOUNDED_CALL = 8;

// The most held bytes that a bounded call waits for: three quarters of the accumulation
// (256 KiB), which leaves room for the input sample that completes the wait. A 24-bit
// 96 kHz stereo stream has frames of 26 KB: a wait of 64 KiB gave it calls of two
// frames, and with 4 KiB input samples the transform cost about 0.5 to 0.9 % more than
// with the seven frames a call that this allows (once the bytes a call leaves go back to
// the buffer's start right after it; without that, the fuller moves ate the gain).
constexpr uint32_t LARGEST_BOUNDED_WAIT = 196608;

}  // namespace

void RedecodePolicy::SampleArriving(const FrameDecoder* decoder, const uint8_t* data, uint32_t length,
                                    uint32_t held) {
    sampleBeganAtFrame = held == 0 && FrameDecoderLargestFrame(decoder, data, length) != 0;
}

uint32_t RedecodePolicy::WindowBytes(const FrameDecoder* decoder, const uint8_t* data, uint32_t size,
                                     uint32_t largestFrame, bool wholeWindow) {
    callBound = 0;
    if (wholeWindow) return size;
    if (heldFrameParsed && size < waitUntil) return 0;
    if (sampleBeganAtFrame) return size;
    if (largestFrame != 0 && largestFrame <= LARGEST_BOUNDING_FRAME) {
        const uint32_t frames = FRAMES_PER_BOUNDED_CALL * largestFrame;
        const uint32_t window = frames < LARGEST_BOUNDED_WAIT ? frames : LARGEST_BOUNDED_WAIT;
        if (size < window) return 0;
        callBound = largestFrame;
        return size;
    }
    const uint32_t from = unscanned < size ? unscanned : size;
    const uint32_t last = FrameDecoderLastFrameStart(decoder, data, size, from);
    // A frame start found is where the next call ends; the bytes behind it, up to the
    // last ones that may hold an incomplete header, are known to hold none.
    const uint32_t scannedTo = size > FRAME_HEADER_MAX_BYTES ? size - FRAME_HEADER_MAX_BYTES : 1;
    if (last < size) {
        unscanned = last + 1 > scannedTo ? last + 1 : scannedTo;
        return last;
    }
    unscanned = from > scannedTo ? from : scannedTo;
    // Nothing to wait for when the front is no frame (bytes the engine skips), when the
    // held frame has reached its wait, or when it holds STREAMINFO's largest frame.
    if (FrameDecoderLargestFrame(decoder, data, size) == 0) return size;
    if (heldFrameParsed) return size;
    if (largestFrame != 0 && size >= largestFrame) return size;
    return 0;
}

void RedecodePolicy::Decoded(uint32_t shown, uint32_t consumed, uint32_t size, int result,
                             uint32_t largestFrame) {
    if (consumed >= size) {
        heldFrameParsed = false;
        waitUntil = 0;
        unscanned = 1;
        return;
    }
    // The front moves by what was consumed; the scan's knowledge moves with it.
    unscanned = unscanned > consumed + 1 ? unscanned - consumed : 1;
    // A call that filled its output stopped between frames: it parsed nothing held. One
    // that saw no more than a header's bytes of the held frame spent next to nothing on it,
    // and a bounded call parses no frame with fewer bytes than its bound behind it.
    const uint32_t behind = shown - consumed;
    const bool ranOut =
        result != DECODE_OUTPUT_FULL && behind > FRAME_HEADER_MAX_BYTES && behind >= callBound;
    if (!ranOut) {
        if (consumed > 0) heldFrameParsed = false;
        return;
    }
    const uint64_t doubled = 2 * uint64_t{behind};
    const uint64_t wait = doubled > largestFrame ? doubled : largestFrame;
    heldFrameParsed = true;
    waitUntil = wait > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wait);
}

void RedecodePolicy::Forget() {
    heldFrameParsed = false;
    waitUntil = 0;
    unscanned = 1;
    sampleBeganAtFrame = false;
    callBound = 0;
}
