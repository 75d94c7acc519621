// Opening streams in memory with the container, and the streams the container tests
// are made of.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "container_frame.h"
#include "container_seek.h"
#include "container_stream.h"
#include "flac_writer.h"
#include "memory_reader.h"

namespace container_fixture {

using Bytes = std::vector<uint8_t>;

struct Opened {
    Bytes bytes;
    std::unique_ptr<MemoryReader> reader;
    std::unique_ptr<ContainerStream> stream;
    int result = -1;
};

inline std::unique_ptr<Opened> Open(Bytes bytes, bool seekable = true) {
    auto opened = std::make_unique<Opened>();
    opened->bytes = std::move(bytes);
    opened->reader =
        std::make_unique<MemoryReader>(opened->bytes.data(), opened->bytes.size(), seekable);
    opened->stream = std::make_unique<ContainerStream>();
    opened->result = ContainerOpen(opened->stream.get(), opened->reader.get(), nullptr);
    return opened;
}

// A stream of the test stream writer with where each frame starts.
struct WrittenStream {
    Bytes file;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> firstSamples;
    uint64_t total = 0;
};

// Frames behind a header (none for an empty one).
inline WrittenStream Assemble(const Bytes& header, const flac_writer::EncodedStream& encoded) {
    WrittenStream written;
    written.file = header;
    uint64_t sample = 0;
    for (const Bytes& frame : encoded.frames) {
        written.offsets.push_back(written.file.size());
        written.firstSamples.push_back(sample);
        FrameHeader header{};
        uint32_t headerBytes = 0;
        const StreamDefaults defaults = {encoded.info.sampleRate, encoded.info.bitsPerSample};
        ReadFrameHeaderAt(frame.data(), static_cast<uint32_t>(frame.size()), true, &defaults, &header,
                          &headerBytes);
        sample += header.blockSize;
        written.file.insert(written.file.end(), frame.begin(), frame.end());
    }
    written.total = sample;
    return written;
}

// A noisy tone, so that the encoder's frames differ in size.
inline flac_writer::Channels Signal(uint32_t channels, uint32_t samples, uint32_t seed = 1) {
    flac_writer::Channels signal(channels, std::vector<int32_t>(samples));
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        for (uint32_t i = 0; i < samples; ++i) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            signal[ch][i] = static_cast<int32_t>((i * (37 + ch * 11)) % 4000) - 2000 +
                            static_cast<int32_t>(noise % 300);
        }
    }
    return signal;
}

inline void FastSubframes(flac_writer::FramePlan& frame) {
    for (flac_writer::SubframePlan& subframe : frame.subframes) {
        subframe.type = flac_writer::SubframeType::FIXED;
        subframe.order = 2;
        subframe.partitionOrder = 0;
    }
}

// Options that encode fast: independent channels, FIXED order 2, one Rice partition.
inline flac_writer::EncodeOptions FastOptions(std::vector<uint32_t> blockSizes) {
    flac_writer::EncodeOptions options;
    options.blockSizes = std::move(blockSizes);
    options.channelCode = 1;
    options.adjust = [](uint32_t, uint64_t, uint32_t, flac_writer::FramePlan& frame) {
        FastSubframes(frame);
    };
    return options;
}

// Every frame of a written stream is found by seeking to its first sample, to the
// middle and to the last; the position after the last is past the end.
inline void ExpectEveryFrameFound(const WrittenStream& written, Opened& opened) {
    ASSERT_EQ(opened.result, CONTAINER_OK);
    ContainerStream* stream = opened.stream.get();
    for (std::size_t k = 0; k < written.offsets.size(); ++k) {
        const uint64_t first = written.firstSamples[k];
        const uint64_t last =
            k + 1 < written.offsets.size() ? written.firstSamples[k + 1] - 1 : written.total - 1;
        for (uint64_t position : {first, (first + last) / 2, last}) {
            ContainerFrame frame;
            ASSERT_EQ(ContainerSeek(stream, position, &frame), CONTAINER_OK) << "position " << position;
            EXPECT_EQ(frame.offset, written.offsets[k]) << "position " << position;
            EXPECT_EQ(ContainerFramePosition(stream, frame), first) << "position " << position;
        }
    }
    ContainerFrame frame;
    EXPECT_EQ(ContainerSeek(stream, written.total, &frame), CONTAINER_PAST_END);
}

}  // namespace container_fixture
