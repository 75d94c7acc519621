// Decoder output at native depth or as floats, brought back to the test bench's native
// layout for comparing with its native_md5. Free of gtest: the Windows harness uses it too.
#pragma once

#include <cstdint>
#include <vector>

// Each sample of `pcm` in (depth + 7) / 8 little-endian bytes, right-justified. The
// samples are PCM containers of containerBytes (left-justified: shifted down by the
// bits below the depth) or, with isFloat, 4-byte floats (times 2^(depth - 1)). False
// when a container has a bit set below the depth, or a float is not a whole number
// within the depth's range: then the output was not what those layouts hold.
bool ToNativeLayout(const std::vector<uint8_t>& pcm, bool isFloat, uint32_t containerBytes,
                    uint32_t depth, std::vector<uint8_t>* native);
