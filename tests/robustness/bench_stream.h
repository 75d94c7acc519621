// The first frames of a test-bench file with their extents and reference decodes (the
// engine at native depth, the transform at 16 bits), and a matcher that checks a damaged
// decode frame by frame against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FrameExtent {
    size_t offset = 0;
    size_t size = 0;
    uint32_t blockSize = 0;
};

struct BenchStream {
    std::string path;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    std::vector<uint8_t> bytes;       // the frames, back to back
    std::vector<FrameExtent> frames;  // as the engine finds them
    std::vector<uint8_t> native;      // undamaged decode at native depth
    std::vector<uint8_t> s16;         // undamaged decode through the transform

    size_t NativeBytes(size_t frame) const;
    size_t S16Bytes(size_t frame) const;
    // Length of the frame header including its CRC-8.
    size_t HeaderBytes(size_t frame) const;
};

// Loads up to frameCount frames of a test-bench file; empty frames when unreadable.
BenchStream LoadBenchStream(const std::string& path, size_t frameCount);

// The engine fed in windows of `chunk` bytes, final windows at the end, native depth.
std::vector<uint8_t> EngineDecode(const std::vector<uint8_t>& bytes, size_t chunk);
// The transform fed input samples of `chunk` bytes, then drained; checks continuous times.
std::vector<uint8_t> TransformDecode(const BenchStream& stream, const std::vector<uint8_t>& bytes,
                                     size_t chunk);

// What one frame of the reference contributes to a damaged decode.
struct ExpectedFrame {
    size_t index;
    // A damaged frame comes out as silence of its length, or not at all.
    bool damaged;
    // An optional frame comes out exactly, or not at all.
    bool optional = false;
};

// Frames 0..count-1 in order, none damaged.
std::vector<ExpectedFrame> Frames(size_t count);

// True when pcm is the concatenation of the expected frames' reference PCM (frame k
// at frameOffsets[k] .. frameOffsets[k + 1]), each damaged frame replaced by silence
// or left out, each optional frame left out or not.
bool MatchesFrames(const std::vector<uint8_t>& pcm, const std::vector<uint8_t>& reference,
                   const std::vector<size_t>& frameOffsets, const std::vector<ExpectedFrame>& expected);
