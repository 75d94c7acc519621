// The speaker positions of FLAC's channel orders, as WAVEFORMATEXTENSIBLE channel masks.
// One table for everything that describes decoded PCM: the transform's output types
// and the command-line tool's WAV files. Plain C++: no platform header is needed.
#pragma once

#include <cstdint>

// The mask bits of the positions FLAC assigns (the published SPEAKER_ values).
constexpr uint32_t SPEAKER_MASK_FRONT_LEFT = 0x1;
constexpr uint32_t SPEAKER_MASK_FRONT_RIGHT = 0x2;
constexpr uint32_t SPEAKER_MASK_FRONT_CENTER = 0x4;
constexpr uint32_t SPEAKER_MASK_LOW_FREQUENCY = 0x8;
constexpr uint32_t SPEAKER_MASK_BACK_LEFT = 0x10;
constexpr uint32_t SPEAKER_MASK_BACK_RIGHT = 0x20;
constexpr uint32_t SPEAKER_MASK_BACK_CENTER = 0x100;
constexpr uint32_t SPEAKER_MASK_SIDE_LEFT = 0x200;
constexpr uint32_t SPEAKER_MASK_SIDE_RIGHT = 0x400;

// FLAC's order for 1 to 8 independent channels, channel 0 first.
constexpr uint32_t FLAC_CHANNEL_MASKS[8] = {
    SPEAKER_MASK_FRONT_CENTER,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_FRONT_CENTER,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_BACK_LEFT |
        SPEAKER_MASK_BACK_RIGHT,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_FRONT_CENTER |
        SPEAKER_MASK_BACK_LEFT | SPEAKER_MASK_BACK_RIGHT,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_FRONT_CENTER |
        SPEAKER_MASK_LOW_FREQUENCY | SPEAKER_MASK_BACK_LEFT | SPEAKER_MASK_BACK_RIGHT,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_FRONT_CENTER |
        SPEAKER_MASK_LOW_FREQUENCY | SPEAKER_MASK_BACK_CENTER | SPEAKER_MASK_SIDE_LEFT |
        SPEAKER_MASK_SIDE_RIGHT,
    SPEAKER_MASK_FRONT_LEFT | SPEAKER_MASK_FRONT_RIGHT | SPEAKER_MASK_FRONT_CENTER |
        SPEAKER_MASK_LOW_FREQUENCY | SPEAKER_MASK_BACK_LEFT | SPEAKER_MASK_BACK_RIGHT |
        SPEAKER_MASK_SIDE_LEFT | SPEAKER_MASK_SIDE_RIGHT,
};

// The mask of FLAC's order for a channel count; 0 (no positions) outside 1..8.
constexpr uint32_t DefaultChannelMask(uint32_t channels) {
    return channels >= 1 && channels <= 8 ? FLAC_CHANNEL_MASKS[channels - 1] : 0;
}

static_assert(DefaultChannelMask(6) == 0x3F && DefaultChannelMask(7) == 0x70F &&
                  DefaultChannelMask(8) == 0x63F,
              "5.1, 6.1 and 7.1 as WAVEFORMATEXTENSIBLE names them");
