/*
 * Turns the current frame into silence: the header takes the output shape first, since the buffers
 * and the zero fill are sized from it.
 */
#include "silencing.h"

#include <cstdint>
#include <cstring>

#include "decoder_buffers.h"
#include "output_shape.h"

bool SilenceFrame(FrameDecoder* decoder) {
    FrameHeader& header = decoder->frameHeader;
    TakeOutputShape(decoder->outputShape, &header);
    header.channelAssignment = CHANNEL_ASSIGNMENT_INDEPENDENT;
    // On failure the header stays changed.
    if (!EnsureChannelBuffers(decoder, header.blockSize, header.channels)) return false;
    for (uint32_t ch = 0; ch < header.channels; ++ch) {
        std::memset(decoder->channelSamples[ch], 0, sizeof(int32_t) * header.blockSize);
    }
    return true;
}
