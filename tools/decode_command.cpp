// `kestrelvine decode`: container and first frame, the part of the stream asked for,
// then one decode path to the output, with the damage the frames show reported.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "byte_source.h"
#include "channel_masks.h"
#include "cli_failure.h"
#include "commands.h"
#include "component_session.h"
#include "damage_tracker.h"
#include "engine_decode.h"
#include "opened_stream.h"
#include "output_file.h"
#include "pcm_sinks.h"
#include "range_plan.h"
#include "sample_range_sink.h"
#include "wav_writer.h"

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// A whole of zero prints as 0.00%, which keeps 0/0 out of the division; 1 of 8 prints as 12.50%.
std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string Count(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The speaker mask of an extensible WAV header: the stream's own when its
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK tag names one speaker per channel.
uint32_t ChannelMaskFor(const ContainerLayout& layout, uint32_t channels) {
    uint32_t speakers = 0;
    // Each pass clears the lowest set bit, so the loop runs once per speaker: 0x3F counts 6. A
    // six-channel stream keeps that mask, while 0x3 on six channels falls back to the default.
    for (uint32_t mask = layout.channelMask; mask != 0; mask &= mask - 1) ++speakers;
    return layout.hasChannelMask && speakers == channels ? layout.channelMask
                                                         : DefaultChannelMask(channels);
}

// The writer chosen by --raw, behind one sink.
struct AudioOutput {
    // Declared ahead of the writers, which are built on it, so it is constructed before them and
    // destroyed after them.
    OutputFile file;
    std::optional<WavWriter> wav;
    std::optional<RawWriter> raw;

    AudioOutput(const std::string& path, const CliOptions& options, const PcmLayout& layout,
                std::optional<uint64_t> expectedFrames, uint32_t channelMask)
        : file(path, options.force) {
        // Exactly one of the two writers is filled here; Sink() relies on that when it
        // dereferences wav because raw is empty.
        if (options.raw) {
            raw.emplace(file);
        } else {
            wav.emplace(file, layout, expectedFrames, channelMask);
        }
    }
    PcmSink& Sink() { return raw ? static_cast<PcmSink&>(*raw) : *wav; }
    // The WAV writer finishes while its file is still open; raw output has nothing to complete, so
    // just the file is closed. The file must not be closed first.
    void Finish() {
        if (wav) wav->Finish();
        file.Close();
    }
};

// Positions become seconds by dividing by the rate, so sampleRate must not be zero: sample 88200
// at 44100 Hz reads as 2.000 s. Missing samples are named only when there are some.
std::string DamageText(const DamageReport& damage, uint32_t sampleRate) {
    std::string text = "damaged audio: " + Count(damage.silencedFrames, "frame", "frames") +
                       " written as silence, " + Count(damage.skippedBytes, "byte", "bytes") +
                       " skipped as undecodable";
    if (damage.missingSamples != 0)
        text += ", " + Count(damage.missingSamples, "sample", "samples") + " missing";
    return text + "; the first at sample " + std::to_string(damage.firstPosition) + " (" +
           Seconds(static_cast<double>(damage.firstPosition) / sampleRate) + ")";
}

}  // namespace

