// The decode call: arguments, consumed accounting at window ends, progress past
// rejected candidates, damaged frames, the final window and allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "failing_engine_memory.h"
#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"

namespace {

using flac_writer::Channels;
using flac_writer::FramePlan;
using flac_writer::SubframePlan;
using flac_writer::SubframeType;
using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Prefix(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

// Small non-negative samples, so that the frame body holds no 0xFF byte and no false
// sync code: the tests then see only the candidates they build.
Channels Signal(uint32_t channels, uint32_t blockSize, int32_t seed) {
    Channels signal(channels, std::vector<int32_t>(blockSize));
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < blockSize; ++i)
            signal[ch][i] = (seed * 7 + static_cast<int32_t>(i * (ch + 3))) % 100;
    return signal;
}

FramePlan FrameLayout(uint64_t number, SubframeType type = SubframeType::VERBATIM) {
    FramePlan layout;
    layout.number = number;
    layout.subframes = {SubframePlan{}, SubframePlan{}};
    for (SubframePlan& s : layout.subframes) s.type = type;
    return layout;
}

Bytes Frame(const FramePlan& layout, const Channels& signal) {
    return flac_writer::WriteFrame(layout, signal);
}

struct TestFrame {
    Bytes bytes;
    Bytes pcm;  // its 16-bit output
};

TestFrame MakeFrame(uint64_t number, uint32_t blockSize = 64) {
    const Channels signal = Signal(2, blockSize, static_cast<int32_t>(number));
    return {Frame(FrameLayout(number), signal), flac_writer::S16Pcm(signal, 16)};
}

Bytes Silence(uint32_t blockSize, uint32_t channels) { return Bytes(2u * blockSize * channels, 0); }

struct CallResult {
    int result;
    uint32_t consumed;
    Bytes pcm;
};

// bound: a call bounded by that largest frame (0: FrameDecoderDecode).
CallResult DecodeOnce(FrameDecoder* decoder, const Bytes& window, bool final = false,
                      uint32_t capacity = 1 << 20, uint32_t bound = 0) {
    Bytes output(capacity);
    InputWindow in{window.data(), static_cast<uint32_t>(window.size()), 0};
    PcmWindow out{output.data(), capacity, 0};
    const int result = final        ? FrameDecoderDecodeFinal(decoder, &in, &out)
                       : bound != 0 ? FrameDecoderDecodeBounded(decoder, &in, &out, bound)
                                    : FrameDecoderDecode(decoder, &in, &out);
    EXPECT_LE(in.consumed, in.size);
    EXPECT_LE(out.written, out.capacity);
    return {result, in.consumed, Prefix(output, out.written)};
}

class DecodeCallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        failing_engine_memory::Reset();
        decoder_ = FrameDecoderCreate();
        ASSERT_NE(decoder_, nullptr);
    }
    void TearDown() override {
        FrameDecoderDestroy(decoder_);
        EXPECT_EQ(failing_engine_memory::Outstanding(), 0);
        failing_engine_memory::Reset();
    }
    FrameDecoder* decoder_ = nullptr;
};

TEST_F(DecodeCallTest, BadArgumentsAreInvalidAndChangeNothing) {
    uint8_t data[4] = {0xFF, 0xF8, 0xC9, 0x18};
    uint8_t pcm[8];
    InputWindow in{data, 4, 0};
    PcmWindow out{pcm, 8, 0};
    EXPECT_EQ(FrameDecoderDecode(nullptr, &in, &out), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderDecode(decoder_, nullptr, &out), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderDecode(decoder_, &in, nullptr), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderDecodeFinal(nullptr, &in, &out), DECODE_INVALID);
    PcmWindow noBase{nullptr, 8, 0};
    EXPECT_EQ(FrameDecoderDecode(decoder_, &in, &noBase), DECODE_INVALID);
    InputWindow overConsumed{data, 4, 5};
    EXPECT_EQ(FrameDecoderDecode(decoder_, &overConsumed, &out), DECODE_INVALID);
    EXPECT_EQ(overConsumed.consumed, 5u);
    PcmWindow overWritten{pcm, 8, 9};
    EXPECT_EQ(FrameDecoderDecode(decoder_, &in, &overWritten), DECODE_INVALID);
    EXPECT_EQ(overWritten.written, 9u);
    EXPECT_EQ(in.consumed, 0u);
    EXPECT_EQ(out.written, 0u);

    // No input is a need for data, not an error.
    InputWindow noData{nullptr, 4, 0};
    EXPECT_EQ(FrameDecoderDecode(decoder_, &noData, &out), DECODE_NEED_DATA);
    InputWindow empty{data, 4, 4};
    EXPECT_EQ(FrameDecoderDecode(decoder_, &empty, &out), DECODE_NEED_DATA);
    EXPECT_EQ(empty.consumed, 4u);

    EXPECT_EQ(FrameDecoderSetPcmFormat(nullptr, PCM_FORMAT_S16), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderSetPcmFormat(decoder_, PCM_FORMAT_COUNT), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderReset(nullptr), DECODE_INVALID);
    EXPECT_EQ(FrameDecoderDestroy(nullptr), DECODE_OK);
}

