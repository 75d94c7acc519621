// Subframes (CONSTANT, VERBATIM, FIXED, LPC); their residual is in residual.h.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "frame_decoder.h"

// The widest channel: the side channel of a 32-bit stereo pair, decoded into the side
// buffer in 64 bits (wide_side_subframe.h).
constexpr uint32_t WIDE_SIDE_WIDTH = MAX_BITS_PER_SAMPLE + 1;

// The sample width of a channel of the frame: one bit more for the side channel of a
// stereo pair.
inline uint32_t ChannelBitsPerSample(const FrameHeader& header, uint32_t channel) {
    const uint32_t assignment = header.channelAssignment;
    const bool side = (channel == 1 && (assignment == CHANNEL_ASSIGNMENT_LEFT_SIDE ||
                                        assignment == CHANNEL_ASSIGNMENT_MID_SIDE)) ||
                      (channel == 0 && assignment == CHANNEL_ASSIGNMENT_RIGHT_SIDE);
    return header.bitsPerSample + (side ? 1 : 0);
}

// One subframe of a channel whose samples are bitsPerSample wide (1 to 33), up to its
// restoration: CONSTANT and VERBATIM samples go to the channel's buffer, FIXED and LPC
// leave their warm-ups, predictor and residual in the record and the residual buffer
// (restoration.h restores them); the 33-bit side channel is restored in its own buffer.
int ReadSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample);
// ReadSubframe, then the channel's restoration (RestoreChannel) when it succeeded.
int DecodeSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t bitsPerSample);
int DecodeConstantSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);
int DecodeVerbatimSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width);

// FIXED and LPC subframes up to the restoration: the record, the warm-up samples into
// warmup (order of them, width bits each), the LPC predictor, and the residual into the
// channel's residual buffer. Sample is int32_t, or int64_t for the 33-bit side channel.
template <typename Sample>
int ReadFixedSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                      uint32_t order, Sample* warmup);
template <typename Sample>
int ReadLpcSubframe(FrameDecoder* decoder, BitReader* reader, uint32_t channel, uint32_t width,
                    uint32_t order, Sample* warmup);
