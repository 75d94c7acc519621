// Failure messages that name the call and its HRESULT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli_failure.h"

inline std::string HresultText(long hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
    return text;
}

// Throws CliFailure (exit 2) naming the call when hr is a failure.
inline void CheckHresult(long hr, const char* call) {
    if (hr < 0)
        throw CliFailure(EXIT_USAGE_FAILURE, std::string(call) + " failed with " + HresultText(hr));
}
