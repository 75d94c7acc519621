// The source's clock: stream sample n starts at t(n) = floor(n * 10^7 / rate) in
// 100-ns units, computed exactly in 64-bit integers; a run of samples lasts
// t(n + count) - t(n), so that consecutive runs meet without gaps or overlaps.
#pragma once

#include <cstdint>

constexpr uint64_t CLOCK_UNITS_PER_SECOND = 10000000;

// t(n). Split at whole seconds of samples, so that nothing overflows for any n below
// 2^63 / 10^7 seconds of audio.
inline uint64_t SampleTime(uint64_t sample, uint32_t rate) {
    return sample / rate * CLOCK_UNITS_PER_SECOND + sample % rate * CLOCK_UNITS_PER_SECOND / rate;
}

// The sample whose time span [t(n), t(n + 1)) holds time.
inline uint64_t SampleAtTime(uint64_t time, uint32_t rate) {
    uint64_t sample = time / CLOCK_UNITS_PER_SECOND * rate +
                      time % CLOCK_UNITS_PER_SECOND * rate / CLOCK_UNITS_PER_SECOND;
    // t() rounds down, so the next sample may already start at time exactly.
    if (SampleTime(sample + 1, rate) <= time) ++sample;
    return sample;
}
