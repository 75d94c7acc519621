// The media source's tests read FLAC frames through this fake FlacFrameSupplier instead
// of the container layer. Its stream is a test image: a header with the stream's format
// and a table of its frames (where each lies, its first sample and sample count), then
// the frames. It reads the image through the source's ByteStreamReader the way a
// container reader reads a file (the header when opened, the frames of each run, a
// repositioning at each seek), so that short reads, failing and blocked reads reach the
// source as they would from a file.
#pragma once

#include <cstdint>
#include <vector>

#include "flac_frame_supplier.h"
#include "flac_writer.h"

struct FakeFrame {
    std::vector<uint8_t> bytes;
    uint64_t firstSample = 0;
    uint32_t sampleCount = 0;
};

struct FakeStream {
    FlacStreamFormat format;  // `seekable` here: whether the stream allows seeking at all
    std::vector<FakeFrame> frames;

    uint64_t EndSample() const;  // one past the last frame's last sample
};

// The frames that the test stream writer encodes from a signal, with the format its
// STREAMINFO gives (the sample count left out when totalKnown is false).
FakeStream EncodedFakeStream(const flac_writer::Channels& signal,
                             const flac_writer::EncodeOptions& options, bool totalKnown = true);
// A sine on each channel (a different one on each), `length` samples long.
flac_writer::Channels SineSignal(uint32_t channels, size_t length);
// Options that make the writer quick: fixed blocks, first-order prediction, one residual
// partition, channels coded independently.
flac_writer::EncodeOptions QuickEncodeOptions(uint32_t channels, uint32_t sampleRate,
                                              uint32_t blockSize);
// A stream of `frames` frames of `blockSize` samples each of SineSignal.
FakeStream SineFakeStream(uint32_t channels, uint32_t sampleRate, uint32_t blockSize, uint32_t frames);

// The image the fake reads, which opens as `stream`.
std::vector<uint8_t> FakeImage(const FakeStream& stream);

// What the fake's last successful open read: tests compare it with the format.
const FlacStreamFormat& LastOpenedFormat();
