// A time given on the command line, kept as its decimal text (whole seconds and the
// digits after the point) so that sample positions come out exact.
#pragma once

#include <cstdint>
#include <string>

struct CliTime {
    uint64_t seconds = 0;
    // The decimal digits after the point, as written.
    std::string fraction;
};

// "SECONDS[.DIGITS]" or "MINUTES:SS[.DIGITS]" (SS from 00 to 59). Throws CliFailure
// (exit 2) naming option when the text is neither.
CliTime ParseCliTime(const std::string& text, const std::string& option);

CliTime AddCliTimes(const CliTime& a, const CliTime& b);

// The first sample at or after the time: ceil(time x rate), exactly; UINT64_MAX when
// that does not fit.
uint64_t FirstSampleAt(const CliTime& time, uint32_t rate);
