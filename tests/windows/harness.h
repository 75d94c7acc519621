// The plain checks of the Windows harness: each program runs its cases, reports every
// failed check with its place and the case it belongs to, and exits non-zero when any
// failed. No test framework: the programs run under Wine beside the DLL under test.
#pragma once

#include "platform_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testbench_manifest.h"

namespace harness {

bool Check(bool ok, const char* what, const char* file, int line);
bool CheckHr(HRESULT expected, HRESULT actual, const char* what, const char* file, int line);

// Names the case that later failures belong to (a file, a class id, ...).
void SetCase(const std::string& name);

// Prints the summary; the program's exit code.
int Finish(const char* program);

// Aborts the program with a message (a precondition of the harness itself failed).
[[noreturn]] void Fatal(const std::string& message);

std::vector<uint8_t> ReadFile(const std::string& path);

// The rows of the test bench's MANIFEST.tsv (tests/support's reader) whose path starts
// with prefix, of those with the columns the harness uses; ends the program (Fatal)
// when the manifest cannot be read.
std::vector<testbench::Entry> ReadManifest(const std::string& directory, const std::string& prefix);

}  // namespace harness

#define CHECK(condition) ::harness::Check((condition), #condition, __FILE__, __LINE__)
#define CHECK_HR(expected, expression) \
    ::harness::CheckHr((expected), (expression), #expression, __FILE__, __LINE__)
