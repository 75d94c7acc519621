// Subframes: the subframe header with its wasted bits, and the CONSTANT, VERBATIM,
// FIXED and LPC layouts, each rebuilding one channel's block of samples.
#include "subframe.h"

#include <cstring>

#include "prediction.h"
#include "residual.h"
#include "wide_side_subframe.h"

namespace {

constexpr uint32_t LPC_PRECISION_INVALID = 15;

// What a subframe type code (bits 6 to 1 of the subframe header) stands for.
struct SubframeKind {
    uint32_t type;   // SUBFRAME_*, or BAD_TYPE for a reserved code
    uint32_t order;  // predictor order of FIXED and LPC
};
constexpr uint32_t BAD_TYPE = 0xFFFFFFFFu;

constexpr SubframeKind ClassifyTypeCode(uint32_t code) {
    if (code == 0) return {SUBFRAME_CONSTANT, 0};
    if (code == 1) return {SUBFRAME_VERBATIM, 0};
    if (code >= 8 && code <= 12) return {SUBFRAME_FIXED, code - 8};
    if (code >= 32) return {SUBFRAME_LPC, code - 31};
    return {BAD_TYPE, 0};
}

// The wasted-bits count k + 1 from its unary code: k zero bits, then a one bit. A run
// that already leaves no room in the sample (more wasted bits than bitsPerSample) is bad
// data without its end.
int ReadWastedBits(BitReader* reader, uint32_t bitsPerSample, uint32_t* wastedBits) {
    uint32_t k = 0;
    for (;;) {
        if (reader->atEnd) return DECODE_NEED_DATA;
        if (BitReaderReadBit(reader) != 0) break;
        if (++k >= bitsPerSample) return DECODE_BAD_FRAME;
    }
    if (k >= bitsPerSample) return DECODE_BAD_FRAME;
    *wastedBits = k + 1;
    return DECODE_OK;
}

// Shifts the block's samples left by the wasted bits (as unsigned, so negative
// samples shift without undefined behaviour).
void ApplyWastedBits(int32_t* samples, uint32_t count, uint32_t wastedBits) {
    if (wastedBits >= 32) {
        std::memset(samples, 0, sizeof(int32_t) * count);  // only a width-0 subframe gets here
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << wastedBits);
    }
}

// Residual coding method (2 bits); methods 2 and 3 are reserved and make the frame bad.
int ReadResidualMethod(BitReader* reader, uint32_t* method) {
    *method = BitReaderReadBits(reader, 2);
    return *method > PARTITIONED_RICE2 ? DECODE_BAD_FRAME : DECODE_OK;
}

}  // namespace

// The subframe header (RFC 9639), one byte and a unary count:
//   zero bit (1), type (6: 0 CONSTANT, 1 VERBATIM, 8-12 FIXED of order type - 8, 32-63
//   LPC of order type - 31, the others reserved), wasted-bits flag (1), and when the flag
//   is set the count w of wasted bits as unary w - 1 (w - 1 zero bits, a one bit).
// The subframe follows, its samples bitsPerSample - w bits wide.
int DecodeSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample) {
    if (decoder == nullptr || reader == nullptr || channel >= MAX_CHANNELS ||
        bitsPerSample > WIDE_SIDE_WIDTH) {
        return DECODE_INVALID;
    }
    SubframeRecord& record = decoder->subframes[channel];
    if (reader->atEnd) return DECODE_NEED_DATA;
    const uint32_t header = BitReaderReadBits(reader, 8);
    record.wastedBits = 0;
    if (header & 1u) {
        const int result = ReadWastedBits(reader, bitsPerSample, &record.wastedBits);
        if (result != DECODE_OK) return result;
    }
    if (header & 0x80u) return DECODE_BAD_FRAME;  // the padding bit must be 0
    const uint32_t width = bitsPerSample - record.wastedBits;
    const SubframeKind kind = ClassifyTypeCode((header >> 1) & 0x3Fu);
    if (bitsPerSample == WIDE_SIDE_WIDTH) {
        return DecodeWideSideSubframe(decoder, reader, channel, kind.type, kind.order, width);
    }
    int result;
    switch (kind.type) {
        case SUBFRAME_CONSTANT: result = DecodeConstantSubframe(decoder, reader, channel, width); break;
        case SUBFRAME_VERBATIM: result = DecodeVerbatimSubframe(decoder, reader, channel, width); break;
        case SUBFRAME_FIXED:
            result = DecodeFixedSubframe(decoder, reader, channel, width, kind.order);
            break;
        case SUBFRAME_LPC:
            result = DecodeLpcSubframe(decoder, reader, channel, width, kind.order);
            break;
        default: return DECODE_BAD_FRAME;
    }
    if (result != DECODE_OK) return result;
    if (record.wastedBits != 0) {
        ApplyWastedBits(decoder->channelSamples[channel], decoder->frameHeader.blockSize,
                        record.wastedBits);
    }
    return DECODE_OK;
}