int RunDecodeCommand(const CliOptions& options) {
    // Taken before the input is opened, so the reported speed includes reading the container and
    // setting up the decoder.
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> warnings;
    // Clears the list even when --quiet keeps it from being shown, so a later call reports just
    // what was added since.
    auto flushWarnings = [&]() {
        if (!options.quiet) {
            for (const std::string& warning : warnings) Report("warning: " + warning);
        }
        warnings.clear();
    };

    OpenedStream stream(options.input);
    // --verify without an output decodes for the digest alone; every other combination writes a
    // file, under a default name if none was given.
    bool writes = options.output.has_value() || !options.verify;
    std::string outputPath =
        options.output ? *options.output : DefaultOutputPath(options.input, options.raw);
    // Checked before any decoder is set up, so a refused output costs no decoding.
    if (writes) OutputFile::CheckOverwrite(outputPath, options.force);

    warnings = stream.Warnings();
    if (!stream.HasFrames()) {
        // The list is local and would be lost with the exception, so the warnings that may explain
        // the missing frames go out first.
        flushWarnings();
        throw CliFailure(EXIT_DATA_FAILURE, "no FLAC frames found in " + stream.Name());
    }
    const StreamParameters parameters = stream.Parameters();
    flushWarnings();

    // Any of these three options selects the frame decoder instead. The component path therefore
    // runs without --verify, and the digest below is not needed there.
    bool throughComponent = !options.nativeDepth && !options.verify && !options.engine;
    std::unique_ptr<ComponentSession> component;
    if (throughComponent) component = OpenComponentSession(options.library);

    // The samples asked for: from the first at or after --start, up to the first at or
    // after --start + --length.
    const bool partial = options.start || options.length;
    const CliTime startTime = options.start ? *options.start : CliTime{};
    const uint64_t start = FirstSampleAt(startTime, parameters.sampleRate);
    uint64_t count = SampleRangeSink::UNLIMITED;
    if (options.length) {
        const uint64_t end =
            FirstSampleAt(AddCliTimes(startTime, *options.length), parameters.sampleRate);
        // A length too short to reach another sample gives 0; the test keeps the unsigned
        // difference from wrapping. At 44100 Hz, a start of 1 s and a length of 0.5 s cover
        // samples 44100 up to 66150, a count of 22050.
        count = end > start ? end - start : 0;
    }
    // The plan names the frame where reading begins, how many samples ahead of the start to
    // discard, and how many to keep after that.
    const RangePlan plan = PlanRange(stream, start, count);
    // How many samples the output will hold, when that is known before decoding.
    std::optional<uint64_t> expectedFrames;
    if (!partial) {
        // A total of 0 means unknown: expectedFrames stays empty, and the checks for missing or
        // surplus samples at the end are skipped.
        if (parameters.totalSamples != 0) expectedFrames = parameters.totalSamples;
    } else if (plan.pastEnd) {
        expectedFrames = 0;
    } else if (const uint64_t duration = stream.Duration(); duration != 0) {
        // The request is cut to what the stream still holds: 22050 samples asked for from 90000 in
        // a stream of 100000 give 10000. A start beyond the duration gives 0 instead of wrapping.
        expectedFrames = std::min(count, duration > start ? duration - start : 0);
    }

    PcmLayout outputLayout = MakePcmLayout(parameters.sampleRate, parameters.channels,
                                           parameters.bitsPerSample, options.nativeDepth);
    // Needed even when the output is 16-bit, because the verification lane writes native depth and
    // its bytes are turned into samples with this layout.
    PcmLayout nativeLayout =
        MakePcmLayout(parameters.sampleRate, parameters.channels, parameters.bitsPerSample, true);
    std::optional<AudioOutput> output;
    if (writes) {
        output.emplace(outputPath, options, outputLayout, expectedFrames,
                       ChannelMaskFor(stream.Container().layout, parameters.channels));
    }

    // Sits behind both range sinks, so its byte count covers the samples kept, without those
    // discarded ahead of the start.
    CountingSink counted(output ? &output->Sink() : nullptr);
    SampleRangeSink range(counted, outputLayout.FrameBytes(), plan.discard, plan.keep);
    // The media source starts at the frame that holds `start` by itself and drops what
    // comes before it.
    SampleRangeSink fromStart(counted, outputLayout.FrameBytes(), 0, plan.keep);
    Md5Sink md5;
    DecodeStatistics statistics;
    ByteSource source(stream.Input(), plan.frame.offset);
    // Ends the reading once the range is complete, rather than running to the end of the input.
    // The media source path replaces this stop, because it feeds fromStart and leaves range
    // untouched.
    source.SetStop([&range]() { return range.Done(); });
    // The end saturates instead of wrapping: with a start of 44100 and a count of UINT64_MAX, the
    // plain sum would come out as 44099.
    DamageTracker damage(stream.Container().rules, plan.frame, start,
                         count > UINT64_MAX - start ? UINT64_MAX : start + count);
    // The tracker sees the raw bytes as they are read from the source, whichever decoder consumes
    // them.
    source.SetTap([&damage](const uint8_t* data, std::size_t size) { damage.Feed(data, size); });
    const ContainerStream& container = stream.Container();
    // This applies only when reading begins at the stream's first frame; for a later range the gap
    // lies outside what was asked for. A search start of 8192 and a first frame at 8292 report 100
    // lost bytes.
    if (container.layout.metadataComplete && plan.frame.offset == container.firstFrame.offset) {
        // The metadata says where the frames begin; frames lost there are damage too.
        damage.LostBeforeTheFirstFrame(container.firstFrame.offset - container.layout.frameSearchStart,
                                       container.firstFrame.sample);
    }
    uint64_t decodedFrames = 0;
    std::string decodePath;
    // decodedFrames stays 0 here. For a partial request expectedFrames is 0 too, so the empty
    // result is not reported as truncated.
    if (plan.pastEnd) {
        // Nothing of the stream lies in the range.
        decodePath = "none (the range starts past the end of the stream)";
    } else if (component) {
        // A file goes through the component's media source, unless --chunk asks for pieces
        // of a size; standard input has no path to open a byte stream over.
        std::string fedBecause = options.chunkGiven           ? "--chunk"
                                 : options.input == "-"       ? "standard input"
                                 : !stream.Input().Seekable() ? "the input cannot seek"
                                                              : "";
        // An empty reason means the media source may be tried. If it refuses, fedBecause is filled
        // and the block below takes over; source has not been read by then, so feeding still
        // begins at the planned frame.
        if (fedBecause.empty()) {
            if (component->DecodeFile(
                    options.input, start, outputLayout, fromStart,
                    [&fromStart]() { return fromStart.Done(); }, warnings)) {
                decodePath = "the component's media source into its decoder";
                // The samples the source delivers tell nothing of the bytes between its
                // frames: the damage tracker reads the file itself, as far as the range.
                source.SetStop([&damage]() { return damage.Settled(); });
                std::vector<uint8_t> piece(DEFAULT_CHUNK_BYTES);
                // The bytes are read for the tap alone and then overwritten. A piece shorter than
                // asked for ends the loop.
                while (source.Read(piece.data(), piece.size()) == piece.size()) {
                }
            } else {
                fedBecause = "the media source refused the stream";
            }
        }
        if (!fedBecause.empty()) {
            decodePath = "the component's decoder, fed pieces of " + std::to_string(options.chunkBytes) +
                         " bytes (" + fedBecause + ")";
            component->Decode(source, options.chunkBytes, outputLayout, stream.StreamInfoBytes(), range,
                              warnings);
        }
        decodedFrames = counted.Bytes() / outputLayout.FrameBytes();
    } else {
        decodePath = "the frame decoder directly";
        // Native-depth output also feeds the digest; 16-bit output needs a lane of its own for it.
        TeeSink outputAndDigest(range, md5);
        std::optional<EngineLane> outputLane;
        std::optional<EngineLane> verifyLane;
        std::vector<EngineLane*> lanes;
        if (writes) {
            // With native-depth output one decode serves both the file and the digest through the
            // tee, so no second lane is needed.
            bool shared = options.verify && options.nativeDepth;
            outputLane.emplace(options.nativeDepth ? PCM_FORMAT_NATIVE : PCM_FORMAT_S16,
                               container.rules.streamDefaults,
                               shared ? static_cast<PcmSink&>(outputAndDigest) : range);
            lanes.push_back(&*outputLane);
        }
        // --verify alone gets this lane only, 16-bit output with --verify gets both, and
        // native-depth output with --verify gets the shared one. At least one lane exists in each
        // case, which RunEngineDecode needs because it takes the first lane's decoder to find
        // frame starts.
        if (options.verify && !(writes && options.nativeDepth)) {
            verifyLane.emplace(PCM_FORMAT_NATIVE, container.rules.streamDefaults, md5);
            lanes.push_back(&*verifyLane);
        }
        RunEngineDecode(source, options.chunkBytes, lanes, statistics);
        // Without an output lane nothing passes through counted, since md5 is the verify lane's
        // sink; the samples then come from that lane's own byte count.
        decodedFrames = outputLane ? counted.Bytes() / outputLayout.FrameBytes()
                                   : verifyLane->BytesWritten() / nativeLayout.FrameBytes();
    }
    // A range past the end fed the tracker no bytes, so there is nothing to conclude from.
    if (!plan.pastEnd) damage.Finish(source.Ended());
    if (output) output->Finish();
    // The component's calls append to the same list while decoding, hence a second flush.
    flushWarnings();
    if (options.verbose) Report("decode path: " + decodePath);

    int exitCode = EXIT_SUCCESS_CODE;
    double duration = static_cast<double>(decodedFrames) / parameters.sampleRate;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.quiet) {
        std::string target = writes ? output->file.Name() : std::string("verification only");
        std::string kind = options.raw ? "raw" : "WAV";
        Report(stream.Name() + " -> " + target + ": " + std::to_string(parameters.channels) + " ch, " +
               std::to_string(parameters.sampleRate) + " Hz, " +
               std::to_string(parameters.bitsPerSample) + " bit -> " +
               (writes ? kind + " " + std::to_string(outputLayout.bitsPerSample) + "-bit"
                       : std::string("MD5")) +
               (component ? " (component)" : " (engine)"));
        char speed[64];
        // Seconds of audio per second of run time: 60 s decoded in 0.5 s shows 120.0x. An elapsed
        // time of zero shows 0.0x instead of dividing by it.
        std::snprintf(speed, sizeof speed, "%.1fx real time", elapsed > 0 ? duration / elapsed : 0.0);
        Report(std::to_string(decodedFrames) + " samples decoded" +
               (partial ? " from sample " + std::to_string(start) : std::string()) + ", " +
               Seconds(duration) + ", " + speed);
        // These statistics are filled by RunEngineDecode alone, so the other paths leave them out.
        if (!component && !plan.pastEnd) {
            Report("input " + std::to_string(statistics.inputBytes) + " bytes in pieces of " +
                   std::to_string(options.chunkBytes) + "; re-read at piece edges " +
                   std::to_string(statistics.representedBytes) + " bytes (" +
                   Percent(statistics.representedBytes, statistics.inputBytes) + ")");
        }
    }

    // A shortfall is reported even with --quiet and fails the run: 96000 of 100000 expected
    // samples reads as 4000 missing. A surplus over STREAMINFO's total is just a warning and
    // leaves the exit code alone.
    if (expectedFrames && decodedFrames < *expectedFrames) {
        Report("truncated stream: " + std::to_string(*expectedFrames - decodedFrames) + " of " +
               std::to_string(*expectedFrames) + " samples missing");
        exitCode = EXIT_DATA_FAILURE;
    } else if (!partial && expectedFrames && decodedFrames != *expectedFrames && !options.quiet) {
        Report("warning: decoded " + std::to_string(decodedFrames) + " samples, STREAMINFO says " +
               std::to_string(*expectedFrames));
    }
    // Checked apart from the sample count, because frames replaced by silence can keep that count
    // whole while the audio is damaged.
    if (damage.Report().Any()) {
        Report(DamageText(damage.Report(), parameters.sampleRate));
        exitCode = EXIT_DATA_FAILURE;
    }

    if (options.verify) {
        // The verdict goes to standard output unless the audio does.
        std::FILE* verdict = writes && options.output && *options.output == "-" ? stderr : stdout;
        const ContainerLayout& layout = stream.Container().layout;
        Md5Digest digest = md5.Finish();
        Md5Digest stored;
        std::copy(std::begin(layout.streamInfo.md5), std::end(layout.streamInfo.md5), stored.begin());
        // With nothing stored to compare against, the first two cases leave the exit code as it
        // is; a mismatch sets the data failure.
        if (!layout.hasStreamInfo) {
            std::fprintf(verdict, "MD5 not verified: the stream has no STREAMINFO\n");
        } else if (!StreamInfoHasMd5(layout.streamInfo)) {
            std::fprintf(verdict, "MD5 not verified: STREAMINFO holds no MD5\n");
        } else if (digest == stored) {
            std::fprintf(verdict, "MD5 OK\n");
        } else {
            std::fprintf(verdict, "MD5 MISMATCH: decoded %s, STREAMINFO %s\n", Md5ToHex(digest).c_str(),
                         Md5ToHex(stored).c_str());
            exitCode = EXIT_DATA_FAILURE;
        }
        std::fflush(verdict);
    }
    return exitCode;
}
