/*
 * Parses times into whole seconds plus a string of decimal digits, adds them and converts them to
 * sample indexes. Keeping the fraction as text means nothing is rounded until FirstSampleAt, which
 * rounds up; the arithmetic relies on ParseCliTime admitting digits only.
 */
#include "cli_time.h"

#include <algorithm>
#include <cctype>

#include "cli_failure.h"

namespace {

// Whole seconds beyond this are not a time anyone means (and keep the arithmetic simple).
constexpr uint64_t kMaxSeconds = 1000000000000ull;

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool ParseWhole(const std::string& digits, uint64_t* value) {
    // Thirteen digits are enough for kMaxSeconds and cannot overflow 64 bits, so the limit can
    // wait until the end.
    if (!AllDigits(digits) || digits.size() > 13) return false;
    uint64_t result = 0;
    for (char c : digits) result = result * 10 + static_cast<uint64_t>(c - '0');
    *value = result;
    return result <= kMaxSeconds;
}

}  // namespace

CliTime ParseCliTime(const std::string& text, const std::string& option) {
    auto fail = [&]() -> CliTime {
        throw CliFailure(EXIT_USAGE_FAILURE,
                         option + " needs a time in seconds (such as 83.25) or as mm:ss.fff, not '" +
                             text + "' (see kestrelvine --help)");
    };
    CliTime time;
    std::string whole = text;
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        whole = text.substr(0, point);
        time.fraction = text.substr(point + 1);
        if (!AllDigits(time.fraction)) return fail();
    }
    const std::size_t colon = whole.find(':');
    if (colon == std::string::npos) {
        if (!ParseWhole(whole, &time.seconds)) return fail();
        return time;
    }
    uint64_t minutes = 0;
    uint64_t seconds = 0;
    const std::string secondsText = whole.substr(colon + 1);
    // Seconds need exactly two digits below 60: 1:05 is 65 s, while 1:5 and 1:02:03 fail. Minutes
    // are limited before they are multiplied.
    if (!ParseWhole(whole.substr(0, colon), &minutes) || secondsText.size() != 2 ||
        !ParseWhole(secondsText, &seconds) || seconds >= 60 || minutes > kMaxSeconds / 60) {
        return fail();
    }
    time.seconds = minutes * 60 + seconds;
    return time;
}

CliTime AddCliTimes(const CliTime& a, const CliTime& b) {
    CliTime sum;
    const std::size_t digits = std::max(a.fraction.size(), b.fraction.size());
    sum.fraction.assign(digits, '0');
    uint32_t carry = 0;
    // For 1.75 + 0.5, the shorter fraction counts as 50: 5 + 0 gives 5, 7 + 5 gives 2 carry 1, so
    // the sum is 2.25.
    for (std::size_t i = digits; i-- > 0;) {
        const uint32_t x = i < a.fraction.size() ? static_cast<uint32_t>(a.fraction[i] - '0') : 0;
        const uint32_t y = i < b.fraction.size() ? static_cast<uint32_t>(b.fraction[i] - '0') : 0;
        const uint32_t digit = x + y + carry;
        sum.fraction[i] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    sum.seconds = a.seconds + b.seconds + carry;
    return sum;
}

uint64_t FirstSampleAt(const CliTime& time, uint32_t rate) {
    // rate x 0.DIGITS by long multiplication from the last digit: the digits it leaves
    // behind are those of the product's fraction, the carry its whole part.
    uint64_t carry = 0;
    bool exact = true;
    // At rate 44100, .0001 leaves the carries 4410, 441, 44 and 4 with non-zero digits dropped, so
    // 4.41 becomes sample 5.
    for (std::size_t i = time.fraction.size(); i-- > 0;) {
        const uint64_t value = uint64_t{rate} * static_cast<uint64_t>(time.fraction[i] - '0') + carry;
        if (value % 10 != 0) exact = false;
        carry = value / 10;
    }
    // The 1 leaves room for rounding up. A time too large saturates instead of wrapping to an
    // early sample, and rate 0 skips the division.
    if (rate != 0 && time.seconds > (UINT64_MAX - carry - 1) / rate) return UINT64_MAX;
    return time.seconds * rate + carry + (exact ? 0 : 1);
}
