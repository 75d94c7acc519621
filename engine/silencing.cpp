#include "silencing.h"

#include <cstdint>
#include <cstring>

void SilenceFrame(FrameDecoder* decoder) {
    const FrameHeader& header = decoder->frameHeader;
    for (uint32_t ch = 0; ch < header.channels; ++ch) {
        std::memset(decoder->channelSamples[ch], 0, sizeof(int32_t) * header.blockSize);
    }
}
