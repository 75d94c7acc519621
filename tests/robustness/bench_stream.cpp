/*
 * Cuts a test file down to its first frames, keeps reference decodes of them, and judges later
 * decodes against those references. The engine itself finds the frame boundaries, decoding one
 * frame at a time, and the kept bytes then go once through the engine and once through the
 * transform. The matcher walks the decoded PCM and the list of expected frames together,
 * backtracking where a frame may be missing. Failures inside the decode helpers are recorded as
 * test expectations, and the PCM is returned all the same.
 */
#include "bench_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "flac_writer.h"
#include "frame_decoder.h"
#include "stream_feed.h"
#include "testbench.h"
#include "transform_driver.h"

// Bits are rounded up to whole bytes per sample: 12 bits take 2 bytes, 24 bits take 3.
size_t BenchStream::NativeBytes(size_t frame) const {
    return size_t{frames[frame].blockSize} * channels * ((bitsPerSample + 7) / 8);
}

size_t BenchStream::S16Bytes(size_t frame) const {
    return size_t{frames[frame].blockSize} * channels * 2;
}

size_t BenchStream::HeaderBytes(size_t frame) const {
    const uint8_t* h = bytes.data() + frames[frame].offset;
    // The coded number: one byte below 0x80, else as many bytes as it has leading ones.
    size_t number = 1;
    // A first byte of 0xC4 (11000100) has two leading ones, so the number takes 2 bytes.
    if (h[4] & 0x80) {
        number = 0;
        for (uint8_t bit = 0x80; bit != 0 && (h[4] & bit); bit >>= 1) ++number;
    }
    const uint32_t blockCode = h[2] >> 4, rateCode = h[2] & 15;
    const size_t extra = (blockCode == 6   ? 1
                          : blockCode == 7 ? 2
                                           : 0) +
                         (rateCode == 12                     ? 1
                          : rateCode >= 13 && rateCode <= 14 ? 2
                                                             : 0);
    // Four fixed bytes, the coded number, the optional block size and rate fields, and the CRC-8.
    // With block code 7, rate code 12 and a 2-byte number: 4 + 2 + 3 + 1 = 10.
    return 4 + number + extra + 1;
}

namespace {

// Declared ahead because Match and MatchHere call each other.
bool MatchHere(const std::vector<uint8_t>& pcm, size_t at, const std::vector<uint8_t>& reference,
               const std::vector<size_t>& offsets, const std::vector<ExpectedFrame>& expected, size_t k,
               std::set<std::pair<size_t, size_t>>& failed);

// Stops at the first position that yields no frame, so whatever follows is left out. The two out
// values are those of the last frame mapped, and stay untouched when there is none.
std::vector<FrameExtent> MapFrames(const std::vector<uint8_t>& bytes, uint32_t* channels,
                                   uint32_t* bits) {
    std::vector<FrameExtent> frames;
    FrameDecoder* decoder = FrameDecoderCreate();
    uint8_t output[1];
    size_t position = 0;
    while (position < bytes.size()) {
        // No room for a sample: each call decodes exactly one frame and leaves it pending.
        InputWindow in{bytes.data() + position, static_cast<uint32_t>(bytes.size() - position), 0};
        PcmWindow out{output, 1, 0};
        if (FrameDecoderDecodeFinal(decoder, &in, &out) != DECODE_OUTPUT_FULL) break;
        frames.push_back({position, in.consumed, decoder->frameHeader.blockSize});
        *channels = decoder->frameHeader.channels;
        *bits = decoder->frameHeader.bitsPerSample;
        // Drops the pending frame, so that the next call starts on the bytes after it. The header
        // fields are read before this.
        FrameDecoderReset(decoder);
        position += in.consumed;
    }
    FrameDecoderDestroy(decoder);
    return frames;
}

// Whether pcm[at..] matches expected[k..]; `failed` remembers the (at, k) already
// found not to match, so that runs of optional frames cost no more than their number.
bool Match(const std::vector<uint8_t>& pcm, size_t at, const std::vector<uint8_t>& reference,
           const std::vector<size_t>& offsets, const std::vector<ExpectedFrame>& expected, size_t k,
           std::set<std::pair<size_t, size_t>>& failed) {
    // PCM and expectations must run out together; leftover PCM is a mismatch.
    if (k == expected.size()) return at == pcm.size();
    // Only failures are stored, since the first success ends the whole search.
    if (failed.count({at, k})) return false;
    const bool matches = MatchHere(pcm, at, reference, offsets, expected, k, failed);
    if (!matches) failed.insert({at, k});
    return matches;
}

bool MatchHere(const std::vector<uint8_t>& pcm, size_t at, const std::vector<uint8_t>& reference,
               const std::vector<size_t>& offsets, const std::vector<ExpectedFrame>& expected, size_t k,
               std::set<std::pair<size_t, size_t>>& failed) {
    // The frame's index, not k, selects the reference range, so a duplicated frame is compared
    // with the same range twice.
    const size_t begin = offsets[expected[k].index], length = offsets[expected[k].index + 1] - begin;
    // Leaving the frame out is tried first. With three frames of 4 bytes and the middle one
    // damaged, 8 bytes match this way and 12 need the silence branch below.
    if (expected[k].damaged || expected[k].optional) {
        if (Match(pcm, at, reference, offsets, expected, k + 1, failed)) return true;
    }
    if (expected[k].damaged) {
        // Cannot wrap: `at` only advances by a length already found to fit.
        if (pcm.size() - at < length) return false;
        const auto first = pcm.begin() + static_cast<std::ptrdiff_t>(at);
        if (!std::all_of(first, first + static_cast<std::ptrdiff_t>(length),
                         [](uint8_t v) { return v == 0; }))
            return false;
        return Match(pcm, at + length, reference, offsets, expected, k + 1, failed);
    }
    if (pcm.size() - at < length ||
        !std::equal(reference.begin() + static_cast<std::ptrdiff_t>(begin),
                    reference.begin() + static_cast<std::ptrdiff_t>(begin + length),
                    pcm.begin() + static_cast<std::ptrdiff_t>(at)))
        return false;
    return Match(pcm, at + length, reference, offsets, expected, k + 1, failed);
}

}  // namespace

