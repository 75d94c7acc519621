// `decode --start --length` in the tool's own code, on every test bench subset file and
// on variants of a few (no SEEKTABLE, an ID3v2 tag, no "fLaC"): at 20 positions (the
// start, a frame boundary, inside the last frame, past the end and random ones) the
// output is exactly the samples of a whole decode from there, at 16 bits and at native
// depth. Each file is decoded whole once; each position decodes a short range.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "cli_options.h"
#include "commands.h"
#include "container_seek.h"
#include "flac_writer.h"
#include "opened_stream.h"
#include "testbench.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fw = flac_writer;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Nanoseconds as seconds or as mm:ss, nine digits after the point.
std::string TimeText(uint64_t nanoseconds, bool minutes) {
    char text[64];
    const uint64_t seconds = nanoseconds / 1000000000;
    const unsigned long fraction = static_cast<unsigned long>(nanoseconds % 1000000000);
    if (minutes) {
        std::snprintf(text, sizeof text, "%llu:%02llu.%09lu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60), fraction);
    } else {
        std::snprintf(text, sizeof text, "%llu.%09lu", static_cast<unsigned long long>(seconds),
                      fraction);
    }
    return text;
}

// The time of a sample rounded down to the nanosecond: less than a sample before it, so
// that the first sample at or after it is that sample.
uint64_t NanosecondsOf(uint64_t sample, uint32_t rate) { return sample * 1000000000 / rate; }

struct Case {
    std::string name;
    std::string path;
    Bytes (*variant)(Bytes);
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

Bytes WithoutSeekTable(Bytes file) { return fw::WithoutSeekTable(std::move(file)); }
Bytes BehindId3(Bytes file) { return fw::WithId3Tag(file, 5000); }

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const testbench::Entry& entry : testbench::Manifest("subset/")) {
        cases.push_back({"subset" + entry.path.substr(7, 2), entry.path, nullptr});
    }
    cases.push_back({"uncommon10", "uncommon/10-starts-at-frame-header.flac", nullptr});
    cases.push_back({"uncommon11", "uncommon/11-starts-with-unparsable-data.flac", nullptr});
    cases.push_back({"subset01WithoutSeekTable", "subset/01-blocksize-4096.flac", WithoutSeekTable});
    cases.push_back(
        {"subset27WithoutSeekTable", "subset/27-variable-blocksize-old-format.flac", WithoutSeekTable});
    cases.push_back({"subset60BehindId3", "subset/60-mono-audio.flac", BehindId3});
    return cases;
}

class RangeDecodeTest : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        directory_ = testing::TempDir() + "kv_range_" + std::to_string(::getpid()) + "_" +
                     std::to_string(testing::UnitTest::GetInstance()->random_seed()) + GetParam().name;
        input_ = directory_ + ".flac";
        output_ = directory_ + ".raw";
    }
    void TearDown() override {
        std::remove(input_.c_str());
        std::remove(output_.c_str());
    }

    // The raw output of `decode` with the extra arguments, and its exit code.
    Bytes Decode(std::vector<std::string> extra, int* exitCode) {
        std::vector<std::string> arguments = {"decode", "-q", "--force", "--raw", input_, "-o", output_};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        *exitCode = RunDecodeCommand(ParseCliOptions(arguments));
        return ReadAll(output_);
    }

    std::string directory_, input_, output_;
};

TEST_P(RangeDecodeTest, EveryPositionGivesTheSamplesOfAWholeDecode) {
    REQUIRE_TESTBENCH();
    const Case& c = GetParam();
    Bytes file = testbench::ReadFile(c.path);
    if (c.variant != nullptr) file = c.variant(std::move(file));
    {
        std::ofstream out(input_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    OpenedStream stream(input_);
    ASSERT_TRUE(stream.HasFrames());
    const StreamParameters parameters = stream.Parameters();
    const uint32_t rate = parameters.sampleRate;
    const uint64_t total = stream.Duration();
    ASSERT_GT(total, 0u);

    std::mt19937_64 random(total);
    std::vector<uint64_t> positions = {0, total - 1, total - 5, total, total + 1000};
    // Frame boundaries: one anywhere, and one near the end that the decode runs from to
    // the end of the stream.
    for (uint64_t near : {random() % total, total - std::min<uint64_t>(total, 3000)}) {
        ContainerFrame boundary;
        ASSERT_EQ(ContainerSeek(&stream.Container(), near, &boundary), CONTAINER_OK);
        positions.push_back(ContainerFramePosition(&stream.Container(), boundary));
    }
    while (positions.size() < 20) positions.push_back(random() % total);

    for (const char* depth : {"--engine", "--native-depth"}) {
        SCOPED_TRACE(depth);
        int exitCode = -1;
        const Bytes whole = Decode({depth}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        const uint64_t frameBytes = whole.size() / total;
        ASSERT_EQ(whole.size(), total * frameBytes);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const uint64_t start = positions[i];
            // The boundary near the end runs to the end; the others take 2000 samples.
            const uint64_t count = i == 6 ? UINT64_MAX : 2000;
            std::vector<std::string> extra = {depth, "--start",
                                              TimeText(NanosecondsOf(start, rate), i % 2 == 1)};
            if (count != UINT64_MAX) {
                const uint64_t length = NanosecondsOf(start + count, rate) - NanosecondsOf(start, rate);
                extra.insert(extra.end(), {"--length", TimeText(length, false)});
            }
            const Bytes part = Decode(extra, &exitCode);
            EXPECT_EQ(exitCode, 0) << "start " << start;
            const uint64_t from = std::min(start, total) * frameBytes;
            const uint64_t to =
                std::min(count == UINT64_MAX ? total : start + count, total) * frameBytes;
            ASSERT_EQ(part.size(), to - from) << "start " << start;
            EXPECT_TRUE(
                std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(from)))
                << "start " << start;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bench, RangeDecodeTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RangeDecodeTest);

}  // namespace
