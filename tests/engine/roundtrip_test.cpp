// Round trips through the test stream writer: frames of every shape the format allows are
// written, decoded at native depth and at 16 bits, and compared exactly with the input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"

namespace {

using flac_writer::AUTO;
using flac_writer::Channels;
using flac_writer::FramePlan;
using flac_writer::PartitionPlan;
using flac_writer::SubframePlan;
using flac_writer::SubframeType;

enum class Signal { TONE, NOISE, CONSTANT, SILENCE, EXTREMES };

// The defaults describe a plain 16-bit mono tone of 4096 samples, so a row states only what
// differs. The test bodies fill frame.bitsPerSample and frame.subframes after the row has run, so
// a row sets bits, channels and subframe instead of those two.
struct Case {
    uint32_t bits = 16;
    uint32_t blockSize = 4096;
    uint32_t channels = 1;
    // Shapes the signal alone. The writer is told through subframe.wastedBits, so rows that waste
    // bits normally set both to the same value.
    uint32_t wastedBits = 0;  // the signal is built with this many low zero bits
    Signal signal = Signal::TONE;
    FramePlan frame;
    SubframePlan subframe;  // used for every channel
};

// A deterministic signal: a two-partial tone at 70% of full scale, full-range noise, a
// constant at the most negative value, silence, or alternating extremes.
Channels MakeSignal(const Case& c) {
    Channels out(c.channels, std::vector<int32_t>(c.blockSize));
    // Samples are made in the narrower width and shifted up at the end, so they still fit c.bits.
    // With 16 bits and 3 wasted, values run from -4096 to 4095 and become -32768 to 32760.
    const uint32_t width = c.bits - c.wastedBits;
    const double full = std::ldexp(1.0, static_cast<int>(width) - 1);
    const int64_t high = static_cast<int64_t>(full) - 1, low = -static_cast<int64_t>(full);
    // Declared outside the channel loop, so the noise runs on from one channel into the next and
    // the channels differ. The fixed seed repeats the same samples on every run.
    uint32_t state = 0x9E3779B9u;
    for (uint32_t ch = 0; ch < c.channels; ++ch)
        for (uint32_t i = 0; i < c.blockSize; ++i) {
            int64_t v = 0;
            switch (c.signal) {
                case Signal::TONE: {
                    double t = i / 44100.0;
                    // Pitch and phase both depend on the channel, which keeps the side signal of a
                    // stereo pair from being zero. The amplitudes add up to 0.7, so rounding
                    // cannot leave the range.
                    double x = 0.5 * std::sin(2 * 3.14159265 * (440 + 110 * ch) * t + ch) +
                               0.2 * std::sin(2 * 3.14159265 * 1250 * t);
                    v = std::llround(x * full);
                    break;
                }
                case Signal::NOISE:
                    state = state * 1664525u + 1013904223u;
                    // Scales the 32-bit state to the sample range by multiplying and keeping the
                    // upper half. At 16 bits a state of 0x80000000 gives 32768 steps above low,
                    // which is 0; the largest state gives high.
                    v = low + static_cast<int64_t>(
                                  (uint64_t{state} * static_cast<uint64_t>(high - low + 1)) >> 32);
                    break;
                case Signal::CONSTANT:
                    v = low;
                    break;
                case Signal::SILENCE:
                    v = 0;
                    break;
                case Signal::EXTREMES:
                    // Neighbouring samples and neighbouring channels sit at opposite ends. At 8
                    // bits the first pair is -128 and 127, a difference of -255, which is why a
                    // side channel needs one bit more than its inputs.
                    v = ((i + ch) & 1) ? high : low;
                    break;
            }
            // The shift is done unsigned because shifting a negative value left is not defined in
            // older C++ standards.
            out[ch][i] = static_cast<int32_t>(static_cast<uint32_t>(v) << c.wastedBits);
        }
    return out;
}

// The name becomes part of the gtest test name, so it must be unique within its table and hold
// only letters, digits and underscores.
struct Row {
    const char* name;
    std::function<void(Case&)> set;
};

SubframePlan Sub(SubframeType type, uint32_t order = 0) {
    SubframePlan s;
    s.type = type;
    s.order = order;
    return s;
}

// Coefficients and shift stay at the plan's defaults; a row that wants particular ones sets them
// afterwards.
SubframePlan Lpc(uint32_t order, uint32_t precision) {
    SubframePlan s = Sub(SubframeType::LPC, order);
    s.precision = precision;
    return s;
}

// Takes the plan by value, so it can wrap Sub or Lpc in one expression. Method 0 has 4-bit Rice
// parameters and method 1 has 5-bit ones; a partition order of n means 2^n partitions. The parts
// list may be shorter than that: several rows pass none at all.
SubframePlan Partitioned(SubframePlan s, uint32_t method, int order,
                         std::vector<PartitionPlan> parts = {}) {
    s.method = method;
    s.partitionOrder = order;
    s.partitions = std::move(parts);
    return s;
}

// Tests refer to these rows by index and take their names from here, so a new row becomes a new
// test with no other change.
const Row kRows[] = {
    // Subframe types and predictor orders.
    {"constant",
     [](Case& c) {
         // A constant subframe stores a single value for the block, so the signal has to be
         // constant too.
         c.signal = Signal::CONSTANT;
         c.subframe = Sub(SubframeType::CONSTANT);
     }},
    {"constant_block_1",
     [](Case& c) {
         c.blockSize = 1;
         c.signal = Signal::CONSTANT;
         c.subframe = Sub(SubframeType::CONSTANT);
     }},
    {"verbatim_8",
     [](Case& c) {
         c.bits = 8;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"verbatim_12",
     [](Case& c) {
         c.bits = 12;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"verbatim_16",
     [](Case& c) {
         c.signal = Signal::EXTREMES;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"verbatim_20",
     [](Case& c) {
         c.bits = 20;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"verbatim_24",
     [](Case& c) {
         c.bits = 24;
         c.signal = Signal::EXTREMES;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"fixed_0", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 0); }},
    {"fixed_1", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 1); }},
    {"fixed_2", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 2); }},
    {"fixed_3", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 3); }},
    {"fixed_4", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 4); }},
    {"fixed_4_noise_24",
     [](Case& c) {
         // Fourth-order differences weigh samples by 1, 4, 6, 4 and 1, so the residual can reach
         // 16 times the sample range: up to 28 bits for 24-bit input.
         c.bits = 24;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::FIXED, 4);
     }},
    {"fixed_4_block_4",
     [](Case& c) {
         // The block is exactly as long as the predictor order, so all four samples are warm-up
         // and no residual is left to code.
         c.blockSize = 4;
         c.subframe = Sub(SubframeType::FIXED, 4);
     }},
    {"lpc_1", [](Case& c) { c.subframe = Lpc(1, 12); }},
    {"lpc_2", [](Case& c) { c.subframe = Lpc(2, 15); }},
    {"lpc_3_precision_1", [](Case& c) { c.subframe = Lpc(3, 1); }},
    {"lpc_5", [](Case& c) { c.subframe = Lpc(5, 13); }},
    {"lpc_8", [](Case& c) { c.subframe = Lpc(8, 14); }},
    {"lpc_12", [](Case& c) { c.subframe = Lpc(12, 15); }},
    {"lpc_13", [](Case& c) { c.subframe = Lpc(13, 12); }},
    {"lpc_20",
     [](Case& c) {
         c.bits = 20;
         c.subframe = Lpc(20, 15);
     }},
    {"lpc_31", [](Case& c) { c.subframe = Lpc(31, 10); }},
    {"lpc_32_noise",
     [](Case& c) {
         c.signal = Signal::NOISE;
         c.subframe = Lpc(32, 15);
     }},
    {"lpc_32_24bit_mid_side",
     [](Case& c) {
         // The side channel has 25 bits here. Multiplied by 15-bit coefficients and summed over 32
         // taps, the prediction can go far beyond 32 bits.
         c.bits = 24;
         c.channels = 2;
         c.frame.channelCode = 10;
         c.subframe = Lpc(32, 15);
     }},
    {"lpc_order_equals_block",
     [](Case& c) {
         // All twelve samples are warm-up, so the coefficients are carried in the frame but
         // predict nothing.
         c.blockSize = 12;
         c.subframe = Lpc(12, 15);
     }},
    {"lpc_given_coefficients",
     [](Case& c) {
         c.subframe = Lpc(2, 15);
         // These are the two ends of the signed 15-bit range. With a shift of 14 they stand for -1
         // and just under 1.
         c.subframe.coefficients = {-16384, 16383};
         c.subframe.shift = 14;
     }},
    {"lpc_extreme_coefficients",
     [](Case& c) {
         c.bits = 12;
         c.signal = Signal::EXTREMES;
         c.subframe = Lpc(4, 8);
         // The signs alternate in step with the signal, so the four products add up instead of
         // cancelling. With samples of 2047 and -2048 and no shift, the prediction passes one
         // million in magnitude for a 12-bit sample.
         c.subframe.coefficients = {127, -128, 127, -128};
         c.subframe.shift = 0;
     }},
    // Wasted bits.
    {"wasted_fixed",
     [](Case& c) {
         c.wastedBits = 3;
         c.subframe = Sub(SubframeType::FIXED, 2);
         c.subframe.wastedBits = 3;
     }},
    {"wasted_lpc_24",
     [](Case& c) {
         c.bits = 24;
         // Leaves 16 significant bits of the 24, and the predictor works on those.
         c.wastedBits = 8;
         c.subframe = Lpc(8, 12);
         c.subframe.wastedBits = 8;
     }},
    {"wasted_verbatim",
     [](Case& c) {
         // One significant bit remains, so the noise is -1 or 0 before the shift and -32768 or 0
         // after it.
         c.wastedBits = 15;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
         c.subframe.wastedBits = 15;
     }},
    {"wasted_constant",
     [](Case& c) {
         c.wastedBits = 5;
         c.signal = Signal::CONSTANT;
         c.subframe = Sub(SubframeType::CONSTANT);
         c.subframe.wastedBits = 5;
     }},
    {"wasted_full_width",
     [](Case& c) {
         c.signal = Signal::SILENCE;
         c.subframe = Sub(SubframeType::VERBATIM);
         // Every bit of the sample is wasted, which only silence can satisfy. c.wastedBits stays 0
         // in this row because a width of zero would leave MakeSignal no range to work in.
         c.subframe.wastedBits = 16;
     }},
    {"wasted_side_channel",
     [](Case& c) {
         c.channels = 2;
         // Both channels are multiples of 4, so their difference is as well, and the same two
         // wasted bits hold for the side channel.
         c.wastedBits = 2;
         c.frame.channelCode = 8;
         c.subframe = Sub(SubframeType::FIXED, 1);
         c.subframe.wastedBits = 2;
     }},
    // Residual codings.
    {"rice_partition_order_4",
     [](Case& c) { c.subframe = Partitioned(Sub(SubframeType::FIXED, 2), 0, 4); }},
    {"rice_partition_order_8", [](Case& c) { c.subframe = Partitioned(Lpc(8, 12), 0, 8); }},
    {"rice_partition_order_15",
     [](Case& c) {
         // 65536 samples in 32768 partitions leaves two per partition. The two warm-up samples use
         // up the first one, so it codes no residual at all.
         c.blockSize = 65536;
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 2), 0, 15);
     }},
    {"rice2_partition_order_6",
     [](Case& c) {
         // Differences of full-range 24-bit noise call for Rice parameters above 14, the most a
         // 4-bit field can give without meaning an escape.
         c.bits = 24;
         c.signal = Signal::NOISE;
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 1), 1, 6);
     }},
    {"rice_parameter_0",
     [](Case& c) {
         // The residual is zero throughout, so with parameter 0 each value takes just its stop
         // bit.
         c.signal = Signal::SILENCE;
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 1), 0, 0, {{0, AUTO}});
     }},
    {"rice2_parameter_15_is_rice",
     [](Case& c) {
         // In a 4-bit field 15 is the escape code, but in the 5-bit field of method 1 it is an
         // ordinary parameter. A decoder that mixed up the two would read raw values here.
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 0), 1, 0, {{15, AUTO}});
     }},
    {"rice2_parameter_30",
     [](Case& c) {
         // The largest ordinary parameter of method 1, since 31 is the escape. 24-bit residuals
         // are far below 2^30, so every quotient is zero.
         c.bits = 24;
         c.signal = Signal::NOISE;
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 0), 1, 0, {{30, AUTO}});
     }},
    {"escaped_partitions",
     [](Case& c) {
         // Four partitions that mix escapes of given widths with one that names the 4-bit escape
         // code, 15, and leaves its width open. 31 is the largest width the 5-bit width field can
         // hold.
         c.subframe = Partitioned(Lpc(4, 12), 0, 2, {{AUTO, 16}, {AUTO, 20}, {15, AUTO}, {AUTO, 31}});
     }},
    {"rice2_escaped",
     [](Case& c) {
         // The first partition escapes by naming the 5-bit code 31, the second by giving a raw
         // width of 18.
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 3), 1, 1, {{31, AUTO}, {AUTO, 18}});
     }},
    {"escape_width_0",
     [](Case& c) {
         // A raw width of 0 stores no residual bits and means all zeros, so the signal must be
         // silent. Two of the eight partitions are given this way; the list says nothing about the
         // other six.
         c.signal = Signal::SILENCE;
         c.subframe = Partitioned(Sub(SubframeType::FIXED, 2), 0, 3, {{AUTO, 0}, {AUTO, 0}});
     }},
    // Channel assignments.
    {"independent_2", [](Case& c) { c.channels = 2; }},
    {"independent_3",
     [](Case& c) {
         c.channels = 3;
         c.bits = 20;
     }},
    {"independent_4",
     [](Case& c) {
         c.channels = 4;
         c.bits = 8;
     }},
    {"independent_5", [](Case& c) { c.channels = 5; }},
    {"independent_6",
     [](Case& c) {
         c.channels = 6;
         c.bits = 24;
     }},
    {"independent_7",
     [](Case& c) {
         c.channels = 7;
         c.bits = 12;
     }},
    {"independent_8",
     [](Case& c) {
         c.channels = 8;
         c.blockSize = 1152;
     }},
    {"left_side",
     [](Case& c) {
         c.channels = 2;
         // Code 8 stores left and left minus right, 9 stores the difference and then right, and 10
         // stores the halved sum and the difference.
         c.frame.channelCode = 8;
     }},
    {"right_side",
     [](Case& c) {
         c.channels = 2;
         c.frame.channelCode = 9;
     }},
    {"mid_side",
     [](Case& c) {
         c.channels = 2;
         c.frame.channelCode = 10;
     }},
    {"left_side_8_verbatim",
     [](Case& c) {
         c.bits = 8;
         c.channels = 2;
         // The difference swings between -255 and 255, so the side channel is stored verbatim in 9
         // bits while the left one takes 8.
         c.signal = Signal::EXTREMES;
         c.frame.channelCode = 8;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"right_side_24_extremes",
     [](Case& c) {
         c.bits = 24;
         c.channels = 2;
         c.signal = Signal::EXTREMES;
         c.frame.channelCode = 9;
         // The side signal alternates between -16777215 and 16777215, so its second difference
         // reaches 67108860, a 27-bit residual from 24-bit input.
         c.subframe = Sub(SubframeType::FIXED, 2);
     }},
    {"mid_side_20_noise",
     [](Case& c) {
         c.bits = 20;
         c.channels = 2;
         c.signal = Signal::NOISE;
         c.frame.channelCode = 10;
     }},
    {"mid_side_12_extremes",
     [](Case& c) {
         c.bits = 12;
         c.channels = 2;
         c.signal = Signal::EXTREMES;
         // Left -2048 and right 2047 sum to -1, which halves to a mid of -1 with the lost low bit
         // recoverable from the odd side, -4095. Doubling mid and restoring that bit gives -1
         // again; (-1 - 4095) / 2 and (-1 + 4095) / 2 return the inputs.
         c.frame.channelCode = 10;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    // Block-size codes.
    {"block_192", [](Case& c) { c.blockSize = 192; }},
    {"block_576", [](Case& c) { c.blockSize = 576; }},
    {"block_1152", [](Case& c) { c.blockSize = 1152; }},
    {"block_2304", [](Case& c) { c.blockSize = 2304; }},
    {"block_4608", [](Case& c) { c.blockSize = 4608; }},
    {"block_256",
     [](Case& c) {
         c.blockSize = 256;
         c.channels = 2;
     }},
    {"block_512", [](Case& c) { c.blockSize = 512; }},
    {"block_1024", [](Case& c) { c.blockSize = 1024; }},
    {"block_2048", [](Case& c) { c.blockSize = 2048; }},
    {"block_8192", [](Case& c) { c.blockSize = 8192; }},
    {"block_16384", [](Case& c) { c.blockSize = 16384; }},
    {"block_32768",
     [](Case& c) {
         c.blockSize = 32768;
         c.bits = 24;
     }},
    {"block_code_6_size_1",
     [](Case& c) {
         // One sample has no block-size code of its own. Code 6 stores the size less one in 8
         // bits, so the stored value is 0.
         c.blockSize = 1;
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"block_code_6_size_256",
     [](Case& c) {
         c.blockSize = 256;
         // 256 has a direct code, so code 6 has to be forced. The stored value is 255, the largest
         // that fits its byte.
         c.frame.blockSizeCode = 6;
     }},
    {"block_code_7_size_257", [](Case& c) { c.blockSize = 257; }},
    {"block_code_7_size_4096", [](Case& c) { c.frame.blockSizeCode = 7; }},
    {"block_code_7_size_65536_stereo",
     [](Case& c) {
         // The largest block a frame can have: stored less one, it is 65535 and fills the 16-bit
         // field.
         c.blockSize = 65536;
         c.channels = 2;
         c.frame.channelCode = 10;
     }},
    {"block_2_fixed_2",
     [](Case& c) {
         c.blockSize = 2;
         c.subframe = Sub(SubframeType::FIXED, 2);
     }},
    // Sample-rate codes.
    {"rate_88200", [](Case& c) { c.frame.sampleRate = 88200; }},
    {"rate_176400", [](Case& c) { c.frame.sampleRate = 176400; }},
    {"rate_192000", [](Case& c) { c.frame.sampleRate = 192000; }},
    {"rate_8000", [](Case& c) { c.frame.sampleRate = 8000; }},
    {"rate_16000", [](Case& c) { c.frame.sampleRate = 16000; }},
    {"rate_22050", [](Case& c) { c.frame.sampleRate = 22050; }},
    {"rate_24000", [](Case& c) { c.frame.sampleRate = 24000; }},
    {"rate_32000", [](Case& c) { c.frame.sampleRate = 32000; }},
    {"rate_48000", [](Case& c) { c.frame.sampleRate = 48000; }},
    {"rate_96000", [](Case& c) { c.frame.sampleRate = 96000; }},
    {"rate_code_12", [](Case& c) { c.frame.sampleRate = 44000; }},
    {"rate_code_13", [](Case& c) { c.frame.sampleRate = 35467; }},
    {"rate_code_12_max", [](Case& c) { c.frame.sampleRate = 255000; }},
    {"rate_code_14", [](Case& c) { c.frame.sampleRate = 70010; }},
    {"rate_code_14_max", [](Case& c) { c.frame.sampleRate = 655350; }},
    {"rate_code_13_with_block_code_7",
     [](Case& c) {
         // Both the block size, stored as 999, and the sample rate follow the coded number as
         // 16-bit fields, so reading them in the wrong order or width would show.
         c.blockSize = 1000;
         c.frame.sampleRate = 65535;
     }},
    // Coded frame and sample numbers of every length.
    {"frame_number_1_byte", [](Case& c) { c.frame.number = 127; }},
    {"frame_number_2_bytes", [](Case& c) { c.frame.number = 0x7FF; }},
    {"frame_number_3_bytes", [](Case& c) { c.frame.number = 0xFFFF; }},
    {"frame_number_4_bytes", [](Case& c) { c.frame.number = 0x1FFFFF; }},
    {"frame_number_5_bytes", [](Case& c) { c.frame.number = 0x3FFFFFF; }},
    {"frame_number_6_bytes", [](Case& c) { c.frame.number = 0x7FFFFFFF; }},
    {"frame_number_overlong",
     [](Case& c) {
         c.frame.number = 5;
         // 5 fits in one byte, but the longer coding has to be accepted and give the same frame.
         c.frame.numberBytes = 6;
     }},
    {"sample_number_1_byte",
     [](Case& c) {
         // Switches the coded number from counting frames to counting samples, which allows up to
         // 36 bits instead of 31.
         c.frame.variableBlockSize = true;
         c.frame.number = 0;
     }},
    {"sample_number_5_bytes",
     [](Case& c) {
         c.frame.variableBlockSize = true;
         c.frame.number = 0x2345678;
     }},
    {"sample_number_7_bytes",
     [](Case& c) {
         c.frame.variableBlockSize = true;
         // All 36 bits set, the largest sample number, which takes the full seven bytes.
         c.frame.number = 0xFFFFFFFFFull;
     }},
    {"sample_number_7_bytes_small",
     [](Case& c) {
         c.frame.variableBlockSize = true;
         c.frame.number = 4096;
         c.frame.numberBytes = 7;
     }},
    {"reserved_header_bit_ignored", [](Case& c) { c.frame.reservedHeaderBit = true; }},
};

// The parameter is an index into kRows, not the row itself.
class RoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(RoundTrip, DecodesToTheInputAtNativeDepthAndSixteenBits) {
    Case c;
    // The row must run first: the next lines copy the depth, the channel count and the subframe
    // plan it may have changed.
    kRows[GetParam()].set(c);
    c.frame.bitsPerSample = c.bits;
    c.frame.subframes.assign(c.channels, c.subframe);
    const Channels input = MakeSignal(c);
    const std::vector<uint8_t> frame = flac_writer::WriteFrame(c.frame, input);
    // Whole, and in five pieces so that the frame straddles decode calls.
    for (size_t chunk : {frame.size(), frame.size() / 5 + 1}) {
        // The added 1 keeps the chunk from being zero for tiny frames. A 100-byte frame is cut
        // into four chunks of 21 and one of 16.
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto native = stream_feed::Decode(frame, chunk, PCM_FORMAT_NATIVE);
        ASSERT_FALSE(native.failed) << "result " << native.lastResult;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole sample buffers.
        EXPECT_TRUE(native.pcm == flac_writer::NativePcm(input, c.bits));
        auto s16 = stream_feed::Decode(frame, chunk, PCM_FORMAT_S16);
        ASSERT_FALSE(s16.failed) << "result " << s16.lastResult;
        EXPECT_TRUE(s16.pcm == flac_writer::S16Pcm(input, c.bits));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kRows[info.param].name);
                         });

// A stream whose block size, channel count, assignment and depth change from frame to
// frame: the buffers grow and shrink in use without stale samples leaking through.
TEST(RoundTripStream, ChangingParametersDecodeFrameAfterFrame) {
    struct Step {
        uint32_t bits, blockSize, channels;
        int channelCode;
        Signal signal;
    };
    // Sizes jump both ways between neighbours, for instance from 16384 samples in 8 channels down
    // to 16 in 2, so leftovers of a large frame lie right behind the next small one.
    const Step steps[] = {{16, 4096, 2, 10, Signal::TONE},    {24, 192, 1, AUTO, Signal::NOISE},
                          {8, 16384, 8, AUTO, Signal::TONE},  {12, 16, 2, 8, Signal::EXTREMES},
                          {20, 4608, 6, AUTO, Signal::NOISE}, {16, 1, 2, 9, Signal::NOISE},
                          {24, 16384, 2, 10, Signal::TONE},   {16, 576, 3, AUTO, Signal::CONSTANT}};
    std::vector<uint8_t> stream, native, s16;
    uint32_t number = 0;
    for (const Step& s : steps) {
        Case c;
        c.bits = s.bits;
        c.blockSize = s.blockSize;
        c.channels = s.channels;
        c.signal = s.signal;
        FramePlan frame;
        frame.bitsPerSample = s.bits;
        frame.channelCode = s.channelCode;
        frame.number = number++;
        // One plan serves blocks from 1 to 16384 samples; only the order is given, and it is
        // larger than the smallest block.
        SubframePlan automatic;
        automatic.order = 8;
        frame.subframes.assign(s.channels, automatic);
        Channels input = MakeSignal(c);
        auto bytes = flac_writer::WriteFrame(frame, input);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        // The expected output is built frame by frame because the native sample size changes along
        // the stream: two bytes at 16 bits, three at 24.
        auto n = flac_writer::NativePcm(input, s.bits), w = flac_writer::S16Pcm(input, s.bits);
        native.insert(native.end(), n.begin(), n.end());
        s16.insert(s16.end(), w.begin(), w.end());
    }
    for (size_t chunk : {size_t{1000}, size_t{4096}, stream.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto a = stream_feed::Decode(stream, chunk, PCM_FORMAT_NATIVE);
        ASSERT_FALSE(a.failed);
        EXPECT_TRUE(a.pcm == native);
        auto b = stream_feed::Decode(stream, chunk, PCM_FORMAT_S16);
        ASSERT_FALSE(b.failed);
        EXPECT_TRUE(b.pcm == s16);
    }
}

// Decodes frames in one window and returns the native samples of the last frame's channel 0.
std::vector<int32_t> LastFrameSamples(const std::vector<std::vector<uint8_t>>& frames, uint32_t bits,
                                      uint32_t blockSize) {
    std::vector<uint8_t> stream;
    for (const auto& f : frames) stream.insert(stream.end(), f.begin(), f.end());
    auto decoded = stream_feed::Decode(stream, stream.size(), PCM_FORMAT_NATIVE);
    // ASSERT macros need a function returning void, so a failure is recorded here and the code
    // goes on.
    EXPECT_FALSE(decoded.failed);
    const uint32_t bytes = (bits + 7) / 8;
    std::vector<int32_t> out;
    // Too little output gives an empty vector, which then fails the caller's comparison; without
    // this the pointer below would start before the buffer.
    if (decoded.pcm.size() < blockSize * bytes) return out;
    // Counts back from the end of the output, which finds the last frame only when it is mono, as
    // it is in both callers.
    const uint8_t* p = decoded.pcm.data() + decoded.pcm.size() - blockSize * bytes;
    for (uint32_t i = 0; i < blockSize; ++i) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < bytes; ++b) v |= uint32_t{p[i * bytes + b]} << (8 * b);
        // Sign-extends from the sample width. At 24 bits 0xFFFFFF becomes 0x7FFFFF after the XOR,
        // and subtracting 0x800000 wraps to -1.
        uint32_t sign = 1u << (bits - 1);
        out.push_back(static_cast<int32_t>((v ^ sign) - sign));
    }
    return out;
}

// Outputs that depend on the engine's choices for data the format leaves open: they
// must not depend on what an earlier frame left in the buffers.
TEST(RoundTripDeterminism, ResidualPastTheLastPartitionIsZero) {
    // 4099 samples in 4 partitions of 1024: the last three residuals are not coded.
    Channels noisy(1, std::vector<int32_t>(4099));
    // Values lie between -1000 and 1000, and the last three are -986, 930 and 845, so anything
    // left over from this frame differs from the zeros expected there.
    for (uint32_t i = 0; i < 4099; ++i) noisy[0][i] = static_cast<int32_t>((i * 7919u) % 2001u) - 1000;
    FramePlan verbatim;
    verbatim.subframes = {Sub(SubframeType::VERBATIM)};
    FramePlan partial;
    partial.number = 1;
    // With a fixed predictor of order 0 each sample equals its residual, so residuals that are not
    // coded show directly in the output.
    partial.subframes = {Partitioned(Sub(SubframeType::FIXED, 0), 0, 2)};
    Channels constant(1, std::vector<int32_t>(4099, 5));
    auto samples = LastFrameSamples(
        {flac_writer::WriteFrame(verbatim, noisy), flac_writer::WriteFrame(partial, constant)}, 16,
        4099);
    std::vector<int32_t> expected(4099, 5);
    expected[4096] = expected[4097] = expected[4098] = 0;
    EXPECT_EQ(samples, expected);
}

TEST(RoundTripDeterminism, WidePredictionOverflowLeavesTheRestOfTheBlockZero) {
    // 24 bits, precision 15, order 1: restored in 64 bits; 8388607 * 16383 does not fit
    // 32 bits, so restoration stops after the warm-up sample.
    Channels noisy(1, std::vector<int32_t>(64));
    // No value comes out as 0, so every stale sample would stand out against the zeros expected
    // after the warm-up.
    for (uint32_t i = 0; i < 64; ++i)
        noisy[0][i] = static_cast<int32_t>(i * 100003u % 1000000u) - 500000;
    FramePlan verbatim;
    verbatim.bitsPerSample = 24;
    verbatim.subframes = {Sub(SubframeType::VERBATIM)};
    FramePlan overflow = verbatim;
    overflow.number = 1;
    SubframePlan lpc = Lpc(1, 15);
    lpc.coefficients = {16383};
    lpc.shift = 0;
    // The residual is given outright, one value for each of the 63 samples after the warm-up,
    // because the one needed to cancel a prediction near 2^37 could not be coded.
    lpc.residual.assign(63, 0);
    overflow.subframes = {lpc};
    Channels warmup(1, std::vector<int32_t>(64, 0));
    warmup[0][0] = 8388607;
    auto samples = LastFrameSamples(
        {flac_writer::WriteFrame(verbatim, noisy), flac_writer::WriteFrame(overflow, warmup)}, 24, 64);
    std::vector<int32_t> expected(64, 0);
    expected[0] = 8388607;
    EXPECT_EQ(samples, expected);
}

}  // namespace

