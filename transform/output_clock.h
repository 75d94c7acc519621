// The output clock's arithmetic: the duration of one output byte, the duration of an
// output sample, and the running time.
#pragma once

#include <cstdint>

#include "platform_api.h"

// Duration of one output byte in 100-ns units, divided in double precision and
// rounded to single precision.
inline float TimePerByte(DWORD averageBytesPerSecond) {
    // Unreachable with the accepted input types; a zero rate gives zero durations.
    if (averageBytesPerSecond == 0) return 0.0f;
    // The volatile store rounds the x87 quotient of 32-bit Windows to double first.
    volatile double quotient = 10000000.0 / static_cast<double>(averageBytesPerSecond);
    return static_cast<float>(quotient);
}

// Duration of `written` output bytes: the count rounded to single precision, times
// timePerByte in single precision, truncated toward zero.
inline LONGLONG DurationOf(uint32_t written, float timePerByte) {
    // The x87 unit of 32-bit Windows keeps excess precision in registers: the volatile
    // stores round the count and the product to single precision there too.
    volatile float count = static_cast<float>(written);
    volatile float rounded = count * timePerByte;
    const float product = rounded;
    // A non-finite or out-of-range product has no defined conversion: give 0.
    if (!(product >= 0.0f && product < 9.0e18f)) return 0;
    return static_cast<LONGLONG>(product);
}

// 64-bit wrapping addition without signed overflow.
inline LONGLONG AddTime(LONGLONG time, LONGLONG duration) {
    return static_cast<LONGLONG>(static_cast<uint64_t>(time) + static_cast<uint64_t>(duration));
}
