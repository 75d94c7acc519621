// Finding frames: headers that stand inside audio data with a good CRC-8 are not taken
// for frames, each way a stream numbers its frames gives the right sample positions,
// and the first frame is found behind junk.
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "container_seek.h"
#include "frame_search.h"
#include "stream_duration.h"

namespace {

using namespace container_fixture;
namespace fw = flac_writer;

constexpr uint32_t kBlock = 4096;

// Mono 16-bit frames of VERBATIM subframes: the audio data holds the samples' bytes as
// they are, so that a frame header can be planted in it.
WrittenStream VerbatimStream(const Bytes& planted, uint32_t plantedFrame, bool withStreamInfo) {
    fw::Channels signal = Signal(1, 10 * kBlock);
    // Two bytes per sample, most significant first, from sample 100 of the frame on.
    Bytes bytes = planted;
    if (bytes.size() % 2) bytes.push_back(0x00);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        signal[0][plantedFrame * kBlock + 100 + i / 2] =
            static_cast<int16_t>((bytes[i] << 8) | bytes[i + 1]);
    }
    fw::EncodeOptions options;
    options.adjust = [](uint32_t, uint64_t, uint32_t, fw::FramePlan& frame) {
        for (fw::SubframePlan& subframe : frame.subframes) subframe.type = fw::SubframeType::VERBATIM;
    };
    fw::EncodedStream encoded = fw::EncodeStream(signal, options);
    return Assemble(withStreamInfo ? fw::WriteStreamHeader(encoded.info, {}) : Bytes{}, encoded);
}

// The header alone of a frame numbered `number` of the stream's own kind.
Bytes HeaderOf(uint64_t number) {
    fw::FramePlan plan;
    plan.number = number;
    Bytes frame = fw::WriteFrame(plan, fw::Channels(1, std::vector<int32_t>(kBlock, 5)));
    FrameHeader header{};
    uint32_t headerBytes = 0;
    EXPECT_EQ(ReadFrameHeaderAt(frame.data(), static_cast<uint32_t>(frame.size()), true, nullptr,
                                &header, &headerBytes),
              HEADER_OK);
    return Bytes(frame.begin(), frame.begin() + headerBytes);
}

TEST(FrameSearch, HeadersInsideAudioDataAreNotTakenForFrames) {
    struct Case {
        const char* name;
        uint64_t claimed;
    };
    // Planted in frame 2: a frame further on, the very next frame, and frame 2 itself.
    for (const Case& c : {Case{"Elsewhere", 6}, Case{"TheNextFrame", 3}, Case{"ItsOwnFrame", 2}}) {
        SCOPED_TRACE(c.name);
        const WrittenStream written = VerbatimStream(HeaderOf(c.claimed), 2, true);
        std::unique_ptr<Opened> opened = Open(written.file);
        ASSERT_EQ(opened->result, CONTAINER_OK);
        // The planted header is a header of the stream: only its place gives it away.
        ContainerFrame planted;
        ASSERT_EQ(FindFrameHeader(&opened->stream->window, opened->stream->rules, written.offsets[2] + 1,
                                  written.offsets[3], ANY_SAMPLE, &planted),
                  CONTAINER_OK);
        EXPECT_EQ(planted.sample, c.claimed * kBlock);
        ExpectEveryFrameFound(written, *opened);
    }
}

// A header planted before the first frame, with a good CRC-8 and no frame after it.
TEST(FrameSearch, FirstFrameBehindJunk) {
    const WrittenStream frames = VerbatimStream({}, 0, false);
    Bytes file = {0x12, 0x34, 0x56};
    const Bytes fake = HeaderOf(40);
    file.insert(file.end(), fake.begin(), fake.end());
    file.insert(file.end(), 700, 0x5A);
    const uint64_t junk = file.size();
    file.insert(file.end(), frames.file.begin(), frames.file.end());
    std::unique_ptr<Opened> opened = Open(file);
    ASSERT_EQ(opened->result, CONTAINER_OK);
    EXPECT_EQ(opened->stream->firstFrame.offset, junk);
    EXPECT_EQ(opened->stream->firstFrame.sample, 0u);
}

// The header after the first frame broken: the first frame is still the first, vouched
// for by the frames after the broken one; a seek into the broken frame gives it.
TEST(FrameSearch, FirstFrameBeforeABrokenHeader) {
    WrittenStream written = VerbatimStream({}, 0, true);
    written.file[written.offsets[1] + 4] ^= 0x01;  // frame 1's CRC-8 fails
    std::unique_ptr<Opened> opened = Open(written.file);
    ASSERT_EQ(opened->result, CONTAINER_OK);
    EXPECT_EQ(opened->stream->firstFrame.offset, written.offsets[0]);
    for (uint64_t position : {uint64_t{10}, uint64_t{kBlock + 10}, uint64_t{2 * kBlock + 10}}) {
        ContainerFrame frame;
        ASSERT_EQ(ContainerSeek(opened->stream.get(), position, &frame), CONTAINER_OK);
        EXPECT_EQ(frame.offset, written.offsets[position / kBlock == 1 ? 0 : position / kBlock]);
    }
}

// Fixed blocking (frame numbers), variable blocking (sample numbers), the old variable
// blocking (sample numbers with the blocking bit clear) told by STREAMINFO or, without
// it, by the second header; and a stream that begins with its fifth frame.
TEST(FrameSearch, EveryNumberingGivesThePositions) {
    struct Case {
        const char* name;
        std::vector<uint32_t> blockSizes;
        bool variableBit;
        bool sampleNumbers;
        bool withStreamInfo;
        std::size_t firstFrame;
    };
    const Case cases[] = {
        {"FrameNumbers", {4096}, false, false, true, 0},
        {"VariableBlocking", {1152, 4608, 576, 2304}, true, true, true, 0},
        {"OldVariableBlocking", {1152, 4608, 576, 2304}, false, true, true, 0},
        {"OldVariableWithoutMetadata", {1152, 4608, 576, 2304}, false, true, false, 0},
        {"StartsAtItsFifthFrame", {4096}, false, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::EncodeOptions options = FastOptions(c.blockSizes);
        options.variableBlockSize = c.variableBit;
        const bool sampleNumbers = c.sampleNumbers;
        options.adjust = [sampleNumbers](uint32_t index, uint64_t first, uint32_t,
                                         fw::FramePlan& frame) {
            frame.number = sampleNumbers ? first : index;
            FastSubframes(frame);
        };
        fw::EncodedStream encoded = fw::EncodeStream(Signal(2, 40000), options);
        encoded.frames.erase(encoded.frames.begin(), encoded.frames.begin() + c.firstFrame);
        WrittenStream written =
            Assemble(c.withStreamInfo ? fw::WriteStreamHeader(encoded.info, {}) : Bytes{}, encoded);
        std::unique_ptr<Opened> opened = Open(written.file);
        ExpectEveryFrameFound(written, *opened);
        uint64_t samples = 0;
        bool fromFrames = false;
        ASSERT_EQ(ContainerDuration(opened->stream.get(), &samples, &fromFrames), CONTAINER_OK);
        EXPECT_EQ(samples, written.total);
        EXPECT_EQ(fromFrames, !c.withStreamInfo);
    }
}

}  // namespace
