// Damaged test-bench streams through the engine and through the transform: bytes
// changed, sync-like bytes written or inserted inside a frame, frames duplicated and
// dropped, streams cut at every kind of boundary of a frame. Positions come from a fixed
// seed. Every frame outside the damage decodes bit-exactly and in order; a damaged
// frame comes out as silence of its own length or not at all, so the output is never
// longer than the undamaged stream by more than the damaged frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "bench_stream.h"
#include "testbench.h"
#include "transform_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A damaged copy of the stream and what its decode must be.
struct Damaged {
    std::string where;
    Bytes bytes;
    std::vector<ExpectedFrame> expected;
};

// Frames 0..N-1 with frame j marked damaged.
std::vector<ExpectedFrame> OneDamaged(size_t count, size_t j) {
    std::vector<ExpectedFrame> frames = Frames(count);
    frames[j].damaged = true;
    return frames;
}

// An inner frame (neither the first nor the last), so that damage has frames on both sides.
size_t InnerFrame(const BenchStream& s, std::mt19937& random) {
    return 1 + random() % (s.frames.size() - 2);
}

// A position inside frame j past its header, where damage is up to the CRC-16 to find.
size_t InsideBody(const BenchStream& s, size_t j, std::mt19937& random) {
    const size_t header = s.HeaderBytes(j);
    return s.frames[j].offset + header + random() % (s.frames[j].size - header);
}

using Damage = std::function<std::vector<Damaged>(const BenchStream&, std::mt19937&)>;

struct DamageKind {
    const char* name;
    Damage make;
};

const DamageKind DAMAGE_KINDS[] = {
    // One byte anywhere in a frame, header included, replaced by another value.
    {"byte_changed",
     [](const BenchStream& s, std::mt19937& random) {
         std::vector<Damaged> out;
         for (int trial = 0; trial < 8; ++trial) {
             const size_t j = InnerFrame(s, random);
             const size_t at = s.frames[j].offset + random() % s.frames[j].size;
             Bytes bytes = s.bytes;
             bytes[at] ^= static_cast<uint8_t>(1 + random() % 255);
             out.push_back({"byte " + std::to_string(at), bytes, OneDamaged(s.frames.size(), j)});
         }
         return out;
     }},
    // A sync code written over the body of a frame (its CRC-8 will not match what follows).
    {"sync_written_inside_frame",
     [](const BenchStream& s, std::mt19937& random) {
         std::vector<Damaged> out;
         for (int trial = 0; trial < 6; ++trial) {
             const size_t j = InnerFrame(s, random);
             const size_t at = InsideBody(s, j, random);
             if (at + 2 > s.frames[j].offset + s.frames[j].size) continue;
             Bytes bytes = s.bytes;
             bytes[at] = 0xFF;
             bytes[at + 1] = static_cast<uint8_t>(0xF8 | (random() & 1));
             out.push_back({"sync at " + std::to_string(at), bytes, OneDamaged(s.frames.size(), j)});
         }
         return out;
     }},
    // Junk with sync-like bytes inserted inside a frame: that frame is lost, nothing else.
    {"junk_inserted_inside_frame",
     [](const BenchStream& s, std::mt19937& random) {
         const Bytes junks[] = {{0xFF},
                                {0xFF, 0xF8},
                                {0xFF, 0xF9, 0xC9, 0x18},
                                {0x00, 0xFF, 0xFF, 0xF8, 0x69},
                                Bytes(37, 0xFF)};
         std::vector<Damaged> out;
         for (const Bytes& junk : junks) {
             const size_t j = InnerFrame(s, random);
             const size_t at = s.frames[j].offset + 1 + random() % (s.frames[j].size - 1);
             Bytes bytes = s.bytes;
             bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
             out.push_back({std::to_string(junk.size()) + " junk bytes at " + std::to_string(at), bytes,
                            OneDamaged(s.frames.size(), j)});
         }
         return out;
     }},
    // A frame sent twice decodes twice; a frame left out is simply missing.
    {"frame_duplicated_or_dropped",
     [](const BenchStream& s, std::mt19937& random) {
         std::vector<Damaged> out;
         for (int trial = 0; trial < 3; ++trial) {
             const size_t j = random() % s.frames.size();
             const auto begin = s.bytes.begin() + static_cast<std::ptrdiff_t>(s.frames[j].offset);
             const auto end = begin + static_cast<std::ptrdiff_t>(s.frames[j].size);
             Bytes twice = s.bytes;
             twice.insert(twice.begin() + (end - s.bytes.begin()), begin, end);
             std::vector<ExpectedFrame> expected = Frames(s.frames.size());
             expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(j), {j, false});
             out.push_back({"frame " + std::to_string(j) + " twice", twice, expected});

             Bytes without = s.bytes;
             without.erase(without.begin() + (begin - s.bytes.begin()),
                           without.begin() + (end - s.bytes.begin()));
             expected = Frames(s.frames.size());
             expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(j));
             out.push_back({"frame " + std::to_string(j) + " dropped", without, expected});
         }
         return out;
     }},
    // The stream cut inside frame j at each kind of boundary: in the sync code, in each
    // fixed header byte, in the coded number, before and after the CRC-8, in the
    // subframes, in the CRC-16, and exactly at the frame's end.
    {"cut_at_every_boundary",
     [](const BenchStream& s, std::mt19937& random) {
         std::vector<Damaged> out;
         const size_t j = InnerFrame(s, random);
         const size_t start = s.frames[j].offset, size = s.frames[j].size, header = s.HeaderBytes(j);
         const size_t cuts[] = {
             1,        2,       3, 4, 5, header - 1, header, header + 1, header + (size - header) / 2,
             size - 2, size - 1};
         for (size_t cut : cuts) {
             out.push_back(
                 {"cut " + std::to_string(cut) + " bytes into frame " + std::to_string(j),
                  Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(start + cut)),
                  Frames(j)});
         }
         out.push_back(
             {"cut at the end of frame " + std::to_string(j),
              Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(start + size)),
              Frames(j + 1)});
         return out;
     }},
    // Several frames damaged at once, apart from each other.
    {"bits_flipped_in_three_frames",
     [](const BenchStream& s, std::mt19937& random) {
         std::vector<Damaged> out;
         for (int trial = 0; trial < 3; ++trial) {
             Bytes bytes = s.bytes;
             std::vector<ExpectedFrame> expected = Frames(s.frames.size());
             std::string where;
             for (size_t j = trial % 2; j < s.frames.size(); j += 3) {
                 const size_t at = InsideBody(s, j, random);
                 bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                 expected[j].damaged = true;
                 where += " " + std::to_string(at);
             }
             out.push_back({"bits at" + where, bytes, expected});
         }
         return out;
     }},
};

