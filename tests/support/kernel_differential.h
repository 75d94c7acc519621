// The differential test of the kernel sets: every loop of a set against the scalar
// set's on random data, full-range samples that wrap, the 64-bit restoration's stops,
// and every length around the sets' block sizes. Free of gtest, so that the Windows
// harness runs it too (tests/windows/kernel_test.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace kernel_differential {

// Runs `trials` random cases of each loop of the set (KERNEL_SET_*); the description of
// the first difference from the scalar set, or an empty string.
std::string Compare(uint32_t set, uint32_t seed, uint32_t trials);

}  // namespace kernel_differential