namespace {

// Feeds `bytes` in two windows split after `split` bytes, then final windows.
std::vector<uint8_t> DecodeSplit(const std::vector<uint8_t>& bytes, size_t split, uint32_t format,
                                 int* failures) {
    FrameDecoder* decoder = FrameDecoderCreate();
    FrameDecoderSetPcmFormat(decoder, format);
    // The output buffer is far larger than the few hundred bytes these streams decode to, so lack
    // of room does not affect the result.
    std::vector<uint8_t> window(bytes.begin(), bytes.begin() + split), pcm, output(1 << 20);
    auto call = [&](bool final) {
        // The windows are rebuilt on each call because inserting into or erasing from the vector
        // can move its data and changes its size.
        InputWindow in{window.data(), static_cast<uint32_t>(window.size()), 0};
        PcmWindow out{output.data(), static_cast<uint32_t>(output.size()), 0};
        int r =
            final ? FrameDecoderDecodeFinal(decoder, &in, &out) : FrameDecoderDecode(decoder, &in, &out);
        // Only invalid data, lack of memory and a consumed count beyond the window are failures;
        // other results, such as a call that yields nothing yet, are accepted.
        if (r == DECODE_INVALID || r == DECODE_NO_MEMORY || in.consumed > in.size) ++*failures;
        pcm.insert(pcm.end(), output.begin(), output.begin() + out.written);
        // Bytes the decoder did not consume stay at the front and are offered again with the next
        // call. The clamp keeps the erase in bounds when the count is too large.
        window.erase(window.begin(), window.begin() + std::min(in.consumed, in.size));
        return out.written;
    };
    call(false);
    window.insert(window.end(), bytes.begin() + split, bytes.end());
    call(false);
    // Final calls repeat until one writes nothing, four at most, so a decoder that kept producing
    // output could not hang the test.
    for (int i = 0; i < 4 && call(true) != 0; ++i) {
    }
    FrameDecoderDestroy(decoder);
    return pcm;
}

// Changes the plan only; the row must set c.wastedBits to the same number so that the signal
// really has those zero bits.
SubframePlan Wasted(SubframePlan s, int bits) {
    s.wastedBits = bits;
    return s;
}

// Blocks are kept short because the whole stream is decoded again for each possible cut, so the
// work grows with the square of its length.
const Row kSplitRows[] = {
    {"constant",
     [](Case& c) {
         c.signal = Signal::CONSTANT;
         c.subframe = Sub(SubframeType::CONSTANT);
     }},
    {"constant_wasted",
     [](Case& c) {
         c.wastedBits = 3;
         c.signal = Signal::CONSTANT;
         c.subframe = Wasted(Sub(SubframeType::CONSTANT), 3);
     }},
    {"verbatim",
     [](Case& c) {
         c.signal = Signal::NOISE;
         c.subframe = Sub(SubframeType::VERBATIM);
     }},
    {"verbatim_wasted",
     [](Case& c) {
         c.wastedBits = 9;
         c.signal = Signal::NOISE;
         c.subframe = Wasted(Sub(SubframeType::VERBATIM), 9);
     }},
    {"fixed_2", [](Case& c) { c.subframe = Sub(SubframeType::FIXED, 2); }},
    {"fixed_4_wasted",
     [](Case& c) {
         c.wastedBits = 4;
         c.subframe = Wasted(Sub(SubframeType::FIXED, 4), 4);
     }},
    {"lpc_8", [](Case& c) { c.subframe = Lpc(8, 13); }},
    {"lpc_32_wasted_24",
     [](Case& c) {
         c.bits = 24;
         // Order 32 needs at least 32 samples, more than the 24 the test starts from. Forty leaves
         // eight to be predicted.
         c.blockSize = 40;
         c.wastedBits = 2;
         c.subframe = Wasted(Lpc(32, 15), 2);
     }},
    {"rice2_escaped",
     [](Case& c) {
         // Four partitions of six samples, the first one short by its warm-up sample: two escapes,
         // one with parameter 14, and a last one the list leaves open.
         c.subframe =
             Partitioned(Sub(SubframeType::FIXED, 1), 1, 2, {{31, AUTO}, {AUTO, 20}, {14, AUTO}});
     }},
    {"mid_side",
     [](Case& c) {
         c.channels = 2;
         c.frame.channelCode = 10;
     }},
    {"left_side_24",
     [](Case& c) {
         c.bits = 24;
         c.channels = 2;
         c.frame.channelCode = 8;
         c.signal = Signal::NOISE;
     }},
    {"long_header",
     [](Case& c) {
         // The size, the rate and the seven-byte number each take their longest form, which makes
         // a 16-byte header, the longest there is, and puts many cuts inside it.
         c.blockSize = 300;  // block-size code 7
         c.frame.sampleRate = 655350;
         c.frame.variableBlockSize = true;
         c.frame.number = 0xFFFFFFFFFull;
     }},
};

class SplitFrame : public ::testing::TestWithParam<size_t> {};

// However a frame is cut into two windows, it decodes once, whole, when the rest arrives.
TEST_P(SplitFrame, DecodesOnceWhateverTheCut) {
    Case c;
    // Set before the row runs so that a row can still choose its own size.
    c.blockSize = 24;
    kSplitRows[GetParam()].set(c);
    c.frame.bitsPerSample = c.bits;
    c.frame.subframes.assign(c.channels, c.subframe);
    const Channels input = MakeSignal(c);
    // The frame between two others, so that a lost or repeated frame shows.
    Channels small(c.channels, std::vector<int32_t>(3, 7 << c.wastedBits));
    FramePlan other;
    other.bitsPerSample = c.bits;
    std::vector<uint8_t> stream = flac_writer::WriteFrame(other, small);
    auto frame = flac_writer::WriteFrame(c.frame, input);
    stream.insert(stream.end(), frame.begin(), frame.end());
    auto last = flac_writer::WriteFrame(other, small);
    stream.insert(stream.end(), last.begin(), last.end());
    std::vector<uint8_t> expected = flac_writer::NativePcm(small, c.bits),
                         middle = flac_writer::NativePcm(input, c.bits);
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), expected.begin(),
                    expected.begin() + small[0].size() * c.channels * ((c.bits + 7) / 8));
    // Both ends are included: a split of 0 starts with an empty window, and a split at the full
    // size adds nothing in the second.
    for (size_t split = 0; split <= stream.size(); ++split) {
        int failures = 0;
        auto pcm = DecodeSplit(stream, split, PCM_FORMAT_NATIVE, &failures);
        EXPECT_EQ(failures, 0) << "split after " << split << " of " << stream.size() << " bytes";
        // Stops at the first cut that decodes wrongly, since later ones would mostly repeat the
        // same message.
        ASSERT_TRUE(pcm == expected)
            << "split after " << split << " of " << stream.size() << " bytes: " << pcm.size()
            << " bytes decoded, " << expected.size() << " expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SplitFrame, ::testing::Range<size_t>(0, std::size(kSplitRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kSplitRows[info.param].name);
                         });

}  // namespace
