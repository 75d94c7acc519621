// Every test bench subset file through the tool: lossless at native depth, verified
// against its STREAMINFO MD5, and bit-exact at 16 bits on the engine path, through the
// component's media source (the default) and through its decoder fed pieces of several
// sizes.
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

// The app's pipeline: the handler's media source feeds the decoder its samples.
TEST_P(CliTestbenchTest, SixteenBitThroughTheMediaSource) {
    REQUIRE_TESTBENCH();
    CliRun run = RunCli({"decode", "--raw", "-v", "-o", "-", Path()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("decode path: the component's media source"), std::string::npos)
        << run.errors;
    EXPECT_EQ(Md5Hex(run.output), GetParam().s16Md5);
}

TEST_P(CliTestbenchTest, SixteenBitThroughTheComponentInPieces) {
    REQUIRE_TESTBENCH();
    // Input samples smaller than a frame, near it, the default piece of the engine paths,
    // and larger than the transform's accumulation buffer (the loop itself meets more
    // sizes in TransformLoopTest).
    for (const char* chunk : {"1000", "4096", "65536", "1000000"}) {
        EXPECT_EQ(RawMd5({"--chunk", chunk}), GetParam().s16Md5) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Subset, CliTestbenchTest, testing::ValuesIn(testbench::Manifest("subset/")));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CliTestbenchTest);

// Streams whose rate or channel count changes: every path writes each part in its own
// format, one after the other (the manifest's 16-bit output); the component paths, whose
// transform announces each change, say where the format changes.
TEST(CliChangingStreams, WriteEachPartInItsOwnFormat) {
    REQUIRE_TESTBENCH();
    for (const char* path :
         {"uncommon/01-changing-samplerate.flac", "uncommon/02-increasing-channels.flac",
          "uncommon/03-decreasing-channels.flac"}) {
        SCOPED_TRACE(path);
        const testbench::Entry entry = testbench::Manifest(path).at(0);
        const std::string file = testbench::Directory() + "/" + path;
        for (const std::vector<std::string>& fed :
             {std::vector<std::string>{}, std::vector<std::string>{"--chunk", "65536"}}) {
            std::vector<std::string> arguments = {"decode", "--raw", "-o", "-", file};
            arguments.insert(arguments.end(), fed.begin(), fed.end());
            CliRun component = RunCli(arguments);
            EXPECT_EQ(component.exitCode, 0) << component.errors;
            EXPECT_EQ(Md5Hex(component.output), entry.s16Md5);
            EXPECT_NE(component.errors.find("the stream changes format"), std::string::npos)
                << component.errors;
        }
        CliRun engine = RunCli({"decode", "--raw", "--engine", "-o", "-", file});
        EXPECT_EQ(engine.exitCode, 0) << engine.errors;
        EXPECT_EQ(Md5Hex(engine.output), entry.s16Md5);
    }
}

}  // namespace
