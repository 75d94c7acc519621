// A transform driven call by call, for tests that put hostile calls between the calls a
// pipeline makes: a written stereo stream of known frames, and a session that records
// every output sample (bytes, time, duration, discontinuity) and every answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform_api.h"
#include "transform_driver.h"

// 16-bit stereo at 44,100 Hz, fixed blocks of 4096 samples, from the test stream writer.
struct WrittenStream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> frameStarts;  // one per frame, then the end of the stream
    std::vector<uint8_t> pcm;         // the samples as 16-bit PCM
    size_t frameCount() const { return frameStarts.size() - 1; }
    // Where each frame's samples start in pcm, then its end.
    std::vector<size_t> PcmOffsets() const;
    static constexpr uint32_t CHANNELS = 2, RATE = 44100;
    static constexpr size_t FRAME_PCM_BYTES = 4096 * 4;
    static constexpr uint64_t BYTE_RATE = 44100 * 4;
};

const WrittenStream& Written();

struct DeliveredSample {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    std::vector<uint8_t> bytes;
    bool discontinuity = false;
};

class TransformSession {
  public:
    explicit TransformSession(IMFTransform* transform) : transform(transform) {}

    // Sets the stream's input type and the offered output type.
    HRESULT Negotiate();
    // One ProcessInput with bytes [offset, offset + size) of the written stream.
    HRESULT Input(size_t offset, size_t size, LONGLONG time);
    // One ProcessOutput into a fresh 262,144-byte sample; a delivered sample is recorded.
    HRESULT Output();
    // ProcessOutput until it asks for more input or fails (bounded); the last answer.
    HRESULT Pull();
    HRESULT Message(MFT_MESSAGE_TYPE message) { return transform->ProcessMessage(message, 0); }
    // The whole stream in input samples of `chunk` bytes (times 1000 * (i + 1)), each
    // followed by a pull; then a drain and a pull.
    void FeedAll(size_t chunk);

    std::vector<uint8_t> Pcm() const;
    IMFTransform* transform;
    std::vector<DeliveredSample> delivered;
};

// A fresh transform from the plain factory, with its types set when `negotiate`.
com_ptr<IMFTransform> FreshTransform(bool negotiate);

// The transform decodes the whole written stream bit-exactly, with continuous times
// from the first input sample's time: the object is usable.
void ExpectDecodesWholeStream(IMFTransform* transform);
