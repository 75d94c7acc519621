// Times on the command line: what reads as a time, and the exact first sample at or
// after it.
#include <gtest/gtest.h>

#include "cli_failure.h"
#include "cli_time.h"

namespace {

TEST(CliTime, ReadsSecondsAndMinutes) {
    struct Case {
        const char* text;
        uint64_t seconds;
        const char* fraction;
    };
    for (const Case& c :
         {Case{"0", 0, ""}, Case{"83.25", 83, "25"}, Case{"1:02.5", 62, "5"}, Case{"75:30", 4530, ""},
          Case{"0.000000000000000000001", 0, "000000000000000000001"}}) {
        const CliTime time = ParseCliTime(c.text, "--start");
        EXPECT_EQ(time.seconds, c.seconds) << c.text;
        EXPECT_EQ(time.fraction, c.fraction) << c.text;
    }
    for (const char* text :
         {"", "1.", ".5", "-1", "1e3", "1:5", "1:60", "1:2:3", "a", "1.2.3", "99999999999999"}) {
        EXPECT_THROW(ParseCliTime(text, "--start"), CliFailure) << "'" << text << "'";
    }
}

// ceil(time x rate) from the decimal text: a time just past a sample gives the next
// one, a time exactly on one gives it, whatever the number of digits.
TEST(CliTime, FirstSampleAtIsExact) {
    struct Case {
        const char* text;
        uint32_t rate;
        uint64_t sample;
    };
    for (const Case& c :
         {Case{"0", 44100, 0}, Case{"0.5", 44100, 22050}, Case{"1:00", 48000, 2880000},
          Case{"0.00002267573696", 44100, 1}, Case{"0.0000226757", 44100, 1}, Case{"0.1", 10, 1},
          Case{"0.1000000000000000000001", 10, 2}, Case{"7.009", 48000, 336432},
          Case{"1000000000000", 655350, 655350000000000000ull}}) {
        EXPECT_EQ(FirstSampleAt(ParseCliTime(c.text, "--start"), c.rate), c.sample)
            << c.text << " at " << c.rate;
    }
    // 0.95 + 0.05 is 1 exactly: three samples at 3 Hz, not four.
    EXPECT_EQ(
        FirstSampleAt(AddCliTimes(ParseCliTime("0.95", "--start"), ParseCliTime("0.05", "--length")), 3),
        3u);
    EXPECT_EQ(
        FirstSampleAt(AddCliTimes(ParseCliTime("59.9", "--start"), ParseCliTime("0:00.15", "--length")),
                      100),
        6005u);
}

}  // namespace
