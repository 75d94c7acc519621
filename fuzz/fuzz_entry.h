// The entry point of each fuzz driver. In the fuzz build it is libFuzzer's; built with
// KV_FUZZ_REPLAY it is a plain function of the driver's own name, so that the regression
// tests replay saved inputs through exactly the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef KV_FUZZ_REPLAY
#define KV_FUZZ_ENTRY(name) int name(const uint8_t* data, size_t size)
#else
#define KV_FUZZ_ENTRY(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif

// The drivers' one-input functions, as the replay sees them.
int FuzzEngineOne(const uint8_t* data, size_t size);
int FuzzTransformOne(const uint8_t* data, size_t size);
int FuzzContainerOne(const uint8_t* data, size_t size);
int FuzzSourceOne(const uint8_t* data, size_t size);

// A broken invariant ends the run at once, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, long code = 0) {
    if (code) {
        std::fprintf(stderr, "invariant broken: %s (0x%08lX)\n", what,
                     static_cast<unsigned long>(code) & 0xFFFFFFFFul);
    } else {
        std::fprintf(stderr, "invariant broken: %s\n", what);
    }
    std::abort();
}

inline void Check(bool condition, const char* what, long code = 0) {
    if (!condition) Fail(what, code);
}