struct BenchCase {
    const char* path;
    size_t frames;
};

// Files the engine's own damage tests leave out: tiny and large blocks, 8 and 24 bits,
// mono and many channels, variable blocking, wasted bits.
const BenchCase BENCH_CASES[] = {
    {"subset/03-blocksize-16.flac", 60},
    {"subset/23-8-bit-per-sample.flac", 8},
    {"subset/25-variable-blocksize-b.flac", 10},
    {"subset/14-wasted-bits.flac", 8},
    {"subset/43-8-channels-7-1.flac", 8},
    {"subset/60-mono-audio.flac", 8},
    {"subset/29-high-res-blocksize-16384.flac", 5},
};

void PrintTo(const BenchCase& bench, std::ostream* out) { *out << bench.path; }
void PrintTo(const DamageKind& kind, std::ostream* out) { *out << kind.name; }

class DamagedStream : public ::testing::TestWithParam<std::tuple<BenchCase, DamageKind>> {};

TEST_P(DamagedStream, FramesOutsideTheDamageDecodeBitExactly) {
    REQUIRE_TESTBENCH();
    const BenchCase bench = std::get<0>(GetParam());
    const DamageKind kind = std::get<1>(GetParam());
    const BenchStream s = LoadBenchStream(bench.path, bench.frames);
    ASSERT_GE(s.frames.size(), 4u);
    std::vector<size_t> nativeOffsets = {0}, s16Offsets = {0};
    for (size_t i = 0; i < s.frames.size(); ++i) {
        nativeOffsets.push_back(nativeOffsets.back() + s.NativeBytes(i));
        s16Offsets.push_back(s16Offsets.back() + s.S16Bytes(i));
    }
    // Small windows split frames everywhere; no frame is split into more than about 8,
    // since each window re-reads the partial frame it ends in.
    size_t largest = 0;
    for (const FrameExtent& f : s.frames) largest = std::max(largest, f.size);
    const size_t small = std::max<size_t>(333, largest / 8);
    std::mt19937 random(20261222);
    for (const Damaged& d : kind.make(s, random)) {
        SCOPED_TRACE(d.where);
        for (size_t chunk : {small, small * 3 + 1}) {
            const Bytes pcm = EngineDecode(d.bytes, chunk);
            EXPECT_TRUE(MatchesFrames(pcm, s.native, nativeOffsets, d.expected))
                << "engine, windows of " << chunk << ": " << pcm.size() << " bytes of "
                << s.native.size();
        }
        for (size_t chunk : {small * 2 + 1, size_t{65536}}) {
            const Bytes pcm = TransformDecode(s, d.bytes, chunk);
            EXPECT_TRUE(MatchesFrames(pcm, s.s16, s16Offsets, d.expected))
                << "transform, input samples of " << chunk << ": " << pcm.size() << " bytes of "
                << s.s16.size();
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<DamagedStream::ParamType>& info) {
    const std::string path = std::get<0>(info.param).path;
    return path.substr(path.find('/') + 1, 2) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(TestBench, DamagedStream,
                         ::testing::Combine(::testing::ValuesIn(BENCH_CASES),
                                            ::testing::ValuesIn(DAMAGE_KINDS)),
                         CaseName);

// The test bench's uncommon and faulty files through the transform, whole (the metadata
// in front of the frames is junk to the frame search), with their STREAMINFO in the
// input type and a client that renegotiates where the format changes: no harm,
// continuous times, and the test bench's 16-bit output wherever it has one.
TEST(UnusualFiles, PassThroughTheTransform) {
    REQUIRE_TESTBENCH();
    std::vector<testbench::Entry> entries = testbench::Manifest("uncommon/");
    const std::vector<testbench::Entry> faulty = testbench::Manifest("faulty/");
    entries.insert(entries.end(), faulty.begin(), faulty.end());
    ASSERT_FALSE(entries.empty());
    for (const testbench::Entry& entry : entries) {
        SCOPED_TRACE(entry.path);
        const std::vector<uint8_t> file = testbench::ReadFile(entry.path);
        const uint32_t channels = entry.channels >= 1 && entry.channels <= 8 ? entry.channels : 2;
        const uint32_t rate =
            entry.sampleRate >= 1 && entry.sampleRate <= 1048575 ? entry.sampleRate : 44100;
        com_ptr<IMFTransform> transform =
            NegotiatedTransform(channels, rate, flac_writer::StreamHeader(file));
        Pipeline pipeline(transform.get());
        pipeline.Feed(file, 4096, 0);
        pipeline.Drain();
        ExpectContinuousTimes(pipeline.outputs, 0);
        if (entry.s16Md5 != "n/a") {
            EXPECT_EQ(Md5Hex(pipeline.pcm), entry.s16Md5);
        }
    }
}

}  // namespace
