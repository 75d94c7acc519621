// How the tool fails: each failure is one clear line on standard error and its exit code.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "testbench.h"

namespace {

// One run of the tool that has to fail. An argument may hold the placeholder DIR, because the
// scratch directory's path is known only when the test runs.
struct FailureCase {
    // Also becomes part of the scratch directory's name, so it has to be usable in a path.
    const char* name;
    std::vector<std::string> arguments;
    // An input file's content written before the run ("" keeps the arguments as they are).
    std::vector<uint8_t> inputBytes;
    int exitCode;
    // Matched as a substring of standard error, so the rest of the line can change without
    // breaking the case.
    const char* message;
};

// Shown as the case's name in test listings.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class CliFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(CliFailureTest, ExitsWithOneLineAndItsCode) {
    const FailureCase& c = GetParam();
    std::string dir = ScratchDirectory(c.name);
    std::vector<std::string> arguments;
    // Taken by value because the replacement edits it, while the parameter itself is const.
    for (std::string argument : c.arguments) {
        // Only the first DIR in an argument is replaced, which is enough while no argument holds
        // two. "DIR/out.wav" becomes the scratch path followed by "/out.wav"; an argument such as
        // "--raw" passes through unchanged.
        std::size_t at = argument.find("DIR");
        if (at != std::string::npos) argument.replace(at, 3, dir);
        arguments.push_back(argument);
    }
    // Written for every case, even with no bytes: input.flac then exists but is empty, so a usage
    // case cannot fail just because its input is missing. MissingInput names another file for that
    // reason.
    WriteBytes(dir + "/input.flac", c.inputBytes);

    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // Exactly one newline: a usage text printed after the error would fail here, and so would a
    // message that does not end its line.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(run.output.empty());
}

// A FLAC frame's sync code starts with the byte 0xFF, so a run of 0x5A holds no place where a
// frame could begin.
const std::vector<uint8_t> kJunk(5000, 0x5A);
const std::vector<uint8_t> kMarkerOnly = {'f', 'L', 'a', 'C'};

// Exit code 2 marks a request that cannot be carried out as given. "4k" begins with a digit, so a
// parser that stops at the first bad character and accepts 4 would fail its case.
INSTANTIATE_TEST_SUITE_P(
    Usage, CliFailureTest,
    testing::Values(
        FailureCase{"NoCommand", {}, {}, 2, "no command"},
        FailureCase{"UnknownCommand", {"play", "DIR/input.flac"}, {}, 2, "unknown command"},
        FailureCase{"UnknownOption", {"decode", "DIR/input.flac", "--loud"}, {}, 2, "unknown option"},
        FailureCase{"ChunkZero", {"decode", "DIR/input.flac", "--chunk", "0"}, {}, 2, "--chunk"},
        FailureCase{"ChunkNotANumber", {"decode", "DIR/input.flac", "--chunk", "4k"}, {}, 2, "--chunk"},
        FailureCase{
            "ChunkMissingValue", {"decode", "DIR/input.flac", "--chunk"}, {}, 2, "needs a value"},
        FailureCase{"TwoInputs", {"decode", "DIR/input.flac", "DIR/other.flac"}, {}, 2, "more than one"},
        FailureCase{"NoInput", {"decode", "-o", "DIR/out.wav"}, {}, 2, "needs an INPUT"},
        FailureCase{"StdinWithoutOutput", {"decode", "-"}, {}, 2, "needs -o"},
        FailureCase{"DecodeOptionOnInfo", {"info", "DIR/input.flac", "--raw"}, {}, 2, "decode only"},
        FailureCase{
            "MissingInput", {"decode", "DIR/missing.flac", "-o", "DIR/x.wav"}, {}, 2, "cannot open"}));

