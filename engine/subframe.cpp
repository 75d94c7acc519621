// Subframes: the subframe header with its wasted bits, and the CONSTANT, VERBATIM,
// FIXED and LPC layouts, each rebuilding one channel's block of samples.
#include "subframe.h"

#include <cstring>

#include "residual.h"
#include "restoration.h"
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
int ReadSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample) {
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
    switch (kind.type) {
        case SUBFRAME_CONSTANT: return DecodeConstantSubframe(decoder, reader, channel, width);
        case SUBFRAME_VERBATIM: return DecodeVerbatimSubframe(decoder, reader, channel, width);
        case SUBFRAME_FIXED:
            return ReadFixedSubframe(decoder, reader, channel, width, kind.order,
                                     decoder->subframes[channel].params.fixed.warmup);
        case SUBFRAME_LPC:
            return ReadLpcSubframe(decoder, reader, channel, width, kind.order,
                                   decoder->subframes[channel].params.lpc.warmup);
        default: return DECODE_BAD_FRAME;
    }
}

int DecodeSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample) {
    const int result = ReadSubframe(decoder, reader, channel, bitsPerSample);
    if (result == DECODE_OK) RestoreChannel(decoder, channel, bitsPerSample);
    return result;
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