// CONSTANT: the value of every sample (width bits, signed).
int DecodeConstantSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_CONSTANT;
    if (reader->atEnd) return DECODE_NEED_DATA;
    // A value cut short by the end of input is caught by the next end test.
    const int32_t value = BitReaderReadSigned(reader, width);
    record.params.constant.value = value;
    int32_t* samples = decoder->channelSamples[channel];
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    for (uint32_t i = 0; i < blockSize; ++i) samples[i] = value;
    return DECODE_OK;
}

// VERBATIM: the samples unencoded (block size * width bits, each signed).
int DecodeVerbatimSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_VERBATIM;
    int32_t* data = decoder->residualBuffers[channel];
    record.params.verbatim.data = data;
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    if (BitReaderBitsLeft(reader) < static_cast<uint64_t>(blockSize) * width) return DECODE_NEED_DATA;
    for (uint32_t i = 0; i < blockSize; ++i) data[i] = BitReaderReadSigned(reader, width);
    std::memcpy(decoder->channelSamples[channel], data, sizeof(int32_t) * blockSize);
    return DECODE_OK;
}

namespace {

// A warm-up sample: 32-bit reads, or 64-bit for the 33-bit side channel.
template <typename Sample>
inline Sample ReadSample(BitReader* reader, uint32_t width) {
    if constexpr (sizeof(Sample) == sizeof(int64_t)) {
        return BitReaderReadSigned64(reader, width);
    } else {
        return BitReaderReadSigned(reader, width);
    }
}

}  // namespace

// FIXED: warm-up samples (order * width bits, each signed), then the residual: its
// coding method (2) and partition order (4), read here, and the partitions
// (DecodeResidual).
template <typename Sample>
int ReadFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order, Sample* warmup) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_FIXED;
    SubframeFixed& fixed = record.params.fixed;
    fixed.residual = decoder->residualBuffers[channel];
    if (order > 4) return DECODE_INVALID;
    fixed.order = order;
    for (uint32_t i = 0; i < order; ++i) {
        if (reader->atEnd) return DECODE_NEED_DATA;
        warmup[i] = ReadSample<Sample>(reader, width);
    }
    if (reader->atEnd) return DECODE_NEED_DATA;
    const int result = ReadResidualMethod(reader, &fixed.residualMethod);
    if (result != DECODE_OK) return result;
    if (reader->atEnd) return DECODE_NEED_DATA;
    fixed.partitionOrder = BitReaderReadBits(reader, 4);
    fixed.riceStore = &decoder->riceContents[channel];
    // The residual checks the order against the block size before anything is written.
    return DecodeResidual(decoder, reader, order, fixed.partitionOrder, fixed.riceStore, fixed.residual,
                          fixed.residualMethod == PARTITIONED_RICE2);
}

