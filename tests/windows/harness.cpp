/*
 * Counts checks and failures in globals, which Finish turns into the exit code: 0 when all passed,
 * 1 otherwise, while Fatal ends the program at once with 2. The current case name is put into
 * failure messages until SetCase replaces it. None of this state is locked, so worker threads
 * should store their results and leave the checking to the main thread.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace harness {
namespace {

std::string currentCase;
int checks = 0;
int failures = 0;

void ReportFailure(const std::string& text, const char* file, int line) {
    ++failures;
    std::fprintf(stderr, "%s:%d: FAILED%s%s: %s\n", file, line, currentCase.empty() ? "" : " [",
                 currentCase.empty() ? "" : (currentCase + "]").c_str(), text.c_str());
}

}  // namespace

bool Check(bool ok, const char* what, const char* file, int line) {
    ++checks;
    if (!ok) ReportFailure(what, file, line);
    return ok;
}

bool CheckHr(HRESULT expected, HRESULT actual, const char* what, const char* file, int line) {
    ++checks;
    if (expected == actual) return true;
    // The text takes 37 characters and the null: unsigned long is 32 bits on Windows, so each
    // value prints as eight digits.
    char text[64];
    std::snprintf(text, sizeof text, " gave 0x%08lX, expected 0x%08lX",
                  static_cast<unsigned long>(actual), static_cast<unsigned long>(expected));
    ReportFailure(std::string(what) + text, file, line);
    return false;
}

void SetCase(const std::string& name) { currentCase = name; }

int Finish(const char* program) {
    std::fprintf(stderr, "%s: %d checks, %d failed\n", program, checks, failures);
    // A run that made no check counts as failed, so a program that skipped everything cannot pass.
    return failures == 0 && checks > 0 ? 0 : 1;
}

void Fatal(const std::string& message) {
    std::fprintf(stderr, "FATAL%s%s: %s\n", currentCase.empty() ? "" : " in ", currentCase.c_str(),
                 message.c_str());
    std::exit(2);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) Fatal("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<testbench::Entry> ReadManifest(const std::string& directory, const std::string& prefix) {
    // Rows without the s16_bytes column (the eleventh) are left out.
    std::vector<testbench::Entry> entries;
    if (!testbench::ReadManifest(directory, prefix, entries, 11)) {
        Fatal("cannot read the test bench manifest in " + directory);
    }
    return entries;
}

}  // namespace harness
