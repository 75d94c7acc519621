// The largest frame a header allows is the size of that frame with every channel
// VERBATIM: exactly what the test stream writer produces for such frames, up to the
// format's largest (8 channels of 32 bits, 65,536 samples). The last frame start of a
// window is the last place such a header begins whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"

namespace {

using flac_writer::Channels;
using flac_writer::FramePlan;
using flac_writer::SubframePlan;
using flac_writer::SubframeType;

std::vector<uint8_t> VerbatimFrame(uint32_t channels, uint32_t bits, uint32_t blockSize,
                                   int channelCode) {
    FramePlan frame;
    frame.bitsPerSample = bits;
    frame.channelCode = channelCode;
    frame.sampleRate = 96000;
    SubframePlan verbatim;
    verbatim.type = SubframeType::VERBATIM;
    frame.subframes.assign(channels, verbatim);
    return flac_writer::WriteFrame(frame, Channels(channels, std::vector<int32_t>(blockSize, 1)));
}

uint32_t Largest(const std::vector<uint8_t>& bytes, StreamDefaults stream = {0, 0}) {
    FrameDecoder* decoder = FrameDecoderCreate();
    EXPECT_EQ(FrameDecoderSetStreamInfo(decoder, stream.sampleRate, stream.bitsPerSample), DECODE_OK);
    const uint32_t largest =
        FrameDecoderLargestFrame(decoder, bytes.data(), static_cast<uint32_t>(bytes.size()));
    FrameDecoderDestroy(decoder);
    return largest;
}

TEST(LargestFrame, IsTheAllVerbatimFrame) {
    struct Case {
        uint32_t channels, bits, blockSize;
        int channelCode;
        uint32_t expected;  // 0: the written frame's size
    };
    const Case cases[] = {
        {8, 24, 16384, 7, 393232},  // the header's 6 bytes, 8 x (1 + 49,152) bytes, the CRC-16
        {2, 16, 4096, 1, 0},       {2, 16, 4096, 10, 0},  // the side channel one bit wider
        {2, 32, 65536, 9, 0},      {8, 32, 65536, 7, 0},  // the format's largest, about 2.1 MB
        {1, 8, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.blockSize) + " samples, code " + std::to_string(c.channelCode));
        const std::vector<uint8_t> frame = VerbatimFrame(c.channels, c.bits, c.blockSize, c.channelCode);
        EXPECT_EQ(Largest(frame), c.expected ? c.expected : frame.size());
        if (c.expected) {
            EXPECT_EQ(frame.size(), c.expected);
        }
        // The header alone is enough.
        const std::vector<uint8_t> start(frame.begin(),
                                         frame.begin() + std::min<size_t>(frame.size(), 20));
        EXPECT_EQ(Largest(start), frame.size());
    }
}

TEST(LargestFrame, DependsOnAUsableHeaderAtTheStart) {
    const std::vector<uint8_t> frame = VerbatimFrame(2, 15, 1000, 8);  // depth code 0
    EXPECT_EQ(Largest(frame), 0u);                                     // depth unknown
    EXPECT_EQ(Largest(frame, {0, 15}), frame.size());
    std::vector<uint8_t> behind = frame;
    behind.insert(behind.begin(), 0x00);
    EXPECT_EQ(Largest(behind, {0, 15}), 0u);  // not a frame at the first byte
    EXPECT_EQ(Largest(std::vector<uint8_t>(frame.begin(), frame.begin() + 5), {0, 15}),
              0u);  // cut header
    EXPECT_EQ(FrameDecoderLargestFrame(nullptr, frame.data(), static_cast<uint32_t>(frame.size())), 0u);
}

// Frames of 1,000 samples back to back, with bytes between them that look like sync
// codes but carry no valid header: the search finds the last whole header at or after
// `from`, never one cut by the end of the window.
TEST(LastFrameStart, IsTheLastWholeHeader) {
    const std::vector<uint8_t> frame = VerbatimFrame(2, 16, 1000, 1);
    std::vector<uint8_t> bytes = frame;
    bytes.insert(bytes.end(), {0xFF, 0xF8, 0x00, 0xFF, 0xF9, 0xFF});  // no valid header
    const uint32_t second = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.insert(bytes.end(), {0x12, 0xFF, 0xF8});
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    FrameDecoder* decoder = FrameDecoderCreate();
    struct Case {
        uint32_t size, from, expected;
    };
    // The header: sync code, two code bytes, frame number, 16-bit block size, CRC-8; the
    // header reader also wants one byte behind it.
    const uint32_t whole = 9;
    const Case cases[] = {
        {size, 0, second},
        {size, second, second},
        {size, second + 1, size},
        {second + whole - 1, 0, 0},  // a header cut short is no start
        {second + whole, 1, second},
        {second, 1, second},  // nothing behind the first frame
        {2, 0, 2},
        {1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameDecoderLastFrameStart(decoder, bytes.data(), c.size, c.from), c.expected)
            << "size " << c.size << " from " << c.from;
    }
    EXPECT_EQ(FrameDecoderLastFrameStart(nullptr, bytes.data(), size, 0), size);
    FrameDecoderDestroy(decoder);
}

}  // namespace
