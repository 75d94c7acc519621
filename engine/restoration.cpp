#include "restoration.h"

#include <cstring>

#include "kernel_table.h"
#include "prediction.h"
#include "subframe.h"

namespace {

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

// The channel's samples from the warm-ups on, ready for its prediction.
int32_t* PlaceWarmup(FrameDecoder* decoder, uint32_t channel, const int32_t* warmup, uint32_t order) {
    int32_t* samples = decoder->channelSamples[channel];
    std::memcpy(samples, warmup, sizeof(int32_t) * order);
    return samples;
}

// An LPC channel in 32 bits where its coefficients keep every in-range sum there.
bool RestoresNarrow(const FrameDecoder* decoder, uint32_t channel, uint32_t bitsPerSample) {
    const SubframeRecord& record = decoder->subframes[channel];
    return LpcSumFits32(record.params.lpc.coefficients, record.params.lpc.order,
                        bitsPerSample - record.wastedBits);
}

// The 64-bit restoration of run from sample `from` on; a stop leaves silence behind it.
void RestoreWideFrom(const KernelTable* kernels, const LpcChannel& run, uint32_t from, uint32_t count,
                     uint32_t order) {
    const LpcChannel rest = {run.residual + from, run.coefficients, run.shift, run.output + from};
    const uint32_t restored = from + kernels->lpcWide(&rest, count - from, order);
    if (restored < count) std::memset(run.output + restored, 0, sizeof(int32_t) * (count - restored));
}

void RestoreLpc(FrameDecoder* decoder, uint32_t channel, bool narrow) {
    const SubframeLpc& lpc = decoder->subframes[channel].params.lpc;
    int32_t* samples = PlaceWarmup(decoder, channel, lpc.warmup, lpc.order);
    const uint32_t count = decoder->frameHeader.blockSize - lpc.order;
    const LpcChannel run = {lpc.residual, lpc.coefficients, lpc.shift, samples + lpc.order};
    if (narrow) {
        decoder->kernels->lpcNarrow(&run, count, lpc.order);
    } else {
        RestoreWideFrom(decoder->kernels, run, 0, count, lpc.order);
    }
}

// Channels channel and channel + 1 through the two-channel loops, at the higher of their
// orders: the other channel's first samples up to that order are restored alone, and
// its coefficients are zero beyond its own order.
void RestoreLpcPair(FrameDecoder* decoder, uint32_t channel, bool narrow) {
    const KernelTable* kernels = decoder->kernels;
    const uint32_t blockSize = decoder->frameHeader.blockSize;
    const SubframeLpc* lpc[2] = {&decoder->subframes[channel].params.lpc,
                                 &decoder->subframes[channel + 1].params.lpc};
    const uint32_t order = lpc[0]->order > lpc[1]->order ? lpc[0]->order : lpc[1]->order;
    int32_t coefficients[2][32];
    LpcChannel runs[2];
    bool stopped = false;
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t own = lpc[k]->order;
        int32_t* samples = PlaceWarmup(decoder, channel + k, lpc[k]->warmup, own);
        std::memset(coefficients[k], 0, sizeof coefficients[k]);
        std::memcpy(coefficients[k], lpc[k]->coefficients, sizeof(int32_t) * own);
        const LpcChannel head = {lpc[k]->residual, lpc[k]->coefficients, lpc[k]->shift, samples + own};
        if (narrow) {
            kernels->lpcNarrow(&head, order - own, own);
        } else if (kernels->lpcWide(&head, order - own, own) < order - own) {
            stopped = true;  // this channel stops before the pair would begin
        }
        runs[k] = {lpc[k]->residual + (order - own), coefficients[k], lpc[k]->shift, samples + order};
    }
    const uint32_t count = blockSize - order;
    if (narrow) {
        kernels->lpcNarrowPair(&runs[0], &runs[1], count, order);
        return;
    }
    const uint32_t together = stopped ? 0 : kernels->lpcWidePair(&runs[0], &runs[1], count, order);
    if (together == count) return;
    // Each channel goes on alone from where the pair stopped.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t own = lpc[k]->order;
        const LpcChannel whole = {lpc[k]->residual, lpc[k]->coefficients, lpc[k]->shift,
                                  decoder->channelSamples[channel + k] + own};
        RestoreWideFrom(kernels, whole, stopped ? 0 : together + (order - own), blockSize - own, own);
    }
}

bool IsLpc(const FrameDecoder* decoder, uint32_t channel) {
    return decoder->subframes[channel].type == SUBFRAME_LPC;
}

void ShiftWastedBits(FrameDecoder* decoder, uint32_t channel) {
    const uint32_t wasted = decoder->subframes[channel].wastedBits;
    if (wasted != 0)
        ApplyWastedBits(decoder->channelSamples[channel], decoder->frameHeader.blockSize, wasted);
}

}  // namespace

void RestoreChannel(FrameDecoder* decoder, uint32_t channel, uint32_t bitsPerSample) {
    if (bitsPerSample >= WIDE_SIDE_WIDTH) return;
    const SubframeRecord& record = decoder->subframes[channel];
    if (record.type == SUBFRAME_FIXED) {
        const SubframeFixed& fixed = record.params.fixed;
        int32_t* samples = PlaceWarmup(decoder, channel, fixed.warmup, fixed.order);
        ReconstructFixed(fixed.residual, decoder->frameHeader.blockSize - fixed.order, fixed.order,
                         samples + fixed.order);
    } else if (record.type == SUBFRAME_LPC) {
        RestoreLpc(decoder, channel, RestoresNarrow(decoder, channel, bitsPerSample));
    }
    ShiftWastedBits(decoder, channel);
}

void RestoreFrame(FrameDecoder* decoder) {
    const FrameHeader& header = decoder->frameHeader;
    for (uint32_t ch = 0; ch < header.channels;) {
        const uint32_t bits = ChannelBitsPerSample(header, ch);
        if (ch + 1 < header.channels && IsLpc(decoder, ch) && IsLpc(decoder, ch + 1)) {
            const uint32_t nextBits = ChannelBitsPerSample(header, ch + 1);
            // A channel that could take the 32-bit loops goes through the 64-bit ones with a
            // partner that needs them: the same samples wherever its history lies within
            // its width; where a restored sample leaves it (bad data) the 64-bit loops stop.
            const bool narrow =
                RestoresNarrow(decoder, ch, bits) && RestoresNarrow(decoder, ch + 1, nextBits);
            if (bits < WIDE_SIDE_WIDTH && nextBits < WIDE_SIDE_WIDTH) {
                RestoreLpcPair(decoder, ch, narrow);
                ShiftWastedBits(decoder, ch);
                ShiftWastedBits(decoder, ch + 1);
                ch += 2;
                continue;
            }
        }
        RestoreChannel(decoder, ch, bits);
        ++ch;
    }
}
