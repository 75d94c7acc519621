// Writes the fuzz targets' seed inputs: short streams from the test stream writer that
// cover the frame and subframe kinds, the first frames of test-bench files, small
// container headers, and short whole files for the source. The committed seeds under fuzz/corpus/ were
// made with it:
//   kv_fuzz_seed_writer OUTPUT_DIRECTORY [TEST_BENCH_DIRECTORY]
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "frame_decoder.h"

namespace {

using flac_writer::Channels;
using Bytes = std::vector<uint8_t>;

constexpr size_t SEED_LIMIT = 3000;
// A stream whose first frame alone is larger than this gives no seed.
constexpr size_t FRAME_LIMIT = 6000;

void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A seed of the source target: its three control bytes (bit 0 of the first: forward
// only; stop after 3 samples, start again at 5/8 of the duration), then the file; once
// for each kind of stream.
void SaveSourceSeeds(const std::string& out, const std::string& name, const Bytes& file) {
    for (uint8_t forwardOnly : {0, 1}) {
        Bytes seed = {forwardOnly, 3, 160};
        seed.insert(seed.end(), file.begin(), file.end());
        Save(out + "/fuzz_source/" + name + (forwardOnly ? "_forward_only" : "_seekable"), seed);
    }
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Channels Signal(uint32_t channels, uint32_t samples, uint32_t bits, uint32_t seed) {
    Channels s(channels, std::vector<int32_t>(samples));
    const double amplitude = std::ldexp(0.3, static_cast<int>(bits) - 1);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < samples; ++i) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const double tone =
                std::sin(0.03 * i * (ch + 1) + seed) + 0.01 * (static_cast<int32_t>(noise % 200) - 100);
            s[ch][i] = static_cast<int32_t>(std::lround(amplitude * tone));
        }
    return s;
}

// Whole frames from the start of `frames`, at most SEED_LIMIT bytes (at least one frame).
// Frames that defer to STREAMINFO take rate and bits.
Bytes FirstFrames(const Bytes& frames, uint32_t rate = 0, uint32_t bits = 0) {
    FrameDecoder* decoder = FrameDecoderCreate();
    FrameDecoderSetStreamInfo(decoder, rate, bits);
    size_t end = 0;
    uint8_t output[1];
    while (end < frames.size()) {
        InputWindow in{frames.data() + end, static_cast<uint32_t>(frames.size() - end), 0};
        PcmWindow out{output, 1, 0};
        if (FrameDecoderDecodeFinal(decoder, &in, &out) != DECODE_OUTPUT_FULL) break;
        FrameDecoderReset(decoder);
        if (end > 0 && end + in.consumed > SEED_LIMIT) break;
        end += in.consumed;
    }
    FrameDecoderDestroy(decoder);
    return Bytes(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(end));
}

struct Written {
    const char* name;
    uint32_t channels, bits, blockSize, samples;
    int channelCode;
    uint32_t lpcOrder;
    bool variable;
    uint32_t rate = 44100;
};

const Written WRITTEN[] = {
    {"stereo16_lpc", 2, 16, 192, 600, flac_writer::AUTO, 8, false},
    {"mono8_fixed", 1, 8, 64, 300, flac_writer::AUTO, 0, false},
    {"mid_side24", 2, 24, 100, 300, 10, 12, true},
    {"left_side12", 2, 12, 160, 480, 8, 4, false},
    {"right_side20", 2, 20, 128, 256, 9, 32, false},
    {"six_channels", 6, 16, 32, 96, flac_writer::AUTO, 2, false},
    {"eight_channels", 8, 24, 16, 48, flac_writer::AUTO, 1, true},
    // Frames that defer to STREAMINFO for their rate and depth, and 32-bit stereo.
    {"depth15_rate705600", 2, 15, 128, 384, 10, 8, false, 705600},
    {"stereo32_left_side", 2, 32, 96, 288, 8, 8, false},
};

// The engine target's control byte 0 for a stream: bit 0 native output, bits 1-5 the
// STREAMINFO depth (bits - 3) and bit 6 its rate, for the frames that defer to them.
uint8_t EngineControl(bool native, uint32_t bits, uint32_t rate) {
    const bool headerDepth =
        bits == 8 || bits == 12 || bits == 16 || bits == 20 || bits == 24 || bits == 32;
    return static_cast<uint8_t>((native ? 1 : 0) | (headerDepth ? 0 : (bits - 3) << 1) |
                                (rate == 705600 ? 0x40 : 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_fuzz_seed_writer OUTPUT_DIRECTORY [TEST_BENCH_DIRECTORY]\n");
        return 2;
    }
    const std::string out = argv[1];
    std::vector<std::pair<std::string, Bytes>> streams;  // name, frames
    std::vector<uint32_t> channelsOf;
    std::vector<Bytes> streamInfoOf;       // STREAMINFO's 34 bytes for streams that need it
    std::vector<uint8_t> engineControlOf;  // the engine target's byte 0, native bit clear
    for (const Written& w : WRITTEN) {
        flac_writer::EncodeOptions options;
        options.bitsPerSample = w.bits;
        options.blockSizes = {w.blockSize, w.blockSize / 2 + 3};
        options.variableBlockSize = w.variable;
        options.channelCode = w.channelCode;
        options.maxLpcOrder = w.lpcOrder;
        options.sampleRate = w.rate;
        // A few frames forced to the other subframe kinds and to bad checksums.
        options.adjust = [](uint32_t index, uint64_t, uint32_t, flac_writer::FramePlan& frame) {
            if (index == 1) {
                for (auto& s : frame.subframes) s.type = flac_writer::SubframeType::VERBATIM;
            }
            if (index == 2) {
                for (auto& s : frame.subframes)
                    s.method = 1, s.type = flac_writer::SubframeType::FIXED, s.order = 3;
            }
            if (index == 3) frame.badCrc16 = true;
        };
        // (Forced FIXED order 3 would need residuals beyond 32 bits from the 32-bit noise.)
        if (w.channels > 2 || w.bits == 32) options.adjust = nullptr;
        const auto encoded =
            flac_writer::EncodeStream(Signal(w.channels, w.samples, w.bits, w.channels), options);
        streams.push_back(
            {std::string("writer_") + w.name, FirstFrames(encoded.Frames(), w.rate, w.bits)});
        channelsOf.push_back(w.channels);
        const Bytes header = flac_writer::WriteStreamHeader(encoded.info, {});
        engineControlOf.push_back(EngineControl(false, w.bits, w.rate));
        streamInfoOf.push_back(engineControlOf.back() != 0 ? Bytes(header.begin() + 8, header.end())
                                                           : Bytes{});
        if (std::string(w.name) == "stereo16_lpc") {
            // The container seeds: with and without an ID3v2 tag, with more blocks.
            const Bytes comment =
                flac_writer::VorbisComment("kestrelvine seeds", {"TITLE=seed", "ARTIST=fuzz"});
            Bytes head = flac_writer::WriteStreamHeader(encoded.info, {{4, comment}, {1, Bytes(16, 0)}});
            Bytes file = head;
            file.insert(file.end(), encoded.frames[0].begin(), encoded.frames[0].end());
            Save(out + "/fuzz_container/writer_header_and_frame", file);
            Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 12};
            tagged.resize(tagged.size() + 12, 0);
            tagged.insert(tagged.end(), file.begin(), file.end());
            Save(out + "/fuzz_container/writer_id3_tagged", tagged);
            SaveSourceSeeds(out, "writer_id3_tagged", tagged);
            Bytes wrongLength = head;
            wrongLength[4 + 4 + 34 + 3] ^= 0x10;  // the comment block claims 16 more bytes
            Save(out + "/fuzz_container/writer_wrong_block_length", wrongLength);
            // Whole short streams for seeking: a SEEKTABLE (a point per frame and a
            // placeholder), the same cut inside its third frame, and the frames alone
            // from the second on (no metadata, numbers not starting at 0).
            Bytes table;
            uint64_t offset = 0;
            uint64_t sample = 0;
            const uint32_t sizes[] = {w.blockSize, w.blockSize / 2 + 3};
            for (size_t k = 0; k < encoded.frames.size(); ++k) {
                for (int shift = 56; shift >= 0; shift -= 8)
                    table.push_back(static_cast<uint8_t>(sample >> shift));
                for (int shift = 56; shift >= 0; shift -= 8)
                    table.push_back(static_cast<uint8_t>(offset >> shift));
                table.push_back(static_cast<uint8_t>(sizes[k % 2] >> 8));
                table.push_back(static_cast<uint8_t>(sizes[k % 2]));
                offset += encoded.frames[k].size();
                sample += sizes[k % 2];
            }
            table.insert(table.end(), 8, 0xFF);
            table.insert(table.end(), 10, 0x00);
            Bytes seekable = flac_writer::WriteStreamHeader(encoded.info, {{3, table}, {4, comment}});
            const Bytes all = encoded.Frames();
            seekable.insert(seekable.end(), all.begin(), all.end());
            Save(out + "/fuzz_container/writer_seek_table", seekable);
            SaveSourceSeeds(out, "writer_seek_table", seekable);
            const size_t third =
                seekable.size() - all.size() + encoded.frames[0].size() + encoded.frames[1].size();
            const Bytes cut(seekable.begin(),
                            seekable.begin() + static_cast<std::ptrdiff_t>(third + 40));
            Save(out + "/fuzz_container/writer_cut_in_third_frame", cut);
            SaveSourceSeeds(out, "writer_cut_in_third_frame", cut);
            const Bytes fromSecond(all.begin() + static_cast<std::ptrdiff_t>(encoded.frames[0].size()),
                                   all.end());
            Save(out + "/fuzz_container/writer_frames_from_the_second", fromSecond);
            SaveSourceSeeds(out, "writer_frames_from_the_second", fromSecond);
        }
    }
    if (argc > 2) {
        const std::string bench = argv[2];
        const char* files[] = {"subset/03-blocksize-16.flac",
                               "subset/04-blocksize-192.flac",
                               "subset/23-8-bit-per-sample.flac",
                               "subset/22-12-bit-per-sample.flac",
                               "subset/60-mono-audio.flac",
                               "subset/43-8-channels-7-1.flac",
                               "subset/25-variable-blocksize-b.flac",
                               "subset/37-20-bit-per-sample.flac",
                               "subset/14-wasted-bits.flac",
                               "subset/16-partition-order-8-escaped-partitions.flac",
                               "uncommon/11-starts-with-unparsable-data.flac",
                               "faulty/11-incorrect-metadata-block-length.flac"};
        for (const char* file : files) {
            const Bytes all = ReadAll(bench + "/" + file);
            if (all.empty()) continue;
            std::string name = std::string(file);
            name = "bench_" + name.substr(0, name.find('/')) + "_" + name.substr(name.find('/') + 1, 2);
            Bytes head(all.begin(),
                       all.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(all.size(), 4096)));
            Save(out + "/fuzz_container/" + name, head);
            const size_t start = flac_writer::FirstFrameOffset(all);
            if (start >= all.size()) continue;
            const Bytes frames =
                FirstFrames(Bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()));
            if (frames.empty() || frames.size() > FRAME_LIMIT) continue;
            streams.push_back({name, frames});
            channelsOf.push_back(all.size() > 21 ? ((all[20] >> 1) & 7) + 1 : 2);
            streamInfoOf.push_back({});
            engineControlOf.push_back(0);
        }
    }
    // Channel choices of the transform script: index of the stream's channel count.
    const uint32_t channelChoices[] = {2, 1, 6, 8, 0, 9, 3};
    for (size_t i = 0; i < streams.size(); ++i) {
        const Bytes& frames = streams[i].second;
        const Bytes& streamInfo = streamInfoOf[i];
        for (uint8_t native : {0, 1}) {
            // S16 in chunks of up to 512 bytes, or native depth in chunks up to 64.
            Bytes seed = {static_cast<uint8_t>(engineControlOf[i] | native),
                          static_cast<uint8_t>(native ? 6 : 9), static_cast<uint8_t>(native ? 8 : 12),
                          7};
            seed.insert(seed.end(), frames.begin(), frames.end());
            Save(out + "/fuzz_engine/" + streams[i].first + (native ? "_native" : "_s16"), seed);
        }
        uint8_t channelIndex = 0;
        for (uint8_t k = 0; k < 7; ++k)
            if (channelChoices[k] == channelsOf[i]) channelIndex = k;
        // Negotiate, begin streaming, inputs of 700 bytes with outputs between, a flush
        // in one of them, and a drain at the end.
        // STREAMINFO goes into the input type's MF_MT_USER_DATA (variant 0x41) where the
        // frames need it.
        Bytes script = {4, static_cast<uint8_t>(streamInfo.empty() ? 0 : 0x41), channelIndex, 0};
        if (!streamInfo.empty()) {
            script.push_back(static_cast<uint8_t>(streamInfo.size()));
            script.insert(script.end(), streamInfo.begin(), streamInfo.end());
        }
        script.insert(script.end(), {3, 2});
        const size_t pieces = (frames.size() + 699) / 700;
        for (size_t p = 0; p < pieces; ++p) {
            script.insert(script.end(), {0, 0xBC, 0x02, static_cast<uint8_t>(p + 1), 2, 0});
            if (p == 1 && i % 3 == 0) script.insert(script.end(), {3, 0});
        }
        script.push_back(10);
        Bytes seed = {static_cast<uint8_t>(script.size()), static_cast<uint8_t>(script.size() >> 8)};
        seed.insert(seed.end(), script.begin(), script.end());
        seed.insert(seed.end(), frames.begin(), frames.end());
        Save(out + "/fuzz_transform/" + streams[i].first, seed);
    }
    return 0;
}
