// Which road `decode` takes at 16 bits, as -v names it, and the same samples on each: a
// file goes through the component's media source into its decoder; --chunk, standard
// input (a pipe, or redirected from a file) and a stream the handler refuses go to the
// decoder in pieces; --engine to the frame decoder.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "testbench.h"

namespace {

enum class Input { FILE_PATH, REDIRECTED, PIPED };

struct PathCase {
    const char* name;
    std::vector<std::string> extra;
    Input input;
    const char* path;
};

const PathCase kCases[] = {
    {"File", {}, Input::FILE_PATH, "the component's media source into its decoder"},
    {"Chunk",
     {"--chunk", "4096"},
     Input::FILE_PATH,
     "the component's decoder, fed pieces of 4096 bytes (--chunk)"},
    {"Pipe", {}, Input::PIPED, "the component's decoder, fed pieces of 65536 bytes (standard input)"},
    {"Redirected",
     {},
     Input::REDIRECTED,
     "the component's decoder, fed pieces of 65536 bytes (standard input)"},
    // A component whose handler finds no stream in any file.
    {"Refused",
     {"--library", KV_REFUSING_COMPONENT_PATH},
     Input::FILE_PATH,
     "the component's decoder, fed pieces of 65536 bytes (the media source refused the stream)"},
    {"Engine", {"--engine"}, Input::FILE_PATH, "the frame decoder directly"},
};

class CliDecodePath : public testing::TestWithParam<PathCase> {};

TEST_P(CliDecodePath, IsNamedAndGivesTheSixteenBitOutput) {
    REQUIRE_TESTBENCH();
    const PathCase& c = GetParam();
    const std::string file = testbench::Directory() + "/subset/25-variable-blocksize-b.flac";
    std::vector<std::string> arguments = {"decode", "-v", "--raw",
                                          "-o",     "-",  c.input == Input::FILE_PATH ? file : "-"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CliRun run = c.input == Input::PIPED        ? RunCliPiped(arguments, file)
                       : c.input == Input::REDIRECTED ? RunCli(arguments, file)
                                                      : RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(std::string("kestrelvine: decode path: ") + c.path + "\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(Md5Hex(run.output),
              testbench::Manifest("subset/25-variable-blocksize-b.flac").at(0).s16Md5);
}

INSTANTIATE_TEST_SUITE_P(Paths, CliDecodePath, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
