/*
 * Turns decoder output back into packed little-endian integers, one sample at a time, and reports
 * whether every sample was exact.
 */
#include "pcm_layouts.h"

#include <cmath>
#include <cstring>

namespace {

// At depth 16, 0.5 gives 16384 and -1.0 gives -32768, while 1.0 is out of range. NaN fails the
// comparisons too.
bool FromFloat(const uint8_t* bytes, uint32_t depth, int64_t* value) {
    float f = 0;
    std::memcpy(&f, bytes, sizeof f);
    const double scaled = std::ldexp(static_cast<double>(f), static_cast<int>(depth) - 1);
    const double limit = std::ldexp(1.0, static_cast<int>(depth) - 1);
    const bool exact = scaled == std::floor(scaled) && scaled >= -limit && scaled < limit;
    // Only a value within the depth's range has a defined conversion.
    *value = exact ? static_cast<int64_t>(scaled) : 0;
    return exact;
}

// Needs 1 to 4 container bytes and a depth from 1 to their bit count. For 3 bytes at depth 20,
// 0x543210 moves up to 0x54321000 and down to 0x54321.
bool FromContainer(const uint8_t* bytes, uint32_t containerBytes, uint32_t depth, int64_t* value) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < containerBytes; ++b) word |= uint32_t{bytes[b]} << (8 * b);
    const uint32_t unused = containerBytes * 8 - depth;
    const bool clean = (word & ((uint32_t{1} << unused) - 1)) == 0;
    word <<= 32 - containerBytes * 8;  // the sign in bit 31
    *value = static_cast<int32_t>(word) >> (32 - depth);
    return clean;
}

}  // namespace

bool ToNativeLayout(const std::vector<uint8_t>& pcm, bool isFloat, uint32_t containerBytes,
                    uint32_t depth, std::vector<uint8_t>* native) {
    const uint32_t width = isFloat ? 4 : containerBytes;
    const uint32_t nativeBytes = (depth + 7) / 8;
    bool exact = true;
    native->clear();
    for (size_t at = 0; at + width <= pcm.size(); at += width) {
        int64_t value = 0;
        // The conversion stands left of && so that samples after a failure are still converted.
        exact = (isFloat ? FromFloat(&pcm[at], depth, &value)
                         : FromContainer(&pcm[at], width, depth, &value)) &&
                exact;
        for (uint32_t b = 0; b < nativeBytes; ++b)
            native->push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b)));
    }
    return exact;
}
