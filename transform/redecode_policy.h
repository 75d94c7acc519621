// When the transform calls the engine, and how much of its accumulated bytes that call
// is shown. Two rules keep the work on a frame that the input cuts within a small
// constant of one decode of it, whatever the size of the input samples:
// - a call is shown the bytes up to the last frame start it holds, so the frames before
//   it decode whole and the frame behind it is not parsed before its bytes can be there;
// - once a call has run out inside a frame anyway, the frame is parsed again only when
//   the held bytes have reached the larger of twice what that call saw of it and
//   STREAMINFO's largest frame.
// When STREAMINFO's largest frame is known (and small enough to wait for), no frame
// start is searched for: a call is shown every held byte once they reach eight largest
// frames (at most 192 KiB), and is bounded by the largest frame
// (FrameDecoderDecodeBounded), so it decodes the frames that must lie whole in the
// window and leaves the frame behind them unparsed. That spares the search over every
// input byte, which costs more than the copy of the byte itself.
// An input sample that begins with a frame start while nothing else is held is taken to
// end at a frame end too (a source that delivers whole frames): it is shown whole, so its
// last frame comes out without waiting for the next sample.
#pragma once

#include <cstdint>

#include "frame_decoder.h"

class RedecodePolicy {
  public:
    // A new input sample (length bytes at data) is about to be accumulated behind `held`
    // bytes.
    void SampleArriving(const FrameDecoder* decoder, const uint8_t* data, uint32_t length,
                        uint32_t held);

    // The bytes from the front of the accumulation (size of them) that the next decode
    // call is shown; 0 when no call is due. wholeWindow: a final window, or a full
    // accumulation buffer, which must be shown whole.
    uint32_t WindowBytes(const FrameDecoder* decoder, const uint8_t* data, uint32_t size,
                         uint32_t largestFrame, bool wholeWindow);

    // The bound on the frames the next decode call may parse (the largest frame it was
    // given), or 0 for an unbounded call; set by WindowBytes.
    uint32_t CallBound() const { return callBound; }

    // After a decode call over `shown` of the `size` accumulated bytes that consumed
    // `consumed` of them and ended with `result`.
    void Decoded(uint32_t shown, uint32_t consumed, uint32_t size, int result, uint32_t largestFrame);

    // A flush or the end of a drain: nothing of the old stream is held any more.
    void Forget();

  private:
    // The held frame was parsed by a call that ran out inside it: no call before
    // waitUntil bytes are accumulated.
    bool heldFrameParsed = false;
    uint32_t waitUntil = 0;
    // Offsets 1 .. unscanned - 1 of the accumulation hold no whole frame header.
    uint32_t unscanned = 1;
    // The latest input sample began with a frame header, with nothing held before it.
    bool sampleBeganAtFrame = false;
    uint32_t callBound = 0;
};
