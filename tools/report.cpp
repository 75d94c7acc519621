// The tool's one way of telling the user something on standard error.
#include <cstdio>

#include "commands.h"

void Report(const std::string& line) {
    std::fprintf(stderr, "kestrelvine: %s\n", line.c_str());
    std::fflush(stderr);
}