// LPC: warm-up samples (order * width bits, each signed), coefficient precision - 1
// (4; 15 is invalid), prediction shift (5, signed; negative is invalid), coefficients
// (order * precision bits, each signed, the one of the most recent sample first), then
// the residual: its coding method (2) and partition order (4), read here, and the
// partitions (DecodeResidual).
template <typename Sample>
int ReadLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                    uint32_t order, Sample* warmup) {
    SubframeRecord& record = decoder->subframes[channel];
    record.type = SUBFRAME_LPC;
    SubframeLpc& lpc = record.params.lpc;
    lpc.residual = decoder->residualBuffers[channel];
    if (order == 0 || order > 32) return DECODE_INVALID;
    lpc.order = order;
    if (BitReaderBitsLeft(reader) < static_cast<uint64_t>(width) * order) return DECODE_NEED_DATA;
    for (uint32_t i = 0; i < order; ++i) warmup[i] = ReadSample<Sample>(reader, width);
    const uint32_t precisionCode = BitReaderReadBits(reader, 4);
    if (reader->atEnd) return DECODE_NEED_DATA;
    if (precisionCode == LPC_PRECISION_INVALID) return DECODE_BAD_FRAME;
    lpc.precision = precisionCode + 1;
    lpc.shift = BitReaderReadSigned(reader, 5);
    // A negative shift is invalid in the format: the frame is rejected.
    if (lpc.shift < 0) return DECODE_BAD_FRAME;
    if (BitReaderBitsLeft(reader) < static_cast<uint64_t>(lpc.precision) * order)
        return DECODE_NEED_DATA;
    for (uint32_t i = 0; i < order; ++i)
        lpc.coefficients[i] = BitReaderReadSigned(reader, lpc.precision);
    const int methodResult = ReadResidualMethod(reader, &lpc.residualMethod);
    if (reader->atEnd) return DECODE_NEED_DATA;
    if (methodResult != DECODE_OK) return methodResult;
    lpc.partitionOrder = BitReaderReadBits(reader, 4);
    if (reader->atEnd) return DECODE_NEED_DATA;
    lpc.riceStore = &decoder->riceContents[channel];
    return DecodeResidual(decoder, reader, order, lpc.partitionOrder, lpc.riceStore, lpc.residual,
                          lpc.residualMethod == PARTITIONED_RICE2);
}

template int ReadFixedSubframe<int64_t>(FrameDecoder*, BitReader*, uint32_t, uint32_t, uint32_t,
                                        int64_t*);
template int ReadLpcSubframe<int64_t>(FrameDecoder*, BitReader*, uint32_t, uint32_t, uint32_t, int64_t*);

// FIXED of a channel up to 32 bits: the warm-ups go to the record, then to the samples.
int DecodeFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                        uint32_t order) {
    SubframeFixed& fixed = decoder->subframes[channel].params.fixed;
    const int result = ReadFixedSubframe(decoder, reader, channel, width, order, fixed.warmup);
    if (result != DECODE_OK) return result;
    int32_t* samples = decoder->channelSamples[channel];
    std::memcpy(samples, fixed.warmup, sizeof(int32_t) * order);
    ReconstructFixed(fixed.residual, decoder->frameHeader.blockSize - order, order, samples + order);
    return DECODE_OK;
}

// LPC of a channel up to 32 bits.
int DecodeLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order) {
    SubframeLpc& lpc = decoder->subframes[channel].params.lpc;
    const int result = ReadLpcSubframe(decoder, reader, channel, width, order, lpc.warmup);
    if (result != DECODE_OK) return result;
    int32_t* samples = decoder->channelSamples[channel];
    std::memcpy(samples, lpc.warmup, sizeof(int32_t) * order);
    const uint32_t count = decoder->frameHeader.blockSize - order;
    const bool narrow = LpcSumFits32(lpc.coefficients, order, width);
    (narrow ? ReconstructLpcNarrow : ReconstructLpcWide)(lpc.residual, count, lpc.coefficients, order,
                                                         lpc.shift, samples + order);
    return DECODE_OK;
}