BenchStream LoadBenchStream(const std::string& path, size_t frameCount) {
    BenchStream s;
    s.path = path;
    const std::vector<uint8_t> file = testbench::ReadFile(path);
    if (file.empty()) return s;
    // Metadata is cut off, so frame offsets count from the first frame.
    const std::vector<uint8_t> all(
        file.begin() + static_cast<std::ptrdiff_t>(flac_writer::FirstFrameOffset(file)), file.end());
    std::vector<FrameExtent> frames = MapFrames(all, &s.channels, &s.bitsPerSample);
    if (frames.size() > frameCount) frames.resize(frameCount);
    if (frames.empty()) return s;
    s.bytes.assign(all.begin(),
                   all.begin() + static_cast<std::ptrdiff_t>(frames.back().offset + frames.back().size));
    s.frames = frames;
    s.sampleRate = testbench::Manifest(path).at(0).sampleRate;
    s.native = EngineDecode(s.bytes, s.bytes.size());
    // Reads the channels and sample rate from s, which must be set by now.
    s.s16 = TransformDecode(s, s.bytes, s.bytes.size());
    size_t nativeTotal = 0, s16Total = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        nativeTotal += s.NativeBytes(i), s16Total += s.S16Bytes(i);
    // Callers can add up the same per-frame sizes to get offsets into these decodes, so the totals
    // have to agree.
    EXPECT_EQ(s.native.size(), nativeTotal);
    EXPECT_EQ(s.s16.size(), s16Total);
    return s;
}

std::vector<uint8_t> EngineDecode(const std::vector<uint8_t>& bytes, size_t chunk) {
    const stream_feed::Result result = stream_feed::Decode(bytes, chunk, PCM_FORMAT_NATIVE);
    EXPECT_FALSE(result.failed) << "last result " << result.lastResult;
    return result.pcm;
}

std::vector<uint8_t> TransformDecode(const BenchStream& stream, const std::vector<uint8_t>& bytes,
                                     size_t chunk) {
    com_ptr<IMFTransform> transform = NegotiatedTransform(stream.channels, stream.sampleRate);
    Pipeline pipeline(transform.get());
    pipeline.Feed(bytes, chunk, 0);
    pipeline.Drain();
    // The last argument is the byte rate of 16-bit PCM: 44100 Hz stereo gives 176400.
    ExpectContinuousTimes(pipeline.outputs, 0, uint64_t{stream.sampleRate} * stream.channels * 2);
    return pipeline.pcm;
}

std::vector<ExpectedFrame> Frames(size_t count) {
    std::vector<ExpectedFrame> frames;
    for (size_t i = 0; i < count; ++i) frames.push_back({i, false});
    return frames;
}

bool MatchesFrames(const std::vector<uint8_t>& pcm, const std::vector<uint8_t>& reference,
                   const std::vector<size_t>& frameOffsets, const std::vector<ExpectedFrame>& expected) {
    // Fresh for each call, as its positions mean nothing for other PCM or another expected list.
    std::set<std::pair<size_t, size_t>> failed;
    return Match(pcm, 0, reference, frameOffsets, expected, 0, failed);
}