// Here the command line is valid and the content is at fault, so the code is 1 instead of 2, for
// info as well as decode.
INSTANTIATE_TEST_SUITE_P(
    Data, CliFailureTest,
    testing::Values(FailureCase{"EmptyInput",
                                {"decode", "--engine", "DIR/input.flac", "-o", "DIR/out.wav"},
                                {},
                                1,
                                "no FLAC frames found"},
                    FailureCase{"JunkInput",
                                {"decode", "--engine", "DIR/input.flac", "-o", "DIR/out.wav"},
                                kJunk,
                                1,
                                "no FLAC frames found"},
                    FailureCase{"MarkerWithoutMetadata",
                                {"info", "DIR/input.flac"},
                                kMarkerOnly,
                                1,
                                "no FLAC frames found"}));

// "1:75" has the right shape but its seconds exceed 59. Verifying excludes a start because the MD5
// in STREAMINFO covers the samples of the whole stream, so part of them cannot be checked against
// it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CliFailureTest,
    testing::Values(
        FailureCase{"StartNotATime",
                    {"decode", "DIR/input.flac", "--start", "1m"},
                    {},
                    2,
                    "--start needs a time"},
        FailureCase{"LengthSecondsOver59",
                    {"decode", "DIR/input.flac", "--length", "1:75"},
                    {},
                    2,
                    "--length needs a time"},
        FailureCase{"VerifyWithStart",
                    {"decode", "--verify", "DIR/input.flac", "--start", "1"},
                    {},
                    2,
                    "cannot take --start"},
        FailureCase{"StartOnInfo", {"info", "DIR/input.flac", "--start", "1"}, {}, 2, "decode only"}));

// A failure leaves no output file behind when nothing was decoded.
TEST(CliFailure, NoFramesCreatesNoOutput) {
    std::string dir = ScratchDirectory("no_output");
    WriteBytes(dir + "/junk.flac", kJunk);
    CliRun run = RunCli({"decode", "--engine", dir + "/junk.flac"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(ReadBytes(dir + "/junk.wav").empty());
    // ReadBytes gives an empty vector both for a missing file and for an empty one, so the shell's
    // test -e is what proves that no file was created.
    EXPECT_NE(std::system(("test -e '" + dir + "/junk.wav'").c_str()), 0);
}

TEST(CliFailure, ExistingOutputIsKeptWithoutForce) {
    REQUIRE_TESTBENCH();
    std::string dir = ScratchDirectory("overwrite");
    std::string input = testbench::Directory() + "/subset/60-mono-audio.flac";
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    WriteBytes(dir + "/out.wav", precious);

    CliRun refused = RunCli({"decode", "--engine", input, "-o", dir + "/out.wav"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("refusing to overwrite"), std::string::npos) << refused.errors;
    // Comparing the content catches a tool that truncates the file first and refuses afterwards.
    EXPECT_EQ(ReadBytes(dir + "/out.wav"), precious);

    CliRun forced = RunCli({"decode", "--engine", "-q", "--force", input, "-o", dir + "/out.wav"});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors;
    // A plain WAV header takes 44 bytes, so a larger file also holds samples.
    EXPECT_GT(ReadBytes(dir + "/out.wav").size(), 44u);
}

TEST(CliFailure, UnwritableOutput) {
    REQUIRE_TESTBENCH();
    std::string dir = ScratchDirectory("unwritable");
    // The parent directories do not exist, so creating the file fails even for root, whom
    // permission bits would not stop.
    CliRun run = RunCli({"decode", "--engine", testbench::Directory() + "/subset/60-mono-audio.flac",
                         "-o", dir + "/no/such/dir.wav"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("cannot write " + dir + "/no/such/dir.wav"), std::string::npos)
        << run.errors;
}

TEST(CliFailure, MissingComponentLibrary) {
    REQUIRE_TESTBENCH();
    std::string dir = ScratchDirectory("no_library");
    // Without --engine the decode goes through the component, which is what makes the library
    // necessary.
    CliRun run = RunCli({"decode", testbench::Directory() + "/subset/60-mono-audio.flac", "-o",
                         dir + "/out.wav", "--library", dir + "/libnothing.so"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("component library not found: " + dir + "/libnothing.so"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(std::system(("test -e '" + dir + "/out.wav'").c_str()), 0);
}

}  // namespace
