// Subframe decoding from hand-assembled bits: each type and order, wasted bits, the
// choice of LPC restoration, and the results for bad or missing data.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bit_reader.h"
#include "decoder_buffers.h"
#include "flac_writer.h"
#include "frame_decoder.h"
#include "subframe.h"

namespace {

using flac_writer::BitWriter;

// Fills the channel before each decode, so a sample the decoder leaves unwritten shows up as this
// value in the comparison.
constexpr int32_t SENTINEL = 0x5A5A5A5A;

// Folds a signed residual into an unsigned one, the sign in bit 0: 0, -1, 1, -2 become 0, 1, 2, 3.
// For -5 the doubled value is the unsigned form of -10 and its complement is 9. The shift works on
// the unsigned copy, so no signed value is ever shifted out of range.
uint32_t Fold(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return v < 0 ? ~(u << 1) : u << 1;
}

// Residual method, partition order 0 and one Rice partition of parameter p (field 4 bits).
void PutRiceResidual(BitWriter& w, uint32_t method, uint32_t p, const std::vector<int32_t>& values) {
    // The caller's method goes out unchecked, so that the bad data cases can write the reserved
    // methods 2 and 3. Only method 1 widens the parameter field to 5 bits; every other method gets
    // 4.
    w.Put(method, 2);
    w.Put(0, 4);
    w.Put(p, method == 1 ? 5 : 4);
    for (int32_t v : values) {
        // The folded value splits into a unary quotient and p low bits. With p = 3, -5 folds to 9:
        // quotient 1, then the low bits 001. PutUnary(n) writes n zero bits and a closing one.
        w.PutUnary(Fold(v) >> p);
        w.Put(Fold(v) & ((1u << p) - 1), p);
    }
}

// Writes a FIXED subframe without wasted bits, whose order is the number of warm-up samples.
// Nothing ties the residual count to the block size: a valid case must pass blockSize minus order
// values, while the cut and bad data cases pass fewer on purpose.
void PutFixed(BitWriter& w, const std::vector<int32_t>& warmup, uint32_t width,
              const std::vector<int32_t>& residual) {
    // The header byte is a zero padding bit, six type bits and the wasted-bits flag. FIXED types
    // start at 8, so order 0 gives 0x10 and order 2 gives 0x14.
    w.Put(0x10 + 2 * warmup.size(), 8);
    for (int32_t v : warmup) w.PutSigned(v, width);
    PutRiceResidual(w, 0, 3, residual);
}

// LPC subframe of warmup.size() order with the given precision, shift and coefficients.
void PutLpc(BitWriter& w, const std::vector<int32_t>& warmup, uint32_t width, uint32_t precision,
            int32_t shift, const std::vector<int32_t>& coefficients, uint32_t method,
            const std::vector<int32_t>& residual) {
    // LPC types start at 32 and hold the order minus one: order 1 gives 0x40, order 32 gives 0x7E.
    // The warm-up must not be empty, because size() - 1 would wrap and the byte would come out as
    // 0x3E, a reserved type.
    w.Put(0x40 + 2 * (warmup.size() - 1), 8);
    for (int32_t v : warmup) w.PutSigned(v, width);
    // The field stores the precision minus one, so 15 bits are written as 14. Code 15 is invalid,
    // which is why the case for it writes its bits by hand instead of calling this helper.
    w.Put(precision - 1, 4);
    // The shift is a signed 5-bit field, so a negative shift can be written and its rejection
    // tested.
    w.PutSigned(shift, 5);
    for (int32_t c : coefficients) w.PutSigned(c, precision);
    PutRiceResidual(w, method, 2, residual);
}

// One test case: the bits to write, the block and sample width to decode them with, and what must
// come out. The name becomes part of the test's name, so it must be unique within its suite and
// hold only letters and digits.
struct SubframeCase {
    const char* name;
    uint32_t blockSize;
    uint32_t bitsPerSample;
    std::function<void(BitWriter&)> write;
    int result;
    std::vector<int32_t> samples;  // checked when the result is DECODE_OK
    // Last and defaulted to 0, so that cases without wasted bits can leave it out.
    uint32_t wastedBits = 0;
};

// Decodes one subframe in channel 1 of a decoder sized for exactly the block, so that
// any write outside the block is seen by the address sanitizer.
struct Decoded {
    // A copy of what the decode left behind, since the decoder and its buffers are gone by the
    // time the test looks at it. The samples are copied for failed decodes too.
    int result;
    std::vector<int32_t> samples;
    uint32_t wastedBits;
    uint32_t bitsConsumed;
};

// Writes the case's bits, decodes them straight through DecodeSubframe with no frame around them,
// and copies the outcome before the decoder is destroyed. The function returns a value, so it has
// to use EXPECT checks; the ASSERT ones work only in functions returning void.
Decoded DecodeOne(const SubframeCase& c, bool withTrailer) {
    BitWriter w;
    c.write(w);
    // Counted before the trailer and the byte alignment, so that it is the length of the subframe
    // alone and can be compared with what the reader consumed.
    const uint32_t bits = static_cast<uint32_t>(w.BitCount());
    if (withTrailer) w.Put(0xFFFF, 16);  // stands for the frame footer that follows
    w.AlignToByte();
    std::vector<uint8_t> bytes = w.Bytes();
    FrameDecoder* decoder = FrameDecoderCreate();
    EXPECT_NE(decoder, nullptr);
    EXPECT_TRUE(EnsureChannelBuffers(decoder, c.blockSize, 2));
    // No frame header is parsed here, and DecodeSubframe takes no block size argument, so the
    // value is set in the decoder by hand.
    decoder->frameHeader.blockSize = c.blockSize;
    std::fill(decoder->channelSamples[1], decoder->channelSamples[1] + c.blockSize, SENTINEL);
    BitReader reader;
    EXPECT_EQ(BitReaderInit(&reader, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    Decoded d;
    // Channel 1 rather than 0, so a decode that wrote to the first channel regardless of its
    // argument would leave the sentinels in place and fail.
    d.result = DecodeSubframe(decoder, &reader, 1, c.bitsPerSample);
    d.samples.assign(decoder->channelSamples[1], decoder->channelSamples[1] + c.blockSize);
    d.wastedBits = decoder->subframes[1].wastedBits;
    d.bitsConsumed = BitReaderBitsConsumed(&reader);
    // A successful decode must stop exactly at the end of the subframe: one bit too many or too
    // few would misplace whatever follows in a frame. A failed decode may stop anywhere, so its
    // position is not compared.
    EXPECT_TRUE(d.result != DECODE_OK || d.bitsConsumed == bits)
        << "consumed " << d.bitsConsumed << " of " << bits;
    FrameDecoderDestroy(decoder);
    return d;
}

// Shared by the valid and the bad data cases below, which differ only in the result they expect.
class SubframeTest : public ::testing::TestWithParam<SubframeCase> {};

TEST_P(SubframeTest, Decodes) {
    const SubframeCase& c = GetParam();
    const Decoded d = DecodeOne(c, true);
    // Stops here on a wrong result, because the samples would then only add noise to the report.
    ASSERT_EQ(d.result, c.result);
    if (c.result == DECODE_OK) {
        EXPECT_EQ(d.samples, c.samples);
        EXPECT_EQ(d.wastedBits, c.wastedBits);
    }
}

// Consecutive values: Ramp(100, 32) runs from 100 to 131. With every value different, a predictor
// that picks the wrong history sample gives a different answer.
std::vector<int32_t> Ramp(int32_t first, uint32_t n) {
    std::vector<int32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = first + static_cast<int32_t>(i);
    return v;
}

// Valid subframes. The expected samples are worked out by hand from the predictor formulas, not
// taken from a decoder.
INSTANTIATE_TEST_SUITE_P(
    Types, SubframeTest,
    ::testing::Values(SubframeCase{"constant",
                                   3,
                                   16,
                                   [](BitWriter& w) { w.Put(0x00, 8), w.PutSigned(-5, 16); },
                                   DECODE_OK,
                                   {-5, -5, -5}},
                      SubframeCase{"constantBlockOfOne",
                                   1,
                                   24,
                                   [](BitWriter& w) { w.Put(0x00, 8), w.PutSigned(-8388608, 24); },
                                   DECODE_OK,
                                   {-8388608}},
                      SubframeCase{"verbatim",
                                   4,
                                   8,
                                   [](BitWriter& w) {
                                       // Type 1, VERBATIM: the samples follow unencoded at the
                                       // full width, here both 8-bit extremes included.
                                       w.Put(0x02, 8);
                                       for (int v : {-128, 127, 0, 5}) w.PutSigned(v, 8);
                                   },
                                   DECODE_OK,
                                   {-128, 127, 0, 5}},
                      // A side channel of a 16-bit frame is read at 17 bits.
                      SubframeCase{"verbatimSideWidth",
                                   2,
                                   17,
                                   [](BitWriter& w) {
                                       w.Put(0x02, 8);
                                       // The extremes of 17 bits; neither fits in 16, so a read at
                                       // the frame's own depth would fail.
                                       w.PutSigned(-65536, 17), w.PutSigned(65535, 17);
                                   },
                                   DECODE_OK,
                                   {-65536, 65535}},
                      SubframeCase{"fixed0",
                                   3,
                                   16,
                                   [](BitWriter& w) {
                                       // Order 0 predicts nothing, so the residuals are the
                                       // samples.
                                       PutFixed(w, {}, 16, {5, -3, 7});
                                   },
                                   DECODE_OK,
                                   {5, -3, 7}},
                      SubframeCase{"fixed1",
                                   4,
                                   16,
                                   [](BitWriter& w) {
                                       // Each sample is the previous one plus its residual: 2 + 1
                                       // = 3, 3 + 1 = 4, 4 - 5 = -1.
                                       PutFixed(w, {2}, 16, {1, 1, -5});
                                   },
                                   DECODE_OK,
                                   {2, 3, 4, -1}},
                      SubframeCase{"fixed2",
                                   5,
                                   16,
                                   [](BitWriter& w) {
                                       // Order 2 continues a straight line, 2a - b with a the most
                                       // recent sample: 2 * 20 - 10 = 30, then 40 and 50 with zero
                                       // residuals.
                                       PutFixed(w, {10, 20}, 16, {0, 0, 0});
                                   },
                                   DECODE_OK,
                                   {10, 20, 30, 40, 50}},
                      SubframeCase{"fixed3",
                                   5,
                                   16,
                                   [](BitWriter& w) {
                                       // Order 3 predicts 3a - 3b + c, which continues the squares
                                       // exactly: 27 - 12 + 1 = 16, then 48 - 27 + 4 = 25.
                                       PutFixed(w, {1, 4, 9}, 16, {0, 0});
                                   },
                                   DECODE_OK,
                                   {1, 4, 9, 16, 25}},
                      SubframeCase{"fixed4",
                                   5,
                                   12,
                                   [](BitWriter& w) {
                                       // Order 4 predicts 4a - 6b + 4c - d, which continues the
                                       // cubes exactly: 256 - 162 + 32 - 1 = 125.
                                       PutFixed(w, {1, 8, 27, 64}, 12, {0});
                                   },
                                   DECODE_OK,
                                   {1, 8, 27, 64, 125}},
                      SubframeCase{"fixedOrderEqualsBlock",
                                   2,
                                   16,
                                   [](BitWriter& w) {
                                       // The warm-up fills the block, so there are no residuals,
                                       // yet the method, partition order and Rice parameter are
                                       // still in the stream. The check on consumed bits fails if
                                       // the decoder skips those 10 bits.
                                       PutFixed(w, {-7, 9}, 16, {});
                                   },
                                   DECODE_OK,
                                   {-7, 9}},
                      SubframeCase{"lpc1",
                                   4,
                                   16,
                                   [](BitWriter& w) {
                                       // Coefficient 1 with shift 1 halves the previous sample,
                                       // and the shift rounds down: -3 gives -2, -2 gives -1, -1
                                       // stays -1. A division rounding towards zero would give -1,
                                       // 0, 0.
                                       PutLpc(w, {-3}, 16, 2, 1, {1}, 0, {0, 0, 0});
                                   },
                                   DECODE_OK,
                                   {-3, -2, -1, -1}},
                      // Order 32 through PARTITIONED_RICE2; c[0] weighs the most recent sample.
                      SubframeCase{"lpc32Rice2", 34, 16,
                                   [](BitWriter& w) {
                                       std::vector<int32_t> c(32, 0);
                                       c[0] = 1;
                                       // With only c[0] set and no shift, the prediction is the
                                       // previous sample.
                                       PutLpc(w, Ramp(100, 32), 16, 3, 0, c, 1, {5, -1});
                                   },
                                   DECODE_OK,
                                   [] {
                                       // 131 + 5 = 136, then 136 - 1 = 135. If c[0] weighed the
                                       // oldest sample instead, the first restored value would be
                                       // 100 + 5.
                                       std::vector<int32_t> v = Ramp(100, 32);
                                       v.push_back(131 + 5), v.push_back(131 + 5 - 1);
                                       return v;
                                   }()},
                      // 15 + log2(4) + 16 = 33: the 64-bit restoration; the 32-bit sum of the four
                      // products (2^31) would wrap and restore -65536.
                      SubframeCase{"lpcWideChosen",
                                   5,
                                   16,
                                   [](BitWriter& w) {
                                       // Each product is 2^29, and their sum 2^31 shifted right by
                                       // 15 is 65536. That is beyond the 16-bit range, so the case
                                       // also expects the restored value to come back unclamped.
                                       PutLpc(w, {-32768, -32768, -32768, -32768}, 16, 15, 15,
                                              {-16384, -16384, -16384, -16384}, 0, {0});
                                   },
                                   DECODE_OK,
                                   {-32768, -32768, -32768, -32768, 65536}},
                      // Header 0x01 then 001: a CONSTANT with 3 wasted bits, the value read at 13 bits.
                      SubframeCase{
                          "wastedBitsShiftNegative",
                          2,
                          16,
                          [](BitWriter& w) { w.Put(0x01, 8), w.PutUnary(2), w.PutSigned(-3, 13); },
                          DECODE_OK,
                          {-24, -24},
                          3},
                      SubframeCase{"wastedBitsOnFixed",
                                   3,
                                   16,
                                   [](BitWriter& w) {
                                       // The count is the unary value plus one, so a lone one bit
                                       // means 1 wasted bit. The residuals are coded at the
                                       // reduced width and the restored samples shifted left
                                       // afterwards: 16383 becomes 32766.
                                       w.Put(0x11, 8), w.PutUnary(0);  // FIXED order 0, 1 wasted bit
                                       // 16383 folds to 32766, and with parameter 1 its quotient
                                       // is a run of 16383 zero bits, far longer than any machine
                                       // word, so the unary read has to carry on across many of
                                       // them.
                                       PutRiceResidual(w, 0, 1, {1, -1, 16383});
                                   },
                                   DECODE_OK,
                                   {2, -2, 32766},
                                   1},
                      // As many wasted bits as the sample has: width 0, the samples need no bits.
                      SubframeCase{"wastedBitsLeaveWidthZero",
                                   3,
                                   4,
                                   [](BitWriter& w) { w.Put(0x03, 8), w.PutUnary(3); },
                                   DECODE_OK,
                                   {0, 0, 0},
                                   4},
                      SubframeCase{"escapedPartition",
                                   4,
                                   16,
                                   [](BitWriter& w) {
                                       w.Put(0x12, 8), w.PutSigned(-100, 16);  // FIXED order 1
                                       // Parameter 15 is the escape code of the 4-bit field. The 5
                                       // bits after it give the width of the raw signed residuals,
                                       // here 6, which just holds -32 and 31. The samples are then
                                       // -100 - 32 = -132, -132 + 31 = -101 and -101 + 0 = -101.
                                       w.Put(0, 2), w.Put(0, 4), w.Put(15, 4), w.Put(6, 5);
                                       for (int v : {-32, 31, 0}) w.PutSigned(v, 6);
                                   },
                                   DECODE_OK,
                                   {-100, -132, -101, -101}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad data: the frame is rejected, whatever input follows.
INSTANTIATE_TEST_SUITE_P(
    BadData, SubframeTest,
    ::testing::Values(
        SubframeCase{"reservedType2", 4, 16, [](BitWriter& w) { w.Put(0x04, 8); }, DECODE_BAD_FRAME, {}},
        SubframeCase{"reservedType7", 4, 16, [](BitWriter& w) { w.Put(0x0E, 8); }, DECODE_BAD_FRAME, {}},
        SubframeCase{
            "reservedType13", 4, 16, [](BitWriter& w) { w.Put(0x1A, 8); }, DECODE_BAD_FRAME, {}},
        SubframeCase{
            "reservedType31", 4, 16, [](BitWriter& w) { w.Put(0x3E, 8); }, DECODE_BAD_FRAME, {}},
        SubframeCase{"paddingBit", 4, 16, [](BitWriter& w) { w.Put(0x80, 8); }, DECODE_BAD_FRAME, {}},
        SubframeCase{"paddingBitAfterWastedBits",
                     4,
                     16,
                     [](BitWriter& w) { w.Put(0x81, 8), w.PutUnary(1); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{"wastedBitsAboveWidth",
                     4,
                     8,
                     [](BitWriter& w) { w.Put(0x01, 8), w.PutUnary(8); },
                     DECODE_BAD_FRAME,
                     {}},
        // A long run is bad as soon as it passes the width; its end is not awaited.
        SubframeCase{"wastedBitsRunWithoutEnd",
                     4,
                     8,
                     [](BitWriter& w) { w.Put(0x01, 8), w.Put(0, 40); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{"fixedMethod2",
                     4,
                     16,
                     [](BitWriter& w) { w.Put(0x10, 8), w.Put(2, 2), w.Put(0, 14); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{"fixedMethod3",
                     4,
                     16,
                     [](BitWriter& w) { w.Put(0x10, 8), w.Put(3, 2), w.Put(0, 14); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{"lpcMethod2",
                     4,
                     16,
                     [](BitWriter& w) { PutLpc(w, {1}, 16, 4, 0, {1}, 2, {}); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{"lpcMethod3",
                     4,
                     16,
                     [](BitWriter& w) { PutLpc(w, {1}, 16, 4, 0, {1}, 3, {}); },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{
            "lpcPrecisionCode15",
            4,
            16,
            [](BitWriter& w) { w.Put(0x40, 8), w.PutSigned(1, 16), w.Put(15, 4), w.Put(0, 16); },
            DECODE_BAD_FRAME,
            {}},
        SubframeCase{"lpcNegativeShift",
                     4,
                     16,
                     [](BitWriter& w) {
                         // The residual is complete for a block of 4, so the shift alone can be
                         // the reason for the rejection.
                         PutLpc(w, {1}, 16, 4, -1, {1}, 0, {0, 0, 0});
                     },
                     DECODE_BAD_FRAME,
                     {}},
        // Predictor orders the block cannot hold: nothing outside the block is written.
        SubframeCase{"fixedOrderAboveBlock",
                     2,
                     16,
                     [](BitWriter& w) {
                         // Three warm-up samples for a block of 2. The order must be checked
                         // before they are stored, or the third would land past the end of the
                         // channel.
                         PutFixed(w, {1, 2, 3}, 16, {});
                     },
                     DECODE_BAD_FRAME,
                     {}},
        SubframeCase{
            "lpcOrderAboveBlock",
            16,
            8,
            [](BitWriter& w) { PutLpc(w, Ramp(0, 32), 8, 4, 0, std::vector<int32_t>(32, 0), 0, {}); },
            DECODE_BAD_FRAME,
            {}},
        SubframeCase{"partitionsBelowOrder",
                     16,
                     16,
                     [](BitWriter& w) {
                         w.Put(0x18, 8);  // FIXED order 4, partition order 3: partitions of 2
                         for (int i = 0; i < 4; ++i) w.PutSigned(0, 16);
                         // 16 samples in 8 partitions leave 2 each, but the first partition also
                         // has to cover the 4 warm-up samples, so its residual count would be 2 -
                         // 4. The zero bits after it keep the input long enough that a shortage of
                         // data cannot be the answer.
                         w.Put(0, 2), w.Put(3, 4), w.Put(0, 40);
                     },
                     DECODE_BAD_FRAME,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Input that ends inside the subframe: more data is needed, nothing is rejected.
class SubframeCutTest : public ::testing::TestWithParam<SubframeCase> {};

// Decodes without the trailer, so the input ends with the subframe's last byte. Alignment can
// still add up to 7 bits, so a case must lack more bits than its padding supplies.
TEST_P(SubframeCutTest, NeedsData) {
    const SubframeCase& c = GetParam();
    EXPECT_EQ(DecodeOne(c, false).result, DECODE_NEED_DATA);
}

// Each case stops in a different field of the subframe. The run of wasted bits stays below the
// width of 32, so it could still end validly; the endless run among the bad data has already
// passed its width of 8.
INSTANTIATE_TEST_SUITE_P(
    Cut, SubframeCutTest,
    ::testing::Values(
        SubframeCase{"constantValue", 4, 16, [](BitWriter& w) { w.Put(0x00, 8); }, DECODE_NEED_DATA, {}},
        SubframeCase{"wastedBitsRun",
                     4,
                     32,
                     [](BitWriter& w) { w.Put(0x01, 8), w.Put(0, 16); },
                     DECODE_NEED_DATA,
                     {}},
        // Eight of the nine bytes the samples need are there: nothing is read.
        SubframeCase{"verbatimSamples",
                     9,
                     8,
                     [](BitWriter& w) {
                         w.Put(0x02, 8);
                         for (int i = 0; i < 8; ++i) w.Put(i, 8);
                     },
                     DECODE_NEED_DATA,
                     {}},
        SubframeCase{"fixedWarmup",
                     8,
                     16,
                     [](BitWriter& w) { w.Put(0x16, 8), w.PutSigned(1, 16); },
                     DECODE_NEED_DATA,
                     {}},
        SubframeCase{"lpcWarmup",
                     8,
                     16,
                     [](BitWriter& w) { w.Put(0x44, 8), w.PutSigned(1, 16), w.PutSigned(2, 16); },
                     DECODE_NEED_DATA,
                     {}},
        SubframeCase{"lpcCoefficients",
                     8,
                     16,
                     [](BitWriter& w) {
                         // Precision code 14 asks for a 15-bit coefficient, of which only 6 bits
                         // are written; the one alignment bit makes 7.
                         w.Put(0x40, 8), w.PutSigned(1, 16), w.Put(14, 4), w.Put(0, 5), w.Put(0, 6);
                     },
                     DECODE_NEED_DATA,
                     {}},
        SubframeCase{"residual",
                     8,
                     16,
                     [](BitWriter& w) {
                         // A block of 8 at order 1 needs seven residuals and gets three.
                         PutFixed(w, {1}, 16, {1, 2, 3});
                     },
                     DECODE_NEED_DATA,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
