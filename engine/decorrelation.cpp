#include "decorrelation.h"

#include <cstdint>

void UndoDecorrelation(FrameDecoder* decoder) {
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    int32_t* ch0 = decoder->channelSamples[0];
    int32_t* ch1 = decoder->channelSamples[1];
    // Sums are taken in unsigned arithmetic so that they wrap; the conversions back
    // are modular.
    switch (decoder->frameHeader.channelAssignment) {
        case CHANNEL_ASSIGNMENT_LEFT_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) {
                ch1[i] =
                    static_cast<int32_t>(static_cast<uint32_t>(ch0[i]) - static_cast<uint32_t>(ch1[i]));
            }
            break;
        case CHANNEL_ASSIGNMENT_RIGHT_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) {
                ch0[i] =
                    static_cast<int32_t>(static_cast<uint32_t>(ch0[i]) + static_cast<uint32_t>(ch1[i]));
            }
            break;
        case CHANNEL_ASSIGNMENT_MID_SIDE:
            for (uint32_t i = 0; i < blockSize; ++i) {
                const uint32_t side = static_cast<uint32_t>(ch1[i]);
                const uint32_t mid = (static_cast<uint32_t>(ch0[i]) << 1) | (side & 1u);
                ch0[i] = static_cast<int32_t>(mid + side) >> 1;
                ch1[i] = static_cast<int32_t>(mid - side) >> 1;
            }
            break;
        default:
            break;
    }
}
