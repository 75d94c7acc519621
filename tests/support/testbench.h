// Where the tests find the public FLAC test bench, and what they do without it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testbench_manifest.h"

namespace testbench {

// The directory the build was told about (KV_TESTBENCH_DIR), or the KV_TESTBENCH
// environment variable when set.
std::string Directory();

// True when the test bench can be read.
bool Available();

// True when running under CI (CI=true), where a missing test bench is a failure.
bool RequiredByCi();

// The manifest's rows, optionally only those whose path starts with prefix.
std::vector<Entry> Manifest(const std::string& prefix = "");

// Reads a whole file (relative to Directory() or absolute).
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace testbench

// Skips the test when the test bench is missing, or fails it under CI.
#define REQUIRE_TESTBENCH()                                                       \
    do {                                                                          \
        if (!::testbench::Available()) {                                          \
            if (::testbench::RequiredByCi()) {                                    \
                FAIL() << "test bench missing at " << ::testbench::Directory();   \
            }                                                                     \
            GTEST_SKIP() << "test bench missing at " << ::testbench::Directory(); \
        }                                                                         \
    } while (0)
