#include "decorrelation.h"

#include <cstdint>

#include "kernel_table.h"

namespace {

// The low 32 bits: a 32-bit channel's value (out of range only in bad data, which wraps).
inline int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// 32-bit stereo: the 33-bit side channel stands in the 64-bit side buffer, the other
// channel in its 32-bit buffer; the sums are exact in 64 bits, and left and right go
// to the two 32-bit buffers.
void UndoWideDecorrelation(FrameDecoder* decoder) {
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    const int64_t* side = decoder->sideSamples;
    int32_t* ch0 = decoder->channelSamples[0];
    int32_t* ch1 = decoder->channelSamples[1];
    switch (decoder->frameHeader.channelAssignment) {
        case CHANNEL_ASSIGNMENT_LEFT_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) ch1[i] = Low32(ch0[i] - side[i]);
            break;
        case CHANNEL_ASSIGNMENT_RIGHT_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) ch0[i] = Low32(side[i] + ch1[i]);
            break;
        case CHANNEL_ASSIGNMENT_MID_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) {
                const int64_t mid = static_cast<int64_t>(ch0[i]) * 2 + (side[i] & 1);
                ch0[i] = Low32((mid + side[i]) >> 1);
                ch1[i] = Low32((mid - side[i]) >> 1);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void UndoStereoScalar(int32_t* ch0, int32_t* ch1, uint32_t count, uint32_t assignment) {
    // Sums are taken in unsigned arithmetic so that they wrap; the conversions back
    // are modular.
    switch (assignment) {
        case CHANNEL_ASSIGNMENT_LEFT_SIDE:
            for (uint32_t i = 0; i < count; ++i) {
                ch1[i] = static_cast<int32_t>(static_cast<uint32_t>(ch0[i]) - static_cast<uint32_t>(ch1[i]));
            }
            break;
        case CHANNEL_ASSIGNMENT_RIGHT_SIDE:
            for (uint32_t i = 0; i < count; ++i) {
                ch0[i] = static_cast<int32_t>(static_cast<uint32_t>(ch0[i]) + static_cast<uint32_t>(ch1[i]));
            }
            break;
        case CHANNEL_ASSIGNMENT_MID_SIDE:
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t side = static_cast<uint32_t>(ch1[i]);
                const uint32_t mid = (static_cast<uint32_t>(ch0[i]) << 1) | (side & 1u);
                ch0[i] = static_cast<int32_t>(mid + side) >> 1;
                ch1[i] = static_cast<int32_t>(mid - side) >> 1;
            }
            break;
        default: break;
    }
}

void UndoDecorrelation(FrameDecoder* decoder) {
    if (decoder->frameHeader.bitsPerSample == MAX_BITS_PER_SAMPLE) {
        UndoWideDecorrelation(decoder);
        return;
    }
    decoder->kernels->undoStereo(decoder->channelSamples[0], decoder->channelSamples[1],
                                 decoder->frameHeader.blockSize, decoder->frameHeader.channelAssignment);
}
