// Every test bench subset file through the tool: lossless at native depth, verified
// against its STREAMINFO MD5, and bit-exact at 16 bits on the engine path and through
// the component for several piece sizes.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "testbench.h"

namespace {

class CliTestbenchTest : public testing::TestWithParam<testbench::Entry> {
  protected:
    std::string Path() const { return testbench::Directory() + "/" + GetParam().path; }

    // The MD5 of the raw output; a warning (such as output times that are not
    // continuous on the component path) fails the test.
    std::string RawMd5(std::vector<std::string> extra) const {
        std::vector<std::string> arguments = {"decode", "--raw", "-o", "-", Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
        return Md5Hex(run.output);
    }
};

TEST_P(CliTestbenchTest, NativeDepthAndVerify) {
    REQUIRE_TESTBENCH();
    EXPECT_EQ(RawMd5({"--native-depth"}), GetParam().nativeMd5);
    CliRun verify = RunCli({"decode", "--verify", Path()});
    EXPECT_EQ(verify.exitCode, 0) << verify.errors;
    EXPECT_EQ(std::string(verify.output.begin(), verify.output.end()), "MD5 OK\n");
}

// Piece sizes on the engine path are the business of CliChunks; here the default.
TEST_P(CliTestbenchTest, SixteenBitThroughTheEngine) {
    REQUIRE_TESTBENCH();
    EXPECT_EQ(RawMd5({"--engine"}), GetParam().s16Md5);
}

TEST_P(CliTestbenchTest, SixteenBitThroughTheComponent) {
    REQUIRE_TESTBENCH();
    // Input samples smaller than a frame, near it, and larger than the transform's
    // accumulation buffer (the loop itself meets more sizes in TransformLoopTest).
    for (const char* chunk : {"1000", "4096", "1000000"}) {
        EXPECT_EQ(RawMd5({"--chunk", chunk}), GetParam().s16Md5) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Subset, CliTestbenchTest, testing::ValuesIn(testbench::Manifest("subset/")));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CliTestbenchTest);

}  // namespace