// Where consumed stands when the window ends: past whole frames, at the sync code of
// a frame cut anywhere after its sync code, before a last 0xFF.
TEST_F(DecodeCallTest, ConsumedStandsAtTheCutFrame) {
    const Bytes garbage = {0x12, 0x34, 0x00};
    const TestFrame f1 = MakeFrame(0), f2 = MakeFrame(1);
    const size_t lead = garbage.size() + f1.bytes.size();
    // A frame whose first subframe has wasted bits, cut right after that subframe's
    // header byte: the zero bits the reader delivers past the window must not be
    // counted as a (too long) wasted-bits run.
    Channels shifted = Signal(2, 32, 11);
    for (auto& channel : shifted)
        for (int32_t& sample : channel) sample *= 8;
    FramePlan wastedLayout = FrameLayout(6);
    for (SubframePlan& s : wastedLayout.subframes) s.wastedBits = 3;
    const Bytes wasted = Frame(wastedLayout, shifted);
    const size_t wastedFlagEnd = 8;  // 7 header bytes, then the subframe header
    ASSERT_EQ(wasted[wastedFlagEnd - 1] & 1, 1);
    struct Case {
        std::string name;
        Bytes window;
        uint32_t consumed;
        Bytes pcm;
    };
    const std::vector<Case> cases = {
        {"WholeFrame", garbage + f1.bytes, static_cast<uint32_t>(lead), f1.pcm},
        {"GarbageOnly", garbage, 3, {}},
        {"TrailingFF", garbage + Bytes{0xFF}, 3, {}},
        {"TrailingFFAfterFF", garbage + Bytes{0xFF, 0xFF}, 4, {}},
        {"CutBeforeThirdByte", garbage + f1.bytes + Prefix(f2.bytes, 2), static_cast<uint32_t>(lead),
         f1.pcm},
        {"CutBeforeFourthByte", garbage + f1.bytes + Prefix(f2.bytes, 3), static_cast<uint32_t>(lead),
         f1.pcm},
        {"CutInCodedNumber", garbage + f1.bytes + Prefix(f2.bytes, 4), static_cast<uint32_t>(lead),
         f1.pcm},
        {"CutAfterCrc8", garbage + f1.bytes + Prefix(f2.bytes, 6), static_cast<uint32_t>(lead), f1.pcm},
        {"CutInSubframes", garbage + f1.bytes + Prefix(f2.bytes, f2.bytes.size() / 2),
         static_cast<uint32_t>(lead), f1.pcm},
        {"CutBeforeFooter", garbage + Prefix(f2.bytes, f2.bytes.size() - 2), 3, {}},
        {"CutInFooter", garbage + Prefix(f2.bytes, f2.bytes.size() - 1), 3, {}},
        {"CutAfterWastedBitsFlag1", Bytes{0x00} + Prefix(wasted, wastedFlagEnd), 1, {}},
        {"CutAfterWastedBitsFlag2", Bytes{0x00, 0x00} + Prefix(wasted, wastedFlagEnd), 2, {}},
        {"CutAfterWastedBitsFlag3", garbage + Prefix(wasted, wastedFlagEnd), 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoderReset(decoder_);
        const CallResult r = DecodeOnce(decoder_, c.window);
        EXPECT_EQ(r.result, DECODE_NEED_DATA);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.pcm, c.pcm);
    }
}

