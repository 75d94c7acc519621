// The 33-bit side channel of a 32-bit stereo frame, in 64 bits. The subframe layouts
// are those of subframe.cpp; only the samples (CONSTANT value, VERBATIM samples,
// warm-ups) are one bit wider than a 32-bit read.
#include "wide_side_subframe.h"

#include <cstring>

#include "decoder_buffers.h"
#include "subframe.h"

namespace {

// Samples of this width hold every valid value (|value| < 2^32), so no sum below
// comes near the 64-bit range: 32 products of a 15-bit coefficient and a 33-bit sample.
bool FitsWidth(int64_t value, uint32_t width) {
    if (width == 0) return value == 0;
    const int64_t limit = int64_t{1} << (width - 1);
    return value >= -limit && value < limit;
}

// The samples from a stop on are silence rather than whatever the buffer held before.
void ClearFrom(int64_t* output, uint32_t restored, uint32_t count) {
    if (restored < count) std::memset(output + restored, 0, sizeof(int64_t) * (count - restored));
}

int DecodeConstant(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_CONSTANT;
    if (reader->atEnd) return DECODE_NEED_DATA;
    const int64_t value = BitReaderReadSigned64(reader, width);
    // The record keeps the value's low 32 bits; the samples carry it whole.
    record.params.constant.value = static_cast<int32_t>(static_cast<uint32_t>(value));
    int64_t* samples = decoder->sideSamples;
    for (uint32_t i = 0; i < decoder->frameHeader.blockSize; ++i) samples[i] = value;
    return DECODE_OK;
}

int DecodeVerbatim(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_VERBATIM;
    record.params.verbatim.data = nullptr;  // the samples are in the side buffer only
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    if (BitReaderBitsLeft(reader) < static_cast<uint64_t>(blockSize) * width) return DECODE_NEED_DATA;
    int64_t* samples = decoder->sideSamples;
    for (uint32_t i = 0; i < blockSize; ++i) samples[i] = BitReaderReadSigned64(reader, width);
    return DECODE_OK;
}

// FIXED and LPC read their warm-ups straight into the side buffer; the record's
// 32-bit warm-up arrays are not used.
int DecodeFixed(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                uint32_t order) {
    int64_t* samples = decoder->sideSamples;
    const int result = ReadFixedSubframe(decoder, reader, channel, width, order, samples);
    if (result != DECODE_OK) return result;
    const uint32_t count = decoder->frameHeader.blockSize - order;
    const int32_t* residual = decoder->subframes[channel].params.fixed.residual;
    ClearFrom(samples + order, ReconstructFixed64(residual, count, order, width, samples + order),
              count);
    return DECODE_OK;
}

int DecodeLpc(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
              uint32_t order) {
    int64_t* samples = decoder->sideSamples;
    const int result = ReadLpcSubframe(decoder, reader, channel, width, order, samples);
    if (result != DECODE_OK) return result;
    const uint32_t count = decoder->frameHeader.blockSize - order;
    const SubframeLpc& lpc = decoder->subframes[channel].params.lpc;
    const uint32_t restored = ReconstructLpc64(lpc.residual, count, lpc.coefficients, order, lpc.shift,
                                               width, samples + order);
    ClearFrom(samples + order, restored, count);
    return DECODE_OK;
}

}  // namespace

int DecodeWideSideSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t type,
                           uint32_t order, uint32_t width) {
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    if (!EnsureSideBuffer(decoder, blockSize)) return DECODE_NO_MEMORY;
    int result;
    switch (type) {
        case SUBFRAME_CONSTANT:
            result = DecodeConstant(decoder, reader, channel, width);
            break;
        case SUBFRAME_VERBATIM:
            result = DecodeVerbatim(decoder, reader, channel, width);
            break;
        case SUBFRAME_FIXED:
            result = DecodeFixed(decoder, reader, channel, width, order);
            break;
        case SUBFRAME_LPC:
            result = DecodeLpc(decoder, reader, channel, width, order);
            break;
        default:
            return DECODE_BAD_FRAME;
    }
    if (result != DECODE_OK) return result;
    // The samples fit width bits, so they fit 33 bits once shifted by the wasted bits.
    const uint32_t wastedBits = decoder->subframes[channel].wastedBits;
    int64_t* samples = decoder->sideSamples;
    for (uint32_t i = 0; wastedBits != 0 && i < blockSize; ++i) {
        samples[i] = static_cast<int64_t>(static_cast<uint64_t>(samples[i]) << wastedBits);
    }
    return DECODE_OK;
}

// The fixed polynomial predictors of orders 0 to 4 on the exact values.
uint32_t ReconstructFixed64(const int32_t* residual, uint32_t count, uint32_t order, uint32_t width,
                            int64_t* output) {
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t* x = output + i;  // x[-1] is the most recent sample
        int64_t prediction = 0;
        switch (order) {
            case 1:
                prediction = x[-1];
                break;
            case 2:
                prediction = 2 * x[-1] - x[-2];
                break;
            case 3:
                prediction = 3 * (x[-1] - x[-2]) + x[-3];
                break;
            case 4:
                prediction = 4 * (x[-1] + x[-3]) - 6 * x[-2] - x[-4];
                break;
            default:
                break;
        }
        const int64_t value = residual[i] + prediction;
        if (!FitsWidth(value, width)) return i;
        output[i] = value;
    }
    return count;
}

uint32_t ReconstructLpc64(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                          uint32_t order, int32_t shift, uint32_t width, int64_t* output) {
    // The subframe reader admits shifts 0 to 15 and orders 1 to 32 only.
    if (shift < 0 || shift > 31 || order == 0 || order > 32) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t* x = output + i;
        int64_t sum = 0;
        for (uint32_t j = 0; j < order; ++j) sum += coefficients[j] * x[-1 - static_cast<int32_t>(j)];
        const int64_t value = residual[i] + (sum >> shift);
        if (!FitsWidth(value, width)) return i;
        output[i] = value;
    }
    return count;
}
