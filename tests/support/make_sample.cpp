// Writes the bundled sample stream: a few seconds of a stereo chord with an envelope,
// 44.1 kHz, 16 bits, in variable-size blocks, chosen so that the stream carries every
// subframe type (CONSTANT silence, a VERBATIM noise burst, FIXED orders 0-4, LPC orders
// 1-32), every stereo assignment, wasted bits, both Rice codings and escaped partitions.
//
// Usage: kv_make_sample OUTPUT.flac
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "flac_writer.h"

namespace {

using flac_writer::AUTO;
using flac_writer::Channels;
using flac_writer::FramePlan;
using flac_writer::SubframeType;

// All positions are sample indexes per channel. Silence fills 0 to 11024, the noise 66150 to 69149
// and the coarse stretch 88200 to 100199, so the special stretches stay apart.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSamples = kRate * 3;  // three seconds
constexpr uint32_t kSilenceEnd = kRate / 4;
constexpr uint32_t kNoiseStart = kRate * 3 / 2, kNoiseEnd = kNoiseStart + 3000;
constexpr uint32_t kCoarseStart = kRate * 2, kCoarseEnd = kCoarseStart + 12000;  // wasted bits

// Synthesizes both channels sample by sample; the silence is the zero fill that the loop skips.
// The noise seed is fixed, so the burst is the same on every run.
Channels MakeSignal() {
    Channels s(2, std::vector<int32_t>(kSamples, 0));
    const double pi = std::acos(-1.0);
    const double notes[] = {220.0, 277.18, 329.63, 440.0};  // A major
    // The shift-and-xor steps below would stay at zero forever from a zero seed, so it must be
    // nonzero.
    uint32_t noise = 0x2545F491u;
    for (uint32_t i = kSilenceEnd; i < kSamples; ++i) {
        double t = double(i - kSilenceEnd) / kRate;
        double envelope = std::min(1.0, t / 0.05) * std::exp(-t * 0.9);
        double left = 0, right = 0;
        for (int k = 0; k < 4; ++k) {
            double f = notes[k];
            double tone = std::sin(2 * pi * f * t) + 0.3 * std::sin(4 * pi * f * t + 0.5) +
                          0.1 * std::sin(6 * pi * f * t + 1.0);
            // The lowest note leans left and the highest right, so the channels differ but stay
            // related. Both sets of weights sum to 2.7 and a tone stays within 1.4, so the peak is
            // under 2.7 * 1.4 * 5200 = 19656 and needs no clipping.
            left += tone * (0.9 - 0.15 * k);
            right += tone * (0.45 + 0.15 * k);
        }
        int32_t l = static_cast<int32_t>(std::lround(left * envelope * 5200.0));
        int32_t r = static_cast<int32_t>(std::lround(right * envelope * 5200.0));
        if (i >= kNoiseStart && i < kNoiseEnd) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // One 32-bit word serves both channels, its low half left and its high half right,
            // each shifted to -32768..32767.
            l = static_cast<int32_t>(noise & 0xFFFF) - 32768;
            r = static_cast<int32_t>((noise >> 16) & 0xFFFF) - 32768;
        }
        if (i >= kCoarseStart && i < kCoarseEnd) {  // keep 12 of the 16 bits
            // Division truncates toward zero, so 37 becomes 32 and -37 becomes -32; the low four
            // bits end up zero either way.
            l = (l / 16) * 16;
            r = (r / 16) * 16;
        }
        s[0][i] = l;
        s[1][i] = r;
    }
    return s;
}

// Forces a spread of codings over the frames; the rest is the encoder's cheapest choice.
void Adjust(uint32_t index, uint64_t first, uint32_t blockSize, FramePlan& frame) {
    // Any overlap counts: a 4096-sample frame starting at 65000 reaches 69095 and is stored raw as
    // a whole, tones included.
    if (first < kNoiseEnd && first + blockSize > kNoiseStart) {
        // The frames of the noise burst store it raw.
        frame.channelCode = 1;
        for (auto& s : frame.subframes) s.type = SubframeType::VERBATIM;
        return;
    }
    // This also leaves alone a frame that starts in the silence and runs into the chord.
    if (first < kSilenceEnd) return;  // silence: CONSTANT
    static const int channelCodes[] = {8, 9, 10, 1, AUTO};
    // The stereo choice cycles by 5 and the coding by 4, so all 20 pairings come up in 20
    // successive indexes. Index 9 takes AUTO and LPC, with orders 3 and 4 for the two channels and
    // precision 8.
    frame.channelCode = channelCodes[index % 5];
    static const uint32_t lpcOrders[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
    static const uint32_t precisions[] = {15, 12, 8, 14, 10};
    for (uint32_t ch = 0; ch < frame.subframes.size(); ++ch) {
        auto& s = frame.subframes[ch];
        switch (index % 4) {
            case 0:
                s.type = SubframeType::FIXED;
                s.order = (index / 4 + ch) % 5;
                break;
            case 1:
                s.type = SubframeType::LPC;
                s.order = lpcOrders[(index / 4 + ch) % 10];
                s.precision = precisions[(index / 4) % 5];
                break;
            case 2:
                s.method = 1;  // PARTITIONED_RICE2
                s.order = 12;
                break;
            default:
                s.order = 8;
                s.partitions.resize(1);
                // 15 is the escape code only for 4-bit Rice parameters, so this case must not be
                // combined with method 1, whose parameters have 5 bits.
                s.partitions[0].parameter = 15;  // an escaped first partition
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_make_sample OUTPUT.flac\n");
        return 2;
    }
    try {
        flac_writer::EncodeOptions options;
        options.sampleRate = kRate;
        options.bitsPerSample = 16;
        // FLAC's frame header has no short code for 1000, 200 or 3000, so these sizes must be
        // written out in it.
        options.blockSizes = {4096, 4608, 2304, 1152, 576, 192, 1000, 200, 4096, 8192, 3000, 4096};
        options.variableBlockSize = true;
        options.maxLpcOrder = 8;
        options.adjust = Adjust;
        const Channels signal = MakeSignal();
        flac_writer::EncodedStream stream = flac_writer::EncodeStream(signal, options);
        std::vector<flac_writer::MetadataBlock> blocks(2);
        blocks[0].type = 4;
        blocks[0].data = flac_writer::VorbisComment("Kestrelvine test stream writer",
                                                    {"TITLE=A major chord", "ARTIST=Kestrelvine"});
        blocks[1].type = 1;
        blocks[1].data.assign(64, 0);
        // The header comes after encoding because it needs the stream info that the encoder
        // returns.
        std::vector<uint8_t> file = flac_writer::WriteStreamHeader(stream.info, blocks);
        std::vector<uint8_t> frames = stream.Frames();
        file.insert(file.end(), frames.begin(), frames.end());
        FILE* out = std::fopen(argv[1], "wb");
        // Closing is part of the check, since buffered bytes may fail to reach the disk only then.
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "kv_make_sample: cannot write %s\n", argv[1]);
            return 2;
        }
        std::printf("%s: %zu bytes, %zu frames, %u samples per channel\n", argv[1], file.size(),
                    stream.frames.size(), kSamples);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