// A call bounded by the largest frame parses a candidate only when that many bytes
// follow its sync code, and waits at the first one with fewer: a false sync code there
// is not rejected yet (an unbounded call searches on past it). A bound below the true
// frame size only lets frames run out as an unbounded call does.
TEST_F(DecodeCallTest, ABoundedCallWaitsAtAFrameTheBoundDoesNotFit) {
    const Bytes garbage = {0x12, 0x34, 0x00};
    const TestFrame f1 = MakeFrame(0), f2 = MakeFrame(1), f3 = MakeFrame(2);
    const uint32_t size = static_cast<uint32_t>(f1.bytes.size());
    ASSERT_EQ(f2.bytes.size(), size);
    const uint32_t lead = static_cast<uint32_t>(garbage.size()) + size;
    const Bytes falseSync = {0xFF, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    struct Case {
        std::string name;
        Bytes window;
        uint32_t bound;
        uint32_t consumed;
        Bytes pcm;
    };
    const std::vector<Case> cases = {
        {"LastFrameCut", garbage + f1.bytes + f2.bytes + Prefix(f3.bytes, 10), size, lead + size,
         f1.pcm + f2.pcm},
        {"LastFrameJustFits", garbage + f1.bytes + f2.bytes, size, lead + size, f1.pcm + f2.pcm},
        {"LastFrameOneByteShort", garbage + f1.bytes + f2.bytes, size + 1, lead, f1.pcm},
        {"BoundBeyondTheWindow", garbage + f1.bytes, 2 * size, 3, {}},
        {"FalseSyncWaits", f1.bytes + falseSync, size, size, f1.pcm},
        {"FalseSyncUnbounded", f1.bytes + falseSync, 0, size + static_cast<uint32_t>(falseSync.size()),
         f1.pcm},
        {"UnderstatedBound", garbage + f1.bytes + Prefix(f2.bytes, size / 2), 8, lead, f1.pcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoderReset(decoder_);
        const CallResult r = DecodeOnce(decoder_, c.window, false, 1 << 20, c.bound);
        EXPECT_EQ(r.result, DECODE_NEED_DATA);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.pcm, c.pcm);
    }
}

// Fed in chunks of any size, with garbage between frames, every frame decodes exactly
// once: nothing is lost at a window boundary.
TEST(DecodeCallStreamTest, AnyChunkingDecodesEveryFrame) {
    Bytes stream, expected;
    for (uint32_t k = 0; k < 6; ++k) {
        const TestFrame f = MakeFrame(k, 16 + 40 * k);
        stream = stream + f.bytes + (k % 2 ? Bytes{0xFF, 0x00, 0xFF} : Bytes{});
        expected = expected + f.pcm;
    }
    for (size_t chunk : {1, 2, 3, 5, 7, 64, 1000, 100000}) {
        const stream_feed::Result r = stream_feed::Decode(stream, chunk, PCM_FORMAT_S16);
        ASSERT_FALSE(r.failed) << "chunk " << chunk;
        EXPECT_EQ(r.pcm, expected) << "chunk " << chunk;
    }
}

struct Rejection {
    const char* name;
    std::function<void(FramePlan&)> damage;
};

class RejectedCandidateTest : public DecodeCallTest, public ::testing::WithParamInterface<Rejection> {};

// A rejected candidate costs one byte of progress: the good frame behind it decodes in
// the same call, and a call that finds nothing else reports the bad frame.
TEST_P(RejectedCandidateTest, SearchGoesOnPastIt) {
    FramePlan bad = FrameLayout(0, SubframeType::FIXED);
    GetParam().damage(bad);
    const Bytes badFrame = Frame(bad, Signal(2, 64, 5));
    const TestFrame good = MakeFrame(1);

    const CallResult both = DecodeOnce(decoder_, badFrame + good.bytes);
    EXPECT_EQ(both.result, DECODE_NEED_DATA);
    EXPECT_EQ(both.consumed, badFrame.size() + good.bytes.size());
    EXPECT_EQ(both.pcm, good.pcm);

    const CallResult alone = DecodeOnce(decoder_, badFrame);
    EXPECT_EQ(alone.result, DECODE_BAD_FRAME);
    EXPECT_EQ(alone.consumed, badFrame.size());
    EXPECT_TRUE(alone.pcm.empty());

    // A call that first writes the rest of a pending frame has written something: it
    // ends as usual, not with the bad frame.
    const CallResult partly = DecodeOnce(decoder_, good.bytes, false, 4);
    ASSERT_EQ(partly.result, DECODE_OUTPUT_FULL);
    const CallResult afterPending = DecodeOnce(decoder_, badFrame);
    EXPECT_EQ(afterPending.result, DECODE_NEED_DATA);
    EXPECT_EQ(afterPending.consumed, badFrame.size());
    EXPECT_EQ(partly.pcm + afterPending.pcm, good.pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RejectedCandidateTest,
    ::testing::Values(
        Rejection{"Crc8", [](FramePlan& f) { f.badCrc8 = true; }},
        Rejection{"BlockSizeCode0", [](FramePlan& f) { f.blockSizeCode = 0; }},
        Rejection{"SampleRateCode0", [](FramePlan& f) { f.sampleRateCode = 0; }},
        Rejection{"SampleSizeCode0", [](FramePlan& f) { f.sampleSizeCode = 0; }},
        Rejection{"SampleSizeCode3", [](FramePlan& f) { f.sampleSizeCode = 3; }},
        Rejection{"ChannelCode12", [](FramePlan& f) { f.channelCode = 12; }},
        Rejection{"InvalidNumber", [](FramePlan& f) { f.number = 0x80000000u; }},
        Rejection{"ReservedSubframeType", [](FramePlan& f) { f.subframes[1].typeCode = 3; }},
        Rejection{"SubframePaddingBit", [](FramePlan& f) { f.subframes[0].paddingBit = true; }},
        Rejection{"ReservedResidualMethod", [](FramePlan& f) { f.subframes[0].method = 2; }},
        Rejection{"NegativeWidth", [](FramePlan& f) { f.subframes[1].wastedBits = 18; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame whose CRC-16 does not match comes out as silence of its block size, wherever
// it stands, and the frames around it are intact.
TEST_F(DecodeCallTest, Crc16MismatchGivesSilenceAndKeepsNeighbours) {
    const TestFrame f1 = MakeFrame(0), f3 = MakeFrame(2);
    FramePlan layout = FrameLayout(1);
    layout.badCrc16 = true;
    const Bytes damaged = Frame(layout, Signal(2, 48, 1));

    const CallResult middle = DecodeOnce(decoder_, f1.bytes + damaged + f3.bytes);
    EXPECT_EQ(middle.result, DECODE_NEED_DATA);
    EXPECT_EQ(middle.consumed, f1.bytes.size() + damaged.size() + f3.bytes.size());
    EXPECT_EQ(middle.pcm, f1.pcm + Silence(48, 2) + f3.pcm);

    // Its footer the last bytes of the window: still damaged, not a need for data.
    const CallResult last = DecodeOnce(decoder_, f1.bytes + damaged);
    EXPECT_EQ(last.result, DECODE_NEED_DATA);
    EXPECT_EQ(last.consumed, f1.bytes.size() + damaged.size());
    EXPECT_EQ(last.pcm, f1.pcm + Silence(48, 2));
}

// A damaged frame that claims more bytes than the next frame's start: the next frame
// is not lost, since the search resumes one byte past the damaged frame's sync code.
TEST_F(DecodeCallTest, DamagedFrameDoesNotSwallowTheNext) {
    FramePlan layout = FrameLayout(0);
    const Bytes whole = Frame(layout, Signal(2, 64, 3));
    const TestFrame next = MakeFrame(1);
    // The frame cut short and the next frame right behind: the subframes read into the
    // next frame, so the CRC-16 fails or the input runs out.
    const Bytes cut = Prefix(whole, whole.size() - 40);
    const CallResult r = DecodeOnce(decoder_, cut + next.bytes + MakeFrame(2).bytes, true);
    const Bytes tail = next.pcm + MakeFrame(2).pcm;
    ASSERT_GE(r.pcm.size(), tail.size());
    EXPECT_EQ(Bytes(r.pcm.end() - tail.size(), r.pcm.end()), tail);
    EXPECT_EQ(r.consumed, cut.size() + next.bytes.size() + MakeFrame(2).bytes.size());
}

// In a final window a candidate that runs out is given up and the search goes on, so a
// real frame behind a false start is found; at the end everything is consumed.
TEST_F(DecodeCallTest, FinalWindowRejectsCandidatesThatRunOut) {
    const Bytes longFrame = Frame(FrameLayout(0), Signal(2, 1024, 9));
    const Bytes falseStart = Prefix(longFrame, 200);
    const TestFrame good = MakeFrame(1);
    const Bytes window = falseStart + good.bytes;

    const CallResult waiting = DecodeOnce(decoder_, window, false);
    EXPECT_EQ(waiting.result, DECODE_NEED_DATA);
    EXPECT_EQ(waiting.consumed, 0u);
    EXPECT_TRUE(waiting.pcm.empty());

    const CallResult final = DecodeOnce(decoder_, window, true);
    EXPECT_EQ(final.result, DECODE_NEED_DATA);
    EXPECT_EQ(final.consumed, window.size());
    EXPECT_EQ(final.pcm, good.pcm);

    struct Case {
        const char* name;
        Bytes window;
        int result;
    };
    const Case ends[] = {
        {"TrailingFF", good.bytes + Bytes{0xFF}, DECODE_NEED_DATA},
        {"CutHeader", Prefix(good.bytes, 5), DECODE_BAD_FRAME},
        {"CutFooter", Prefix(good.bytes, good.bytes.size() - 1), DECODE_BAD_FRAME},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.name);
        const CallResult r = DecodeOnce(decoder_, c.window, true);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.consumed, c.window.size());
    }
}

// Every allocation of a call can fail: the call reports DECODE_NO_MEMORY with consumed
// at the end of the last frame it decoded (the garbage ahead of the failing frame is
// not consumed), and once memory returns the rest of the window decodes in full.
TEST_F(DecodeCallTest, AllocationFailuresAreReportedAndRecovered) {
    const TestFrame lead = MakeFrame(0);
    const Bytes garbage = {0x00, 0x01};
    FramePlan layout = FrameLayout(1, SubframeType::FIXED);
    const Channels signal = Signal(2, 256, 4);
    const Bytes window = lead.bytes + garbage + Frame(layout, signal);
    const Bytes all = lead.pcm + flac_writer::S16Pcm(signal, 16);
    for (long failing = 0;; ++failing) {
        FrameDecoderDestroy(decoder_);
        failing_engine_memory::Reset();
        decoder_ = FrameDecoderCreate();
        ASSERT_NE(decoder_, nullptr);
        failing_engine_memory::FailOnly(failing);
        const CallResult first = DecodeOnce(decoder_, window);
        if (first.result != DECODE_NO_MEMORY) {
            EXPECT_EQ(first.pcm, all);
            EXPECT_GT(failing, 0);
            break;
        }
        SCOPED_TRACE(failing);
        const bool leadDecoded = !first.pcm.empty();
        if (leadDecoded) {
            EXPECT_EQ(first.pcm, lead.pcm);
        }
        EXPECT_EQ(first.consumed, leadDecoded ? lead.bytes.size() : 0u);
        const CallResult again =
            DecodeOnce(decoder_, Bytes(window.begin() + first.consumed, window.end()));
        EXPECT_EQ(again.result, DECODE_NEED_DATA);
        EXPECT_EQ(first.pcm + again.pcm, all);
    }
    failing_engine_memory::FailOnly(0);
    EXPECT_EQ(FrameDecoderCreate(), nullptr);
}

// Buffers grow for a larger block or more channels only; smaller frames reuse them.
TEST_F(DecodeCallTest, BuffersGrowOnlyWhenAFrameNeedsMore) {
    const long start = failing_engine_memory::Count();
    ASSERT_EQ(DecodeOnce(decoder_, MakeFrame(0, 256).bytes).result, DECODE_NEED_DATA);
    const long afterFirst = failing_engine_memory::Count();
    EXPECT_GT(afterFirst, start);
    EXPECT_EQ(decoder_->allocatedBlockSize, 256u);
    EXPECT_EQ(DecodeOnce(decoder_, MakeFrame(1, 100).bytes + MakeFrame(2, 256).bytes).pcm,
              MakeFrame(1, 100).pcm + MakeFrame(2, 256).pcm);
    EXPECT_EQ(failing_engine_memory::Count(), afterFirst);
    ASSERT_EQ(DecodeOnce(decoder_, MakeFrame(3, 257).bytes).result, DECODE_NEED_DATA);
    EXPECT_GT(failing_engine_memory::Count(), afterFirst);
    EXPECT_EQ(decoder_->allocatedBlockSize, 257u);
}

}  // namespace
